// Kelto on the command line. It uses the public header and nothing else.
#include "Commands.h"
#include "Console.h"
#include "Failure.h"
#include "Visible.h"

#include <kelto/kelto.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace keltoctl {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] = R"(usage: keltoctl [--yes] <command>
       keltoctl --help | -h | --version

  products                       the installed hosts
  list                           your extensions
  show NAME                      all about one of them
  install [--all-users] FILE     install a package, or update from one
  remove [--all-users] NAME      remove an extension and those that need it
  disable NAME                   take its files away, but keep its package
  enable NAME                    put them back
  updates [NAME]                 look for newer versions
  update [NAME]                  download and install them
  migrate                        give newly installed hosts the extensions that are meant for them

  --yes                          accept licences, missing signatures and replacements without asking

On Linux, KELTO_ROOT names the folder that stands for drive C:, and KELTO_USER the user.
)";

struct Command {
    const char* name;
    void (*run)(const Request&);
    size_t leastOperands;
    size_t mostOperands;
    bool takesAllUsers = false;
};

constexpr Command kCommands[] = {
    {"products", listProducts, 0, 0}, {"list", listExtensions, 0, 0}, {"show", showExtension, 1, 1},
    {"install", install, 1, 1, true}, {"remove", remove, 1, 1, true}, {"disable", disable, 1, 1},
    {"enable", enable, 1, 1},         {"updates", listUpdates, 0, 1}, {"update", update, 0, 1},
    {"migrate", migrate, 0, 0},
};

std::vector<std::string_view> commandNames()
{
    std::vector<std::string_view> names;
    for (const Command& command : kCommands)
        names.push_back(command.name);
    return names;
}

/// How many letters have to be added, dropped or changed to make one word of the other.
size_t editDistance(std::string_view one, std::string_view other)
{
    std::vector<size_t> row(other.size() + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= one.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= other.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (one[i - 1] == other[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

/// ": write WORD" for the one of `known` that `word` most likely misspells, two letters or fewer apart, or empty.
template <class Names>
std::string nearest(std::string_view word, const Names& known)
{
    std::string_view meant;
    size_t best = 3;
    for (const std::string_view name : known) {
        if (const size_t distance = editDistance(word, name); distance < best) {
            best = distance;
            meant = name;
        }
    }
    return meant.empty() ? std::string() : ": write " + std::string(meant);
}

/// What a listing that asks for more shows already, or how to see it; empty for the other commands.
std::string moreOfListing(const std::vector<std::string>& words)
{
    if (std::find(words.begin(), words.end(), "products") != words.end())
        return ": keltoctl products shows no host versions; a host's version is that of its program file (on Linux, "
               "the text of the .version file beside it, as Brontel.exe.version), and a refusal for a version names "
               "the installed ones";
    if (std::find(words.begin(), words.end(), "list") != words.end())
        return ": keltoctl show NAME tells all about one extension";
    return {};
}

/// Null when the arguments make no sense; `problem` then says why, or is empty when there are none.
const Command* parse(std::vector<std::string> words, Request& request, std::string& problem)
{
    request.assumeYes = std::erase(words, "--yes") > 0;
    request.allUsers = std::erase(words, "--all-users") > 0;
    // A listing with more in it, as other tools give it.
    if (const auto more =
            std::find_if(words.begin(), words.end(), [](auto& word) { return word == "--verbose" || word == "-v"; });
        more != words.end() && !moreOfListing(words).empty()) {
        problem = "there is no option " + *more + moreOfListing(words);
        return nullptr;
    }
    // They stand alone, and among other words would be taken for an option that a command lacks.
    if (const auto alone = std::find_if(words.begin(), words.end(),
                                        [](auto& word) {
                                            return word == "--help" || word == "-h" || word == "--version" ||
                                                   word == "-v" || word == "-V";
                                        });
        alone != words.end()) {
        const std::string option = alone->starts_with("--") ? *alone : *alone == "-h" ? "-h" : "--version";
        problem = (option == *alone ? "" : "there is no option " + *alone + ": ") + option +
                  " stands alone, as in keltoctl " + option;
        return nullptr;
    }
    if (std::find(words.begin(), words.end(), "--") != words.end()) {
        problem = "there is no option --: a file whose name begins with \"-\" is named as ./-NAME";
        return nullptr;
    }
    if (const auto option = std::find_if(words.begin(), words.end(), [](auto& word) { return word.starts_with("--"); });
        option != words.end()) {
        // The options of other package managers, and how this one does what they do.
        constexpr std::pair<std::string_view, std::string_view> kOtherOptions[] = {
            {"--force", ": install replaces an installed version without one, the same version too, once its question "
                        "is answered yes, as --yes answers it"},
            {"--user", ": on Linux, KELTO_USER names the user, as in KELTO_USER=bob keltoctl install FILE, and "
                       "--all-users installs for every user"},
            {"--assume-yes", ": write --yes"},
            {"--non-interactive", ": write --yes"},
            {"--noconfirm", ": write --yes"},
            {"--global", ": write --all-users"},
            {"--system", ": write --all-users"},
            {"--json", ": show prints a name and a value on each line, and has no other form"},
            {"--verbose", ": keltoctl show NAME lists the files that the install placed"},
            {"--disabled", ": list takes no option: it shows every extension with its state, as \"disabled\""},
            {"--enabled", ": list takes no option: it shows every extension with its state, as \"enabled\""},
        };
        constexpr std::string_view kOptions[] = {"--yes", "--all-users", "--help", "--version"};
        const std::string_view name = std::string_view(*option).substr(0, option->find('='));
        const auto meant = std::find_if(std::begin(kOtherOptions), std::end(kOtherOptions),
                                        [&](const auto& other) { return name == other.first; });
        problem = "there is no option " + *option +
                  (meant != std::end(kOtherOptions) ? std::string(meant->second) : nearest(name, kOptions));
        return nullptr;
    }
    // Taken for an operand, "-y" would be answered with a count of operands.
    if (const auto option = std::find_if(words.begin(), words.end(),
                                         [](auto& word) { return word.size() > 1 && word.starts_with('-'); });
        option != words.end()) {
        problem = "there is no option " + *option + ": an option begins with \"--\", as in --yes";
        return nullptr;
    }
    if (words.empty())
        return nullptr;
    const size_t operands = words.size() - 1;
    if (operands > 0)
        request.subject = words[1];
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const Command& known) { return words[0] == known.name; });
    // The words that other package managers use, and the command of this one that does it.
    constexpr std::pair<std::string_view, std::string_view> kOtherWords[] = {
        {"uninstall", "remove"}, {"delete", "remove"},      {"rm", "remove"}, {"erase", "remove"},
        {"add", "install"},      {"info", "show"},          {"ls", "list"},   {"upgrade", "update"},
        {"activate", "enable"},  {"deactivate", "disable"},
    };
    std::string lower = words[0];
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto meant = std::find_if(std::begin(kOtherWords), std::end(kOtherWords),
                                    [&](const auto& other) { return lower == other.first; });
    // Commands are written in lower case.
    const auto spelt = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const Command& known) { return lower == known.name; });
    const auto isCommand = [](const std::string& word) {
        return std::any_of(std::begin(kCommands), std::end(kCommands),
                           [&](const Command& known) { return word == known.name; });
    };
    if (command == std::end(kCommands))
        problem = "there is no command \"" + words[0] + '"' +
                  (spelt != std::end(kCommands) ? ": write " + std::string(spelt->name)
                   : operands > 0 && isCommand(words[1])
                       ? ": the command comes first, as in keltoctl " + words[1] + ' ' + words[0]
                   : lower == "help"                ? ": keltoctl --help lists the commands"
                   : lower == "version"             ? ": write keltoctl --version"
                   : meant != std::end(kOtherWords) ? ": write " + std::string(meant->second)
                                                    : nearest(lower, commandNames()));
    else if (operands < command->leastOperands || operands > command->mostOperands)
        problem =
            words[0] +
            (command->mostOperands == 0                        ? " takes no operand"
             : command->leastOperands == command->mostOperands ? " takes one operand"
                                                               : " takes at most one operand") +
            (command->mostOperands == 1 && operands > 1 ? ", and was given " + std::to_string(operands) +
                                                              ": put a name or a path that holds blanks in "
                                                              "quotes, as in " +
                                                              words[0] + " \"" + words[1] + ' ' + words[2] + '"'
                                                        : std::string()) +
            (operands > 0 && words[1] == words[0]              ? "; give the command once"
             : command->run == listExtensions && operands == 1 ? ": keltoctl show NAME tells of one extension"
             : command->run == install && operands > 1 && (words[2].ends_with(".qbk") || words[2].ends_with(".QBK"))
                 ? "; to install several packages, run install once for each"
                 : "");
    else if (operands > 0 && words[1].empty())
        problem = words[0] + " was given an empty operand: name " +
                  (command->run == install ? "a package file, as in install greeter.qbk"
                                           : "an extension as keltoctl list shows it");
    else if (request.allUsers && !command->takesAllUsers)
        problem = words[0] + " cannot be done for all users" +
                  (words[0] == "list" || words[0] == "show"
                       ? std::string(": it tells of the user that KELTO_USER names, you when it is unset; run it with "
                                     "KELTO_USER=NAME for another user")
                       : ": it is done for one user, you; on Linux, KELTO_USER=NAME keltoctl " + words[0] +
                             " ... does it for another");
    else
        return command;
    return nullptr;
}

/// "de_DE" of "de_DE.UTF-8". On Linux from the first of LC_ALL, LC_MESSAGES and LANG that is set, as the C library
/// reads them.
std::string userLocale()
{
    std::string name;
#ifdef _WIN32
    for (const char* setting : {"LANG"}) {
#else
    for (const char* setting : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
#endif
        if (const char* variable = std::getenv(setting); name.empty() && variable)
            name = variable;
    }
    return name.find('_') == std::string::npos ? "en_US" : name.substr(0, name.find_first_of(".@"));
}

/// The library's own version, not the catalogue's record of the last one that started, which any user can write. It
/// needs no start of the library, nor a machine.
int printVersion()
{
    const std::string version = libraryVersion();
    if (version.empty()) {
        std::cerr << "keltoctl: the version of the library cannot be read from its file\n";
        return kExitFailure;
    }
    std::cout << "Kelto " << version << '\n';
    return 0;
}

/// A setting under another name is not read, and keltoctl would then work on the machine or the user it stands for.
void warnOfMisnamedSettings()
{
    constexpr std::pair<const char*, const char*> kOtherNames[] = {
        {"KELTO_HOME", "KELTO_ROOT"},
        {"KELTO_MACHINE", "KELTO_ROOT"},
        {"KELTO_DRIVE", "KELTO_ROOT"},
        {"KELTO_ROOTDIR", "KELTO_ROOT"},
        {"KELTO_ROOT_DIR", "KELTO_ROOT"},
        {"KELTOROOT", "KELTO_ROOT"},
        {"KELTO_ROOTS", "KELTO_ROOT"},
        {"KELTO_USERNAME", "KELTO_USER"},
        {"KELTO_USR", "KELTO_USER"},
        {"KELTOUSER", "KELTO_USER"},
        {"KELTO_USERS", "KELTO_USER"},
        {"KELTO_HOST", "KELTO_CONFIG_HOST"},
        {"KELTO_CONFIGHOST", "KELTO_CONFIG_HOST"},
        {"KELTO_CONFIG_SERVER", "KELTO_CONFIG_HOST"},
        {"KELTO_CONFIG_URL", "KELTO_CONFIG_HOST"},
    };
    constexpr std::string_view kSettings[] = {"KELTO_ROOT",    "KELTO_USER",    "KELTO_CONFIG_HOST",
                                              "KELTO_ELEVATE", "SSL_CERT_FILE", "SSL_CERT_DIR",
                                              "LC_ALL",        "LC_MESSAGES",   "LANG"};
    const auto upper = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
        return text;
    };
#ifdef _WIN32
    char** const environment = _environ;
#else
    char** const environment = environ;
#endif
    for (char** entry = environment; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string other(text.substr(0, text.find('=')));
        if (other.empty() || text.size() == other.size() + 1 ||
            std::find(std::begin(kSettings), std::end(kSettings), other) != std::end(kSettings))
            continue;
        const auto listed = std::find_if(std::begin(kOtherNames), std::end(kOtherNames),
                                         [&](const auto& known) { return other == known.first; });
        // A setting's name counts letter case, and one letter more or less is a typing error of it.
        const auto spelt = std::find_if(std::begin(kSettings), std::end(kSettings), [&](std::string_view name) {
            return upper(other) == name ||
                   ((upper(other).starts_with("KELTO") || upper(other).starts_with("SSL_CERT")) &&
                    editDistance(upper(other), name) <= 2);
        });
        const std::string name = listed != std::end(kOtherNames) ? std::string(listed->second)
                                 : spelt != std::end(kSettings)  ? std::string(*spelt)
                                                                 : std::string();
        if (!name.empty())
            std::cerr << "keltoctl: warning: " << visible(other)
                      << " is set, but keltoctl reads no setting of that name: write " << name << '\n';
    }
}

/// The setting, when it is set and not empty.
std::string setting(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

/// Settings of the right name whose value cannot be meant as it stands. Empty when there is none.
std::string refusedSetting()
{
    std::error_code error;
    if (const std::string root = setting("KELTO_ROOT");
        !root.empty() && std::filesystem::is_regular_file(native(root), error))
        return "KELTO_ROOT names " + visible(root) +
               ", which is a file: it names the folder that stands for drive C:, as in KELTO_ROOT=\"$PWD/machine\"";
    if (const std::string user = setting("KELTO_USER");
        user.find_first_of("/\\") != std::string::npos || user == "." || user == "..")
        return "KELTO_USER is " + visible(user) +
               ", but it names a user, a folder in Users of KELTO_ROOT, by its name " +
               "alone: write it without / or \\, as in KELTO_USER=ann";
    else if (constexpr std::string_view kPublic = "PUBLIC";
             std::equal(user.begin(), user.end(), kPublic.begin(), kPublic.end(),
                        [](unsigned char a, char b) { return std::toupper(a) == b; }))
        return "KELTO_USER names " + visible(user) +
               ", the folder that all users share, which is no user: name one of the folders beside it in Users";
    if (const std::string host = setting("KELTO_CONFIG_HOST");
        !host.empty() && host.find('/') == std::string::npos && std::count(host.begin(), host.end(), ':') == 1) {
        const std::string port = host.substr(host.find(':') + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(port) == 0 || std::stoul(port) > 65535)
            return "KELTO_CONFIG_HOST is " + visible(host) + ", whose port \"" + visible(port) +
                   "\" is no number from 1 to 65535: write it as host[:port], as in localhost:8443";
    }
    return {};
}

/// Settings that keltoctl works with all the same, though most likely not as they were meant.
/// " (it is a relative path ...)" for a KELTO_ROOT that names from the folder that keltoctl runs in a machine which
/// lies below a folder above it: the machine was named where it was made. Else "", as for a typo.
std::string relativeRoot(const std::string& root)
{
    std::error_code error;
    const std::filesystem::path named(native(root));
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (!named.is_relative() || error)
        return "";
    for (std::filesystem::path above = here.parent_path(); !above.empty(); above = above.parent_path()) {
        if (std::filesystem::is_directory(above / named, error)) {
            const std::u8string shown = here.u8string();
            const std::u8string found = (above / named).lexically_normal().u8string();
            return " (it is a relative path, read from the folder that keltoctl runs in, " +
                   visible(std::string(shown.begin(), shown.end())) + ", and names a machine there only from " +
                   "a folder above: give its full path, as in export KELTO_ROOT=\"" +
                   visible(std::string(found.begin(), found.end())) + "\")";
        }
        if (above == above.parent_path())
            break;
    }
    return "";
}

/// "KELTO_ROOT names ..., which lies inside the machine ..." for a root below one of a machine's top folders, as its
/// Program Files (x86), where the library would make a second machine's folders. Else "": a machine of its own,
/// with folders for hosts, a folder beside a machine's top folders, and one in folders that list no hosts, as a new
/// machine, are meant.
std::string rootInsideMachine(const std::string& root)
{
#ifdef _WIN32
    (void)root;
    return "";
#else
    constexpr std::string_view kTopFolders[] = {"Program Files", "Program Files (x86)", "ProgramData", "Users",
                                                "Windows"};
    constexpr std::string_view kHostList = "Program Files (x86)/Common Files/Corvane/Corvane RQX/rqx.db";
    std::error_code error;
    std::filesystem::path named = std::filesystem::absolute(native(root), error).lexically_normal();
    if (root.empty() || error)
        return "";
    if (!named.has_filename())
        named = named.parent_path();
    const auto holds = [&](const std::filesystem::path& folder, std::string_view name) {
        return std::filesystem::is_directory(folder / name, error);
    };
    if (holds(named, "Program Files") || holds(named, "Program Files (x86)"))
        return "";
    // The library finds a name whatever its letter case.
    const auto isTopFolder = [&](const std::filesystem::path& folder) {
        const std::string name = folder.filename().string();
        return std::any_of(std::begin(kTopFolders), std::end(kTopFolders), [&](std::string_view top) {
            return std::equal(name.begin(), name.end(), top.begin(), top.end(),
                              [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
        });
    };
    for (std::filesystem::path below = named; below.has_relative_path(); below = below.parent_path()) {
        const std::filesystem::path machine = below.parent_path();
        // Only a machine whose hosts are listed is one: a folder such as a mounted drive C: that holds Users and
        // Windows alone may hold a new, empty machine.
        if (!isTopFolder(below) ||
            std::count_if(std::begin(kTopFolders), std::end(kTopFolders),
                          [&](std::string_view top) { return holds(machine, top); }) < 2 ||
            !std::filesystem::is_regular_file(machine / kHostList, error))
            continue;
        const std::u8string shown = machine.u8string();
        const std::string top = visible(std::string(shown.begin(), shown.end()));
        return "KELTO_ROOT names " + visible(root) + ", which lies inside the machine " + top +
               ": name the machine's top folder, as in export KELTO_ROOT=\"" + top + "\"";
    }
    return "";
#endif
}

/// "KELTO_ROOT ends in a blank ..." for a root pasted with a blank or a tab around it, which is why it names no
/// machine. Else "".
std::string blankAroundRoot(const std::string& root)
{
    constexpr std::string_view kBlanks = " \t";
    const size_t first = root.find_first_not_of(kBlanks);
    const size_t last = root.find_last_not_of(kBlanks);
    if (first == std::string::npos || (first == 0 && last + 1 == root.size()))
        return "";
    const std::string trimmed = root.substr(first, last + 1 - first);
    const std::string around = root.substr(0, first) + root.substr(last + 1);
    const char* where = first > 0 && last + 1 < root.size() ? "begins and ends" : first > 0 ? "begins" : "ends";
    std::error_code error;
    return std::string("KELTO_ROOT ") + where + " in a " + (around.find('\t') != std::string::npos ? "tab" : "blank") +
           " (\"" + visible(root) + "\"), so the machine it names does not exist: write it without, as in export " +
           "KELTO_ROOT=\"" + visible(trimmed) + "\"" +
           (std::filesystem::is_directory(native(trimmed), error) ? ", a machine that exists" : "");
}

/// "KELTO_ROOT holds "$HOME" as written ..." for a root that names a shell's variable, as $HOME or ${HOME}, which
/// single quotes keep from being replaced, which is why it names no machine. Else "".
std::string variableInRoot(const std::string& root)
{
    const auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = root.find('$'); at != std::string::npos; at = root.find('$', at + 1)) {
        const bool braced = at + 1 < root.size() && root[at + 1] == '{';
        const size_t first = at + (braced ? 2 : 1);
        if (first >= root.size() || !(std::isalpha(static_cast<unsigned char>(root[first])) || root[first] == '_'))
            continue;
        size_t end = first;
        while (end < root.size() && isName(root[end]))
            ++end;
        if (braced && (end >= root.size() || root[end] != '}'))
            continue;
        return "KELTO_ROOT holds \"" + visible(root.substr(at, end + (braced ? 1 : 0) - at)) +
               "\" as written, which single quotes kept from the shell, so the machine " + visible(root) +
               " that it names does not exist: write it in double quotes, as in export KELTO_ROOT=\"" + visible(root) +
               "\"";
    }
    return "";
}

void warnOfSettings()
{
#ifndef _WIN32
    // The docs copy it into a machine of its own; installed into, the checkout's sample changes.
    if (const std::string root = setting("KELTO_ROOT"); !root.empty()) {
        std::error_code error;
        std::filesystem::path named = std::filesystem::absolute(native(root), error).lexically_normal();
        if (!named.has_filename())
            named = named.parent_path();
        const std::filesystem::path samples = named.parent_path();
        if (!error && named.filename() == "machine" && samples.filename() == "samples" &&
            std::filesystem::is_regular_file(samples / "demo.sh", error) &&
            std::filesystem::is_directory(samples / "word-count", error))
            std::cerr << "keltoctl: warning: KELTO_ROOT names the sample machine of the checkout, which installs "
                         "change: copy it first, as in export KELTO_ROOT=\"$PWD/machine\"; mkdir -p \"$KELTO_ROOT\"; "
                         "cp -r samples/machine/. \"$KELTO_ROOT\"\n";
    }
    if (const char* root = std::getenv("KELTO_ROOT"); root && !*root)
        std::cerr << "keltoctl: warning: KELTO_ROOT is set but empty, so keltoctl works on the default machine, "
                     "kelto/machine in the XDG data folder: name the folder of your machine, or unset KELTO_ROOT\n";
    if (const char* user = std::getenv("KELTO_USER"); user && !*user)
        std::cerr << "keltoctl: warning: KELTO_USER is set but empty, so keltoctl works as the user of your login "
                     "name: name the user, or unset KELTO_USER\n";
    const std::vector<const char*> locales = {"LC_ALL", "LC_MESSAGES", "LANG"};
#else
    const std::vector<const char*> locales = {"LANG"};
#endif
    const auto read =
        std::find_if(locales.begin(), locales.end(), [](const char* name) { return !setting(name).empty(); });
    if (read == locales.end())
        return;
    const std::string locale = setting(*read);
    const auto country = [](const std::string& name) { return name.substr(0, name.find_first_of(".@")); };
    // The C locale has no translation, and is meant so.
    if (locale.find('_') == std::string::npos && locale != "C" && locale != "POSIX" && !locale.starts_with("C."))
        std::cerr << "keltoctl: warning: " << *read << " is " << visible(locale)
                  << ", which names no country, so the texts are shown in en_US: write it as language_COUNTRY, "
                     "as in de_DE.UTF-8\n";
    // As in a shell whose LC_ALL=C outweighs the LANG that a command sets.
    for (auto later = read + 1; later != locales.end(); ++later) {
        if (const std::string other = setting(*later);
            other.find('_') != std::string::npos && country(other) != country(locale)) {
            std::cerr << "keltoctl: warning: " << *later << " is " << visible(other) << ", but " << *read << " is "
                      << visible(locale) << ", which comes first, so " << *later << " is not read: set the locale in "
                      << *read << ", or unset it\n";
            break;
        }
    }
}

/// LANGUAGE, which gettext reads before the locale, is not read here: a desktop sets it, and its author then expects
/// the texts in its language.
void warnOfUnreadLanguage()
{
#ifndef _WIN32
    const std::string language = setting("LANGUAGE");
    const std::string wanted = language.substr(0, language.find_first_of(":.@"));
    const std::string used = userLocale();
    // Its first entry alone counts, and only for another language: en_GB where en_US is used is hardly a mistake.
    if (wanted.empty() || wanted == "C" || wanted == "POSIX" ||
        wanted.substr(0, wanted.find('_')) == used.substr(0, used.find('_')))
        return;
    const std::vector<const char*> locales = {"LC_ALL", "LC_MESSAGES", "LANG"};
    const auto read =
        std::find_if(locales.begin(), locales.end(), [](const char* name) { return !setting(name).empty(); });
    const std::string name = read == locales.end() ? "LANG" : *read;
    std::cerr << "keltoctl: warning: LANGUAGE is " << visible(language)
              << ", but LANGUAGE is not read: keltoctl takes its locale from LC_ALL, LC_MESSAGES or LANG (here "
              << (read == locales.end() ? "none is set, so en_US" : name + " is " + visible(setting(*read))) << "): "
              << (wanted.find('_') == std::string::npos
                      ? "set " + name + " to language_COUNTRY, as in " + name + "=de_DE.UTF-8"
                      : "set " + name + "=" + visible(wanted) + ".UTF-8")
              << '\n';
#endif
}

/// The library looks for each switch by its name alone, and an editor that saves it with an extension (Notepad's
/// .txt) leaves it unread; and it reads the log's switch in the user's Log folder, not in the machine's.
void warnOfUnreadSwitches()
{
#ifdef _WIN32
    const std::string separator = "\\";
#else
    const std::string separator = "/";
#endif
    const std::string user = userLibraryFolder();
    const std::pair<std::string, std::string> switches[] = {
        {"Configuration", "NoAccessInternet"}, {"Configuration", "NoCheckUpdate"}, {"Log", "KeltoCoreLibLog.YES"}};
    for (const auto& [folder, name] : switches) {
        std::error_code error;
        std::vector<std::string> misnamed;
        bool isRead = false;
        for (const auto& entry : std::filesystem::directory_iterator(native(user + separator + folder), error)) {
            const std::u8string file = entry.path().filename().u8string();
            const std::string found = lowerCase(std::string(file.begin(), file.end()));
            isRead = isRead || found == lowerCase(name);
            // Only the extensions that an editor adds, or that the log's switch suggests: another one, as .off, may
            // be how its user keeps a switch that is turned off.
            for (const char* extension : {".txt", ".rtf", ".yes"}) {
                if (found == lowerCase(name) + extension)
                    misnamed.emplace_back(file.begin(), file.end());
            }
        }
        for (const std::string& file : isRead ? std::vector<std::string>() : misnamed)
            std::cerr << "keltoctl: warning: " << visible(file) << " in " << visible(user + separator + folder)
                      << " is not read: the switch is an empty file named " << name << ", without an extension\n";
        // In the folder above, or beside, the one where it is read; the log's switch among the others is told apart.
        const std::string beside = folder == "Log" ? "" : user + separator + "Log";
        for (const std::string& place : {user, beside}) {
            if (!isRead && !place.empty() && std::filesystem::is_regular_file(native(place + separator + name), error))
                std::cerr << "keltoctl: warning: " << name << " lies in " << visible(place)
                          << ", where it is not read: move it into " << visible(user + separator + folder) << '\n';
        }
    }
    const std::string shared = sharedLibraryFolder() + separator + "Log";
    std::error_code error;
    if (std::filesystem::exists(native(shared + separator + "KeltoCoreLibLog.YES"), error) &&
        !std::filesystem::exists(native(user + separator + "Log" + separator + "KeltoCoreLibLog.YES"), error))
        std::cerr << "keltoctl: warning: KeltoCoreLibLog.YES lies in " << visible(shared)
                  << ", the machine's shared application data, where it is not read: it belongs in "
                  << visible(user + separator + "Log") << ", in the user's roaming application data, beside the log\n";
}

/// The users of `users` ("ann, bob") that `setting` lists, parted by blanks, commas or semicolons, when each of its
/// names is one of them; empty otherwise.
std::vector<std::string> severalUsers(const std::string& setting, const std::string& users)
{
    std::vector<std::string> known;
    for (size_t start = 0; start < users.size();) {
        const size_t end = std::min(users.find(", ", start), users.size());
        known.push_back(users.substr(start, end - start));
        start = end + 2;
    }
    std::vector<std::string> named;
    for (size_t start = setting.find_first_not_of(" ,;"); start != std::string::npos;
         start = setting.find_first_not_of(" ,;", start)) {
        const size_t end = std::min(setting.find_first_of(" ,;", start), setting.size());
        named.push_back(setting.substr(start, end - start));
        if (std::find(known.begin(), known.end(), named.back()) == known.end())
            return {};
        start = end;
    }
    return named;
}

int run(void (*command)(const Request&), const Request& request)
{
    warnOfMisnamedSettings();
    if (const std::string problem = refusedSetting(); !problem.empty()) {
        std::cerr << "keltoctl: " << problem << '\n';
        return kExitFailure;
    }
    warnOfSettings();
    warnOfUnreadLanguage();
    // A misspelt root would be a new, empty machine, on which every package then lacks its host, and a misspelt user
    // a new user. Nothing of the library runs before this, for its first call would make them.
    std::string users;
    std::string spelt;
    if (const std::string root = missingMachine(); !root.empty() && !blankAroundRoot(root).empty()) {
        std::cerr << "keltoctl: " << blankAroundRoot(root) << '\n';
        return kExitFailure;
    } else if (!root.empty() && !variableInRoot(root).empty()) {
        std::cerr << "keltoctl: " << variableInRoot(root) << '\n';
        return kExitFailure;
    } else if (!root.empty()) {
        std::cerr << "keltoctl: the machine " << visible(root)
                  << " that KELTO_ROOT names does not exist: correct KELTO_ROOT, or make the folder for a new machine"
                  << (root.starts_with('~') ? " (a ~ in quotes stays a ~: write $HOME)" : relativeRoot(root)) << '\n';
        return kExitFailure;
    }
    if (const std::string inside = rootInsideMachine(setting("KELTO_ROOT")); !inside.empty()) {
        std::cerr << "keltoctl: " << inside << '\n';
        return kExitFailure;
    }
    if (const std::string user = unknownUser(users, spelt); !user.empty() && !spelt.empty()) {
        std::cerr << "keltoctl: KELTO_USER names " << visible(user) << ", and the machine spells that user "
                  << visible(spelt) << ": the catalogue knows a user by his name as it is spelt, letter case included, "
                  << "so write KELTO_USER=" << visible(spelt) << '\n';
        return kExitFailure;
    } else if (const std::vector<std::string> each = severalUsers(user, users); each.size() > 1) {
        std::cerr << "keltoctl: KELTO_USER names one user, and " << '"' << visible(user) << "\" are "
                  << (each.size() == 2   ? "two"
                      : each.size() == 3 ? "three"
                                         : std::to_string(each.size()))
                  << ": to install for every user, pass --all-users (or run once with each:";
        for (size_t i = 0; i < each.size(); ++i)
            std::cerr << (i == 0 ? " " : ", ") << "KELTO_USER=" << visible(each[i]);
        std::cerr << ")\n";
        return kExitFailure;
    } else if (!user.empty()) {
        std::cerr << "keltoctl: the machine has no user " << visible(user) << " that KELTO_USER names, only "
                  << visible(users) << ": correct KELTO_USER, or make the folder Users/" << visible(user)
                  << " in KELTO_ROOT for a new user\n";
        return kExitFailure;
    }
    // The library asks https://HOST/go/OndriConfigV2, and a failed download only keeps the configuration it has.
    if (const char* setting = std::getenv("KELTO_CONFIG_HOST");
        setting && std::string_view(setting).find('/') != std::string_view::npos) {
        std::string host = setting;
        if (const size_t scheme = host.find("://"); scheme != std::string::npos)
            host.erase(0, scheme + 3);
        host.erase(std::min(host.find('/'), host.size()));
        std::cerr << "keltoctl: KELTO_CONFIG_HOST is " << visible(setting)
                  << ", but it names the server of the product configuration as host[:port] alone, without a scheme "
                     "or a path, and is asked over HTTPS: write it as "
                  << visible(host) << '\n';
        return kExitFailure;
    }
    // The library reads the log's switch in the Log folder alone; beside the other switches it turns nothing on.
    std::string logFolder;
    if (const std::string folder = misplacedLogSwitch(logFolder); !folder.empty())
        std::cerr << "keltoctl: warning: KeltoCoreLibLog.YES lies in " << visible(folder)
                  << ", where it is not read: it belongs in " << visible(logFolder) << ", beside the log\n";
    warnOfUnreadSwitches();
    int exitCode = 0;
    try {
        check(KeltoInit(userLocale().c_str(), nullptr, nullptr), "a file of the library");
        command(request);
    } catch (const Failure& failure) {
        // Both may name what a package chose.
        std::cerr << "keltoctl: " << visible(failure.what()) << '\n';
        if (!failure.cause().empty())
            std::cerr << "keltoctl: " << visible(failure.cause()) << '\n';
        // What the library ignored often explains the refusal: a misspelt attribute leaves one missing.
        for (const std::string& warning : warnings()) {
            if (failure.cause().find(warning) == std::string::npos)
                std::cerr << "keltoctl: warning: " << visible(warning) << '\n';
        }
        exitCode = kExitFailure;
    } catch (const std::exception& failure) {
        std::cerr << "keltoctl: " << visible(failure.what()) << '\n';
        exitCode = kExitFailure;
    }
    if (exitCode != 0) {
        // The next start of the library begins a new log, and what this one says is lost then.
        if (const std::string log = logFile(); !log.empty())
            std::cerr << "keltoctl: the log " << log << " says more, until the next command begins it afresh\n";
    }
    KeltoTerminate();
    // The library downloads the product configuration while the command runs, and tells of a failure at its end.
    for (const std::string& warning : setting("KELTO_CONFIG_HOST").empty() ? std::vector<std::string>() : warnings())
        std::cerr << "keltoctl: warning: " << visible(warning) << '\n';
    return exitCode;
}

/// Output that could not be written is a failure, as for the standard tools: whoever reads it would take a part, or
/// nothing, for the whole answer.
int afterOutput(int exitCode)
{
    // The stream writes through stdout's buffer, whose last write fails here unless an earlier one did.
    errno = 0;
    const bool written =
        std::cout.good() && std::cout.flush().good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
    const int error = errno;
    if (written)
        return exitCode;
    std::cerr << "keltoctl: the output cannot be written"
              << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
    return exitCode == 0 ? kExitFailure : exitCode;
}

} // namespace
} // namespace keltoctl

int main(int argc, char** argv)
{
    using namespace keltoctl;
    const std::vector<std::string> arguments = openConsole(argc, argv);
    Request request;
    std::string problem;
    const bool wantsHelp =
        arguments == std::vector<std::string>{"--help"} || arguments == std::vector<std::string>{"-h"};
    int exitCode = wantsHelp ? 0 : kExitUsage;
    if (wantsHelp)
        std::cout << kUsage;
    else if (arguments == std::vector<std::string>{"--version"})
        exitCode = printVersion();
    else if (const Command* command = parse(arguments, request, problem))
        exitCode = run(command->run, request);
    else
        std::cerr << (problem.empty() ? "" : "keltoctl: " + problem + "\n\n") << kUsage;
    return afterOutput(exitCode);
}

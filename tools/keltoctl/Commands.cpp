#include "Commands.h"

#include "Dialogue.h"
#include "Failure.h"
#include "Visible.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string_view>

namespace keltoctl {
namespace {

using Texts = std::vector<std::string>;

/// Pads all but the last column. Every cell may hold what a package chose.
void printTable(std::vector<Texts> rows)
{
    for (Texts& row : rows)
        std::transform(row.begin(), row.end(), row.begin(), visible);
    const auto width = [](const std::string& text) -> size_t {
        return std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    };
    std::map<size_t, size_t> widths;
    for (const Texts& row : rows) {
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], width(row[i]));
    }
    for (const Texts& row : rows) {
        for (size_t i = 0; i + 1 < row.size(); ++i)
            std::cout << row[i] << std::string(widths[i] - width(row[i]) + 2, ' ');
        std::cout << row.back() << '\n';
    }
}

std::string textOf(int32_t (*getter)(int32_t, uint32_t, char*, uint32_t*), int32_t handle)
{
    uint32_t length = 0;
    check(getter(handle, 0, nullptr, &length));
    std::vector<char> text(length);
    check(getter(handle, length, text.data(), nullptr));
    return text.data();
}

KeltoExtensionMetadata metadataOf(int32_t handle)
{
    KeltoExtensionMetadata extension;
    check(KeltoGetExtensionMetadataStruct(handle, &extension));
    return extension;
}

std::string nameOf(const KeltoExtensionMetadata& extension);
std::vector<KeltoExtensionMetadata> ownExtensions();

/// Whether `name` is one that `pattern` matches, as a shell matches "*" and "?".
bool matchesPattern(std::string_view pattern, std::string_view name)
{
    if (pattern.empty())
        return name.empty();
    if (pattern.front() == '*')
        return matchesPattern(pattern.substr(1), name) || (!name.empty() && matchesPattern(pattern, name.substr(1)));
    return !name.empty() && (pattern.front() == '?' || pattern.front() == name.front()) &&
           matchesPattern(pattern.substr(1), name.substr(1));
}

/// `command` is the one that names the extension, for the words of what to type instead.
KeltoExtensionMetadata findExtension(const std::string& name, std::string_view command = "show")
{
    int32_t handle = 0;
    try {
        check(KeltoGetExtensionHandleByName(name.c_str(), &handle), name);
    } catch (const Failure& failure) {
        const auto lower = lowerCase;
        std::string names;
        std::vector<std::string> matched;
        for (const KeltoExtensionMetadata& extension : ownExtensions()) {
            // Pasted or quoted with a blank around it, the name is another.
            if (const std::string installed = nameOf(extension);
                name != installed && name.find_first_not_of(" \t") != std::string::npos &&
                name.substr(name.find_first_not_of(" \t"),
                            name.find_last_not_of(" \t") + 1 - name.find_first_not_of(" \t")) == installed)
                throw Failure(failure.what(),
                              "The name \"" + name + "\" " + (name.find_first_not_of(" \t") > 0 ? "begins" : "ends") +
                                  " in a blank, and the extension is \"" + installed + "\": write it without.");
            if (const std::string installed = nameOf(extension); lower(installed) == lower(name))
                throw Failure(failure.what(), "An extension is named as it is spelt, letter case included: installed "
                                              "is \"" +
                                                  installed + "\".");
            // As keltoctl list shows it, the version follows the name.
            if (const std::string installed = nameOf(extension);
                name == installed + ' ' + textOf(KeltoGetExtensionVersion, extension.extId))
                throw Failure(failure.what(), "An extension is named without its version: give \"" + installed + "\".");
            // The host shows the translated name, which the catalogue does not know the extension by.
            if (const std::string installed = nameOf(extension);
                extension.displayName[0] != '\0' && name == extension.displayName && name != installed)
                throw Failure(failure.what(), "\"" + name +
                                                  "\" is the translated name that the hosts show: give the "
                                                  "name of the descriptor, \"" +
                                                  installed + "\".");
            names += (names.empty() ? "\"" : ", \"") + nameOf(extension) + '"';
            if (matchesPattern(name, nameOf(extension)))
                matched.push_back(nameOf(extension));
        }
        // A pattern in quotes reaches keltoctl as it was typed, and no extension is named by one.
        if (name.find('*') != std::string::npos || (!matched.empty() && name.find('?') != std::string::npos)) {
            std::string each;
            for (const std::string& one : matched)
                each +=
                    std::string(each.empty() ? "" : " and ") + "keltoctl " + std::string(command) + " \"" + one + '"';
            throw Failure(failure.what(),
                          "A name takes no wildcards: name each extension, " +
                              (matched.empty() ? "as keltoctl list shows it" +
                                                     (names.empty() ? ", and none is installed." : ": " + names + '.')
                                               : "as in " + each + '.'));
        }
        // Only install takes a package; the other commands take the name that the descriptor gives.
        if (lower(name).ends_with(".qbk"))
            throw Failure(failure.what(),
                          "\"" + name + "\" is a package: this command takes the name of an installed extension, as " +
                              "keltoctl list shows it" +
                              (names.empty() ? ", and none is installed." : ": " + names + '.'));
        // Another user has it; an earlier lookup of another name may have left a cause of its own.
        if (const std::string others = ", but for the users ";
            failure.cause().starts_with(name + " is not installed for the user ") &&
            failure.cause().find(others) != std::string::npos) {
            std::string cause = failure.cause();
#ifndef _WIN32
            const size_t first = cause.find(others) + others.size();
            cause += " On Linux, KELTO_USER=" + cause.substr(first, cause.find_first_of(",:", first) - first) +
                     " before keltoctl runs it as that user.";
#endif
            throw Failure(failure.what(), cause);
        }
        // Taken for disable, remove leaves nothing to enable; the catalogue keeps no word of what was removed.
        const std::string state =
            command == "enable"    ? "Enable turns on an installed extension that disable turned off; a removed one is "
                                     "installed again from its package: keltoctl install PACKAGE. "
            : command == "disable" ? "Disable turns off an installed extension; a removed one has nothing left to turn "
                                     "off. "
                                   : "";
        if (failure.cause().empty() || failure.cause().find(" is not installed for the user ") != std::string::npos)
            throw Failure(failure.what(),
                          state + (names.empty()
                                       ? "No extension is installed for this user (on Linux, KELTO_USER=NAME keltoctl "
                                         "list shows those of another)."
                                       : "The extensions of this user are " + names + '.'));
        throw;
    }
    return metadataOf(handle);
}

/// The whole name: the record holds as much of it as fits.
std::string nameOf(const KeltoExtensionMetadata& extension)
{
    return textOf(KeltoGetExtensionName, extension.extId);
}

/// Those of the current user.
std::vector<KeltoExtensionMetadata> ownExtensions()
{
    int32_t count = 0;
    check(KeltoGetCountOfExtensions(&count));
    std::vector<KeltoExtensionMetadata> extensions(count);
    if (count > 0)
        check(KeltoGetExtensions(count, extensions.data()));
    std::erase_if(extensions, [](const KeltoExtensionMetadata& extension) {
        int32_t handle = 0;
        KeltoGetExtensionHandleByName(nameOf(extension).c_str(), &handle);
        return handle != extension.extId;
    });
    return extensions;
}

std::string hostsOf(int32_t handle)
{
    // An extension whose hosts are all gone has no count.
    int32_t count = 0;
    if (KeltoGetProductCountByExtHandle(handle, &count) < 0)
        return "no host";
    std::vector<KeltoProductInfo> products(count);
    check(KeltoGetProductInfoByExtHandle(handle, products.data(), count));
    Texts names;
    for (const KeltoProductInfo& product : products)
        names.emplace_back(product.displayName);
    return joined(names);
}

/// The maker's own signature reads unlike any other that the machine trusts, whatever name a certificate bears.
std::string signerOf(const KeltoExtensionMetadata& extension)
{
    switch (extension.signatureType) {
    case KELTO_SIGNATURE_NONE:
        return "nobody";
    case KELTO_SIGNATURE_MAKER:
        return extension.publisher + std::string(" (the maker)");
    case KELTO_SIGNATURE_TRUSTED:
        return extension.publisher + std::string(" (trusted third party)");
    case KELTO_SIGNATURE_UNTRUSTED:
        return extension.publisher + std::string(" (not trusted)");
    default:
        return extension.publisher + std::string(" (trust not determined)");
    }
}

/// On the standard error, which keeps the standard output for results.
void printWarnings(const std::vector<std::string>& warned)
{
    for (const std::string& warning : warned)
        std::cerr << "keltoctl: warning: " << visible(warning) << '\n';
}

/// "ann, bob", of an operation for all users.
std::string usersDone()
{
    return joined(returnedList("doneForUser"));
}

const char* stateOf(const KeltoExtensionMetadata& extension)
{
    return extension.enabled ? "enabled" : "disabled";
}

/// Runs the operation, and names the extensions that it took along before the one that was asked for.
void changeState(int32_t (*operation)(int32_t, const KeltoStateCallbacks*), const char* done, const Request& request)
{
    const KeltoExtensionMetadata subject =
        findExtension(request.subject, operation == KeltoEnableExtension    ? "enable"
                                       : operation == KeltoDisableExtension ? "disable"
                                                                            : "remove");
    const int32_t handle = subject.extId;
    // Enabled twice, an extension is no other than before, which "Enabled" would not tell.
    const bool wasSo = (operation == KeltoEnableExtension && subject.enabled) ||
                       (operation == KeltoDisableExtension && !subject.enabled);
    std::map<std::string, std::string> otherNames;
    for (const KeltoExtensionMetadata& extension : ownExtensions()) {
        if (extension.extId != handle)
            otherNames[std::to_string(extension.extId)] = nameOf(extension);
    }

    const int status = check(operation(handle, Dialogue(request.assumeYes).stateCallbacks()), request.subject);
    for (const std::string& other : returnedList("extensionHandle")) {
        if (otherNames.contains(other))
            std::cout << done << ' ' << visible(otherNames[other]) << ".\n";
    }
    if (wasSo)
        std::cout << visible(request.subject) << " was " << lowerCase(done) << " already.\n";
    else
        std::cout << done << ' ' << visible(request.subject) << ".\n";
    if (status == KELTO_RESTART_NEEDED)
        std::cout << "Its hosts have to be started again.\n";
}

/// Of the extension that the request names, or of all. With `warnOfEach`, also of an update that cannot be had as it
/// is announced; update says so in its refusal.
std::vector<KeltoUpdateInfo> findUpdates(const Request& request, bool warnOfEach = true)
{
    const auto extensions = request.subject.empty()
                                ? ownExtensions()
                                : std::vector{findExtension(request.subject, warnOfEach ? "updates" : "update")};
    KeltoStartCheckUpdate();
    KeltoWaitUpdateComplete();
    std::vector<KeltoUpdateInfo> updates;
    // What an update address answered that was no update information, which the log alone would tell otherwise.
    std::vector<std::string> unanswered;
    const auto cause = [] {
        const char* text = KeltoGetReturnData("msgcause");
        return std::string(text ? text : "");
    };
    std::string said = cause();
    for (const KeltoExtensionMetadata& extension : extensions) {
        if (KeltoUpdateInfo found; KeltoGetUpdateInfoByExtId(extension.extId, &found) == KELTO_OK) {
            updates.push_back(found);
            for (const std::string& warning : warnOfEach ? warnings() : Texts())
                unanswered.push_back(warning);
        } else if (const std::string why = cause(); why != said)
            unanswered.push_back(said = why);
    }
    // An extension that names no update address has none to be found, which "no updates" would not tell its author.
    if (updates.empty() && extensions.size() == 1 &&
        textOf(KeltoGetExtensionMetadata, extensions.front().extId).find(R"("updateUrl":"")") != std::string::npos)
        std::cout << visible(request.subject)
                  << " names no update address, so no update can be looked for: its descriptor needs an element "
                     "<update url=\"https://...\"/>, in the version that is installed.\n";
    else if (updates.empty())
        std::cout << "No updates were found.\n";
    printWarnings(unanswered);
    return updates;
}

/// A machine without hosts, where KELTO_ROOT is not set on Linux, is most often a shell that did not export it: what
/// to say of that, else empty.
std::string unsetRoot()
{
#ifndef _WIN32
    int32_t count = 0;
    if (std::getenv("KELTO_ROOT") || KeltoGetCountOfProduct(&count) != KELTO_OK || count > 1)
        return "";
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::string folder =
        (data && *data ? std::string(data) : std::string(home ? home : "") + "/.local/share") + "/kelto/machine";
    return "KELTO_ROOT is not set, so keltoctl works on the default machine, " + folder +
           ", which has no host: set KELTO_ROOT to the folder of your machine, as in export KELTO_ROOT=\"$PWD/machine\".";
#else
    return "";
#endif
}

/// The places of the files that an extension placed, by their names in lower case, since the product's file system
/// ignores it.
std::map<std::string, std::string> placedFiles(int32_t handle)
{
    std::map<std::string, std::string> files;
    // Room for the longest path that Windows allows, in UTF-8.
    std::vector<char> path(3 * 32768);
    int32_t fileId = -1;
    do {
        if (KeltoGetNextExtensionInstalledFile(handle, fileId, path.size(), path.data(), &fileId) != KELTO_OK)
            break;
        if (path[0] != '\0')
            files.emplace(lowerCase(path.data()), path.data());
    } while (fileId != -1);
    return files;
}

} // namespace

void listProducts(const Request&)
{
    int32_t count = 0;
    check(KeltoGetCountOfProduct(&count));
    std::vector<std::array<char, KELTO_NAME_SIZE>> buffers(count);
    std::vector<char*> names;
    for (auto& buffer : buffers)
        names.push_back(buffer.data());
    check(KeltoGetProductsList(count, names.data()));

    std::vector<Texts> rows;
    for (const char* name : names) {
        char specifier[KELTO_NAME_SIZE];
        int32_t extensions = 0;
        check(KeltoGetProductNameByProductDisplayName(name, specifier));
        check(KeltoGetExtensionCountOfProduct(specifier, &extensions));
        rows.push_back(
            {name, specifier, std::to_string(extensions) + (extensions == 1 ? " extension" : " extensions")});
    }
    printTable(rows);
    // A machine without hosts is most often a KELTO_ROOT that names another folder than the machine.
    if (const std::string unset = unsetRoot(); !unset.empty())
        printWarnings({"This machine has no host but Others, which stands for no host. " + unset});
    else if (const std::vector<std::string> started = warnings(); rows.size() <= 1 && !started.empty())
        printWarnings({"This machine has no host but Others, which stands for no host: " + started.front()});
    else if (rows.size() <= 1)
        printWarnings({"This machine has no host but Others, which stands for no host: a host counts once its "
                       "installer has listed it (on Linux, in the folder that KELTO_ROOT names; cp -r "
                       "samples/machine/. \"$KELTO_ROOT\" gives it the sample hosts)."});
}

void listExtensions(const Request&)
{
    std::vector<Texts> rows;
    for (const KeltoExtensionMetadata& extension : ownExtensions())
        rows.push_back({nameOf(extension), extension.version, stateOf(extension), hostsOf(extension.extId)});
    if (rows.empty())
        std::cout << "No extensions are installed.\n";
    std::sort(rows.begin(), rows.end());
    printTable(rows);
}

void showExtension(const Request& request)
{
    const KeltoExtensionMetadata extension = findExtension(request.subject);
    const int32_t handle = extension.extId;
    Texts required;
    for (const int32_t other : extension.requiredExtensions) {
        if (other != 0)
            required.push_back(textOf(KeltoGetExtensionName, other));
    }
    std::vector<Texts> rows = {
        {"Name", textOf(KeltoGetExtensionDisplayName, handle)},
        {"Version", extension.version},
        {"Author", textOf(KeltoGetExtensionAuthor, handle)},
        {"Signed by", signerOf(extension)},
        {"State", stateOf(extension)},
        {"Hosts", hostsOf(handle)},
        {"Requires", joined(required)},
        {"Description", textOf(KeltoGetExtensionDescText, handle)},
        {"Found at", textOf(KeltoGetExtensionUIAccess, handle)},
    };
    if (extension.showFiles) {
        // Room for the longest path that Windows allows, in UTF-8.
        std::vector<char> path(3 * 32768);
        int32_t fileId = -1;
        do {
            check(KeltoGetNextExtensionInstalledFile(handle, fileId, path.size(), path.data(), &fileId));
            rows.push_back({"File", path.data()});
        } while (fileId != -1);
    }
    std::erase_if(rows, [](const Texts& row) { return row.back().empty(); });
    printTable(rows);
}

/// A package named without its ".qbk", which lies beside what was typed; else empty.
std::string packageBeside(const std::string& path)
{
    std::error_code error;
    const std::string package = path + ".qbk";
    return !lowerCase(path).ends_with(".qbk") && !std::filesystem::exists(native(path), error) &&
                   std::filesystem::is_regular_file(native(package), error)
               ? package
               : "";
}

namespace {

/// Refuses a package path that names no file, with what was meant in its place: a web address, a ~ in quotes, the
/// package beside it, an installed extension.
void refuseMissingPackage(int status, const Request& request)
{
    const std::string missing = request.subject + " does not exist (status " + std::to_string(status) + ')';
    if (const auto scheme = request.subject.find("://");
        scheme != std::string::npos && scheme > 0 &&
        std::all_of(request.subject.begin(), request.subject.begin() + scheme,
                    [](unsigned char letter) { return std::isalpha(letter); }))
        throw Failure(missing, "install takes a package file on this machine, not a web address: download it first, as "
                               "in curl -O " +
                                   request.subject + ", and install the file.");
#ifndef _WIN32
    // A shell puts the home folder in place of a leading ~ only where it stands outside quotes.
    if (request.subject.starts_with('~'))
        throw Failure(missing, "The path begins with \"~\", which the shell expands only outside quotes: write it "
                               "unquoted" +
                                   (request.subject == "~" || request.subject.starts_with("~/")
                                        ? ", or as \"$HOME" + request.subject.substr(1) + '"'
                                        : std::string()) +
                                   '.');
#endif
    if (const std::string package = packageBeside(request.subject); !package.empty())
        throw Failure(missing, "The package beside it is " + package + ": name it with its .qbk.");
    // The other commands take the name, and install the file.
    for (const KeltoExtensionMetadata& extension : ownExtensions()) {
        if (const std::string installed = nameOf(extension); lowerCase(installed) == lowerCase(request.subject))
            throw Failure(missing, '"' + installed +
                                       "\" is an installed extension, and install takes a package file, " +
                                       "as in install greeter.qbk: keltoctl updates " +
                                       (installed.find(' ') == std::string::npos ? installed : '"' + installed + '"') +
                                       " looks for a newer version of it.");
    }
}

/// Refuses a descriptor given as the package: a package is made of the descriptor's folder, which the docs zip and
/// sign.
[[noreturn]] void refuseDescriptor(int status, const Request& request)
{
    const std::filesystem::path descriptor(std::u8string(request.subject.begin(), request.subject.end()));
    const std::u8string parent = descriptor.parent_path().filename().u8string();
    const std::u8string stem = descriptor.stem().u8string();
    const std::string folder(parent.begin(), parent.end());
    const std::string named = folder.empty() || folder == "." || folder == ".." ? "" : folder + ' ';
    const std::string package = (named.empty() ? std::string(stem.begin(), stem.end()) : folder) + ".qbk";
    throw Failure(request.subject + " is the descriptor of a package, not a package (status " + std::to_string(status) +
                      ')',
                  "A package is a zip archive of the descriptor's folder: zip the content of its folder " + named +
                      "into " + package + " and sign it, as pack does in docs/packages.md, then install that.");
}

/// `cause`, or for a required extension that is disabled what to type: the command that enables it. The library's
/// own cause, and an install for all users, keep `cause` as it is.
std::string enablingCause(int status, const Request& request, const std::string& cause)
{
    const std::vector<std::string> disabled = returnedList("toBeProcessedExtensionName");
    if (status != KELTO_E_REQUIRED_DISABLED || !cause.empty() || disabled.empty() || request.allUsers)
        return cause;
    const std::string& first = disabled.front();
    const bool isOne = disabled.size() == 1;
    return joined(disabled) + (isOne ? " is" : " are") + " installed, and disabled: enable " + (isOne ? "it" : "each") +
           ", as in keltoctl enable " + (first.find(' ') == std::string::npos ? first : '"' + first + '"') +
           ", then install again.";
}

/// Adds to `cause` what the library cannot know of required extensions that are missing: the names of the user's
/// extensions, the name that one of them shows, and that a requirement goes one way; `said` is the library's own
/// cause.
void addRequirementCauses(const Request& request, const std::string& said, std::string& cause)
{
    std::string names;
    for (const KeltoExtensionMetadata& extension : ownExtensions())
        names += (names.empty() ? "\"" : ", \"") + nameOf(extension) + '"';
    for (const std::string& missing : returnedList("toBeProcessedExtensionName")) {
        if (said.empty() && !names.empty())
            cause += std::string(cause.empty() ? "" : " ") + "This user has no extension named \"" + missing +
                     "\", and has " + names +
                     ": a dependency names an extension as keltoctl list shows it, an HTML extension by its "
                     "bundle id.";
        for (const KeltoExtensionMetadata& extension : ownExtensions()) {
            if (const std::string installed = nameOf(extension);
                missing != installed && missing == textOf(KeltoGetExtensionDisplayName, extension.extId))
                cause += std::string(cause.empty() ? "" : " ") + '"' + missing + "\" is the name that " + installed +
                         " shows, and a dependency names an extension by the name of its descriptor " +
                         "or its bundle id: write <extension name=\"" + installed + "\"/>.";
        }
    }
    // Two extensions that require each other can never be installed, one before the other, and the package that
    // would show it is not at hand.
    if (const std::vector<std::string> missing = returnedList("toBeProcessedExtensionName");
        said.empty() && !missing.empty()) {
        const char* shown = KeltoGetReturnData("extensionDisplayName");
        const std::string self = shown ? shown : request.subject;
        const bool isOne = missing.size() == 1;
        std::string required;
        for (const std::string& name : missing)
            required += (required.empty() ? "\"" : ", \"") + name + '"';
        if (names.empty())
            cause += self + " requires " + required + ", which " + (isOne ? "is" : "are") + " not installed: install " +
                     (isOne ? missing.front() : "them") + " first.";
        cause += std::string(cause.empty() ? "" : " ") + "A requirement goes one way only: if " +
                 (isOne ? missing.front() : "one of them") + " requires " + self +
                 " back, neither can be installed first, so take the requirement out of one of the two.";
    }
}

} // namespace

/// The refusal of an install, with what the library cannot know: the file that was meant, and the names that the
/// hosts show, by which a dependency names no extension.
int checkInstall(int status, const Request& request)
{
    if (status == KELTO_E_FILE_NOT_FOUND)
        refuseMissingPackage(status, request);
    if (status == KELTO_E_NOT_A_PACKAGE && lowerCase(request.subject).ends_with(".lbd"))
        refuseDescriptor(status, request);
    // The package as typed, not in the form that the library gives a path to Windows.
    const auto lastPart = [](const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); };
    if (const char* path = KeltoGetReturnData("msgfilepathsource");
        (status == KELTO_E_FILE_NOT_FOUND || status == KELTO_E_PACKAGE_UNREADABLE) && path &&
        lastPart(path) == lastPart(request.subject))
        throw Failure(request.subject + (status == KELTO_E_FILE_NOT_FOUND ? " does not exist" : " cannot be read") +
                          " (status " + std::to_string(status) + ')',
                      KeltoGetReturnData("msgcause") ? KeltoGetReturnData("msgcause") : "");
    try {
        return check(status, request.subject);
    } catch (const Failure& failure) {
        std::string cause = failure.cause();
        // An install for all users goes on after one user's refusal, and what it did for the others stays.
        if (const std::string users = request.allUsers ? usersDone() : ""; !users.empty())
            cause += std::string(cause.empty() ? "" : " ") + "The refusal is another user's: for the users " + users +
                     " the package was installed all the same.";
        if (const std::string unset = status == KELTO_E_NO_SUPPORTED_PRODUCT ? unsetRoot() : ""; !unset.empty())
            cause += std::string(cause.empty() ? "" : " ") + unset;
        cause = enablingCause(status, request, cause);
        if (status != KELTO_E_REQUIRED_MISSING)
            throw Failure(failure.what(), cause);
        addRequirementCauses(request, failure.cause(), cause);
        throw Failure(failure.what(), cause);
    }
}

void install(const Request& request)
{
    const char* path = request.subject.c_str();
    if (request.allUsers) {
        checkInstall(KeltoInstallExtensionForAll(path, Dialogue(request.assumeYes).installCallbacks()), request);
        const std::string users = usersDone();
        const std::vector<std::string> warned = warnings();
        const char* name = KeltoGetReturnData("extensionDisplayName");
        int32_t handle = 0;
        if (!name || KeltoGetExtensionHandleByName(name, &handle) != KELTO_OK)
            throw Failure(request.subject + " was installed for nobody");
        std::cout << "Installed " << visible(textOf(KeltoGetExtensionName, handle)) << ' '
                  << visible(textOf(KeltoGetExtensionVersion, handle)) << " for " << visible(hostsOf(handle))
                  << ", for the users " << visible(users) << ".\n";
        printWarnings(warned);
        return;
    }
    std::map<std::string, std::string> versions;
    for (const KeltoExtensionMetadata& extension : ownExtensions())
        versions[nameOf(extension)] = extension.version;
    int32_t handle = 0;
    checkInstall(KeltoInstallExtension(path, Dialogue(request.assumeYes).installCallbacks(), &handle), request);
    // The getters below leave the return data alone, but the warnings are read first all the same.
    std::vector<std::string> warned = warnings();
    // A name counts as it is spelt, so an update that spells it otherwise installs a second extension.
    const std::string installed = textOf(KeltoGetExtensionName, handle);
    for (const KeltoExtensionMetadata& extension : ownExtensions()) {
        if (const std::string other = nameOf(extension); other != installed && lowerCase(other) == lowerCase(installed))
            warned.push_back("\"" + other + "\" is installed too, with a name that differs from \"" + installed +
                             "\" only in letter case: a name counts as it is spelt, so this package is no update of " +
                             "it but another extension. For an update, give the descriptor's \"name\" as \"" + other +
                             "\", and remove the one that you do not want.");
        // An update keeps the state, so the new version of a disabled extension places nothing yet.
        if (extension.extId == handle && !extension.enabled)
            warned.push_back(installed + " stays disabled, as it was before this install: keltoctl enable " +
                             (installed.find(' ') == std::string::npos ? installed : '"' + installed + '"') +
                             " puts its files in place.");
    }
    // A next release under another name installs beside the one it was meant to update, over the same files.
    if (!versions.contains(installed)) {
        const std::map<std::string, std::string> placed = placedFiles(handle);
        for (const KeltoExtensionMetadata& extension : ownExtensions()) {
            if (extension.extId == handle || placed.empty())
                continue;
            // Only a package that places every file of the other one: extensions of a suite may share a file.
            std::vector<std::string> shared;
            const std::map<std::string, std::string> others = placedFiles(extension.extId);
            for (const auto& [file, spelt] : others) {
                if (placed.contains(file))
                    shared.push_back(placed.at(file));
            }
            if (const std::string other = nameOf(extension); !shared.empty() && shared.size() == others.size())
                warned.push_back(
                    installed + " places " + shared.front() +
                    (shared.size() > 1 ? " and " + std::to_string(shared.size() - 1) + " more of the same files" : "") +
                    ", which the installed " + other + " places too: a package with another name is no update but " +
                    "another extension, which installs beside it. If this is a new version of " + other +
                    ", keep its name, name=\"" + other + "\", and remove " +
                    (installed.find(' ') == std::string::npos ? installed : '"' + installed + '"') + ".");
        }
    }
    const std::string version = textOf(KeltoGetExtensionVersion, handle);
    // A package that was installed already replaces its files, which the author may not have meant.
    std::cout << "Installed " << visible(textOf(KeltoGetExtensionName, handle)) << ' ' << visible(version) << " for "
              << visible(hostsOf(handle))
              << (versions.contains(installed) && versions[installed] == version ? ", in place of the same version"
                                                                                 : "")
              << ".\n";
    printWarnings(warned);
}

void remove(const Request& request)
{
    const char* name = request.subject.c_str();
    if (request.allUsers) {
        check(KeltoRemoveExtensionForAll(name, Dialogue(request.assumeYes).stateCallbacks()), name);
        // The library is content when nobody had it, and has then handled no extension.
        check(KeltoGetReturnData("extensionDisplayName") ? KELTO_OK : KELTO_E_NO_SUCH_EXTENSION, name);
        std::cout << "Removed " << visible(request.subject) << " for the users " << visible(usersDone()) << ".\n";
        return;
    }
    if (findExtension(name, "remove").preInstalled)
        throw Failure(request.subject + " came with its host and cannot be removed");
    changeState(KeltoRemoveExtension, "Removed", request);
    std::vector<std::string> warned;
    if (const std::string kept = joined(returnedList("keptForUser")); !kept.empty())
        warned.push_back(request.subject + " stays installed for the users " + kept +
                         ": remove --all-users removes it for every user.");
    // The author of a systemfile learns of it only here, where it stays behind.
    if (const Texts left = returnedList("keptSystemFile"); !left.empty())
        warned.push_back(left.front() +
                         (left.size() == 1 ? " stays on the machine, as the package marks it systemfile"
                                           : " and " + std::to_string(left.size() - 1) +
                                                 (left.size() == 2 ? " more file" : " more files") +
                                                 " stay on the machine, as the package marks them systemfile") +
                         ": leave systemfile out of the next version for a file of this extension alone.");
    printWarnings(warned);
}

void enable(const Request& request)
{
    changeState(KeltoEnableExtension, "Enabled", request);
}

void disable(const Request& request)
{
    changeState(KeltoDisableExtension, "Disabled", request);
    // There is no disable for all users, and the others' copies of what was installed for them all stay.
    if (const Texts kept = returnedList("keptForUser"); !kept.empty()) {
        std::string how = ": disable works for this user's copy alone, so each of them disables it as that user";
#ifndef _WIN32
        how += ", as in KELTO_USER=" + kept.front() + " keltoctl disable " +
               (request.subject.find(' ') == std::string::npos ? request.subject : '"' + request.subject + '"');
#endif
        printWarnings({request.subject + " stays enabled for the users " + joined(kept) + how + "."});
    }
}

void listUpdates(const Request& request)
{
    std::vector<Texts> rows;
    for (const KeltoUpdateInfo& found : findUpdates(request))
        rows.push_back({found.ExtName, found.ExtVersion + std::string(" -> ") + found.NewVersion, found.Description});
    printTable(rows);
}

void update(const Request& request)
{
    for (const KeltoUpdateInfo& found : findUpdates(request, false)) {
        check(KeltoUpdateExtension(found.ExtID, Dialogue(request.assumeYes).installCallbacks()), found.ExtName);
        // An update that is no package stays on the list.
        if (KeltoUpdateInfo left; KeltoGetUpdateInfoByExtId(found.ExtID, &left) == KELTO_OK)
            std::cout << visible(found.ExtName) << ' ' << visible(found.NewVersion)
                      << " has to be fetched by hand: " << visible(found.DownloadURL) << '\n';
        else {
            const std::string version = textOf(KeltoGetExtensionVersion, found.ExtID);
            std::cout << "Updated " << visible(found.ExtName) << " to " << visible(version) << ".\n";
            // Else the next check announces the same update again.
            if (version != found.NewVersion)
                printWarnings({"The update information at " + std::string(found.UpdateURL) + " announces version " +
                               found.NewVersion + ", and the package that it names, " + found.DownloadURL +
                               ", is version " + version + ": write the package's version in its <version>, as in " +
                               "<version>" + version + "</version>."});
        }
    }
}

void migrate(const Request& request)
{
    check(KeltoMigrationExtensions());
    listExtensions(request);
}

} // namespace keltoctl

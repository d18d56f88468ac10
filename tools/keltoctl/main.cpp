// Kelto on the command line. It uses the public header and nothing else.
#include "Commands.h"
#include "Console.h"
#include "Failure.h"

#include <kelto/kelto.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace keltoctl {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] = R"(usage: keltoctl [--yes] <command>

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

/// Null when the arguments make no sense.
const Command* parse(std::vector<std::string> words, Request& request)
{
    request.assumeYes = std::erase(words, "--yes") > 0;
    request.allUsers = std::erase(words, "--all-users") > 0;
    if (words.empty() || std::any_of(words.begin(), words.end(), [](auto& word) { return word.starts_with("--"); }))
        return nullptr;
    const size_t operands = words.size() - 1;
    if (operands > 0)
        request.subject = words[1];
    for (const Command& command : kCommands) {
        if (words[0] == command.name && operands >= command.leastOperands && operands <= command.mostOperands &&
            (command.takesAllUsers || !request.allUsers))
            return &command;
    }
    return nullptr;
}

/// "de_DE" of "de_DE.UTF-8".
std::string userLocale()
{
    const char* variable = std::getenv("LANG");
    const std::string name = variable ? variable : "";
    return name.find('_') == std::string::npos ? "en_US" : name.substr(0, name.find_first_of(".@"));
}

int run(const Command& command, const Request& request)
{
    int exitCode = 0;
    try {
        check(KeltoInit(userLocale().c_str(), nullptr, nullptr), "a file of the library");
        command.run(request);
    } catch (const std::exception& failure) {
        std::cerr << "keltoctl: " << failure.what() << '\n';
        exitCode = kExitFailure;
    }
    KeltoTerminate();
    return exitCode;
}

} // namespace
} // namespace keltoctl

int main(int argc, char** argv)
{
    using namespace keltoctl;
    const std::vector<std::string> arguments = openConsole(argc, argv);
    Request request;
    if (const Command* command = parse(arguments, request))
        return run(*command, request);
    const bool wantsHelp = arguments == std::vector<std::string>{"--help"};
    (wantsHelp ? std::cout : std::cerr) << kUsage;
    return wantsHelp ? 0 : kExitUsage;
}

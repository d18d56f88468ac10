// keltoctl's answer when its standard output cannot take what it writes.
#include "Api/Programs.h"

namespace kelto_test {
namespace {

using namespace testing;
using Output = Programs;

/// keltoctl run by the shell, with its standard output sent where `redirection` says.
Outcome ctlInto(const std::string& redirection, const Texts& arguments)
{
    std::string command = "exec \"$0\"";
    for (size_t i = 1; i <= arguments.size(); ++i)
        command += " \"$" + std::to_string(i) + '"';
    Texts words = {"-c", command + ' ' + redirection, platform::nativePath(platform::besideOwnModule("keltoctl.exe"))};
    words.insert(words.end(), arguments.begin(), arguments.end());
    Poco::Pipe errors;
    const auto process = Poco::Process::launch("/bin/sh", words, nullptr, nullptr, &errors);
    Outcome outcome{0, {}, drain(errors)};
    outcome.exitCode = process.wait();
    return outcome;
}

TEST_F(Output, ThatCannotBeWrittenFailsTheCommand)
{
    ASSERT_EQ(start(), KELTO_OK);
    installed(tool("Tool"));
    KeltoTerminate();
    const std::map<std::string, std::string> reasons = {{">/dev/full", ": No space left on device\n"},
                                                        {">&-", ": Bad file descriptor\n"}};
    for (const auto& [redirection, reason] : reasons) {
        for (const Texts& arguments : {Texts{"list"}, Texts{"products"}, Texts{"--help"}}) {
            const Outcome outcome = ctlInto(redirection, arguments);
            EXPECT_EQ(outcome.exitCode, 1) << redirection << ' ' << arguments[0];
            EXPECT_THAT(outcome.errors, EndsWith("keltoctl: the output cannot be written" + reason))
                << redirection << ' ' << arguments[0];
        }
    }
    EXPECT_THAT(ctlInto(">/dev/null", {"list"}), FieldsAre(0, "", ""));
}

} // namespace
} // namespace kelto_test

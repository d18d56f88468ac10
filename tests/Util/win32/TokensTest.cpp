// The shared tokens of the program and common-files folders, as Windows gives them to a process of this build.
#include "Util/TokenManager.h"

#include "Records/Status.h"
#include "platform/Machine.h"
#include "support/TestMachine.h"
#include "support/win32/WindowsTest.h"

using namespace CORVANE_KELTO;
using namespace kelto_test;
using namespace testing;

namespace {

std::string variable(const std::string& name)
{
    return platform::environmentVariable(name).value_or("<unset>");
}

std::string token(const CKeltoTokenManager& tokens, const std::string& name)
{
    std::string value;
    EXPECT_EQ(tokens.getTokenValue(name, value), kOk) << name;
    return value;
}

} // namespace

TEST(RealTokens, NameTheFoldersOf32BitProgramsAndTheDerivedOnesOf64BitPrograms)
{
    if (!isUnderWine())
        GTEST_SKIP() << "reads the folders of the machine that it runs on";
    setEnvironment("KELTO_ROOT", "");
    CKeltoTokenManager tokens;
    ASSERT_EQ(tokens.init(), kOk);

    // Windows tells every process where both kinds of program go; a 32-bit one has the former as its own.
    const std::string programs32 = variable("ProgramFiles(x86)");
    const std::string programs64 = variable("ProgramW6432");
    const std::string common32 = variable("CommonProgramFiles(x86)");
    const std::string windows = variable("SystemRoot");
    if (sizeof(void*) == 4) {
        EXPECT_EQ(variable("ProgramFiles"), programs32);
    }
    EXPECT_THAT(programs32, EndsWith(" (x86)"));

    const std::pair<const char*, std::string> expected[] = {
        {"$applicationsupport", programs32},
        {"$applicationsupport64", programs64},
        {"$corvanecommon", common32 + "\\Corvane"},
        {"$startupscripts", common32 + "\\Corvane\\Startup Scripts ZQ"},
        {"$tramsicplug-ins", programs64 + "\\Corvane\\Common\\Plug-ins\\7.0\\Tramsic"},
        {"$system", windows + "\\SysWOW64"},
        {"$system64", windows + "\\System32"},
    };
    for (const auto& [name, path] : expected)
        EXPECT_THAT(token(tokens, name), StrCaseEq(path)) << name;
}

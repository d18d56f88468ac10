#include "Util/Log.h"

#include "support/FaultyFileSystem.h"
#include "support/TestMachine.h"

#include <Poco/Exception.h>
#include <Poco/RegularExpression.h>

using namespace CORVANE_KELTO;
using namespace kelto_test;
using testing::HasSubstr;
using testing::Not;
using Log = ContextTest;

static_assert(formatMatches("%s: %d%% of %ld", "sdd"));
static_assert(!formatMatches("%s", "d") && !formatMatches("%s", "ss") && !formatMatches("%s %d", "s"));

TEST(LogFormat, WritesOutWhatATextHoldsThatCannotBeSeen)
{
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Users\\ann\\\u00c4rger.txt \U0001f600", "C:\\Users\\ann\\\u00c4rger.txt \U0001f600"},
        {"a\tb\nc\rd\x1b[0m\x7f", "a\\tb\\nc\\rd\\x1b[0m\\x7f"},
        {"\u0085 \u2028 \u202e \u2066", "\\x85 \\u2028 \\u202e \\u2066"},
        // Bytes that are no UTF-8: alone, too long a form, a surrogate, a sequence cut short.
        {"\xff \xc0\xaf \xed\xa0\x80 \xe2\x80", "\\xff \\xc0\\xaf \\xed\\xa0\\x80 \\xe2\\x80"},
        {std::string("a\0b", 3), "a\\x00b"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(formatText("[%s]", {text}), "[" + shown + "]") << shown;
    // The format is the library's own.
    EXPECT_EQ(formatText("list\n%s\t%d", {"a\nb", 5}), "list\na\\nb\t5");
}

TEST_F(Log, ALineNamesItsSourceAndMasksTheHomeFolder)
{
    setLogUserHomeFolder("C:\\Users\\ann");
    KELTO_ERROR("%s to %s, %d%%", "C:\\Users\\ann\\a", std::string("C:\\Users\\ann\\b"), -7);
    const std::string text = logText();
    Poco::RegularExpression::Match match;
    const Poco::RegularExpression start(
        R"(^\[Error\] \w+ \w+ \d\d \d\d:\d\d:\d\d\.\d{3} \d{4} \(LogTest.cpp, \d+\) -)");
    EXPECT_EQ(start.match(text, match), 1) << text;
    EXPECT_THAT(text, HasSubstr("-C:\\Users\\******\\a to C:\\Users\\******\\b, -7%"));
}

TEST_F(Log, OnlyTheWholeHomeFolderIsMasked)
{
    setLogUserHomeFolder("C:\\Users\\al");
    KELTO_ERROR("%s|%s|\"%s\"|%s", "C:\\Users\\alice\\z.qbk", "C:\\Users\\al.old", "C:\\Users\\al", "C:\\Users\\al/x");
    EXPECT_THAT(logText(),
                HasSubstr("C:\\Users\\alice\\z.qbk|C:\\Users\\al.old|\"C:\\Users\\******\"|C:\\Users\\******/x"));
}

TEST_F(Log, ALineBelowTheLevelIsNotEvenFormatted)
{
    setLogLevel(kLogWarning);
    int evaluated = 0;
    KELTO_WARNING("kept %d", ++evaluated);
    KELTO_NOTICE("dropped %d", ++evaluated);
    EXPECT_EQ(evaluated, 1);
    EXPECT_THAT(logText(), AllOf(HasSubstr("kept 1"), Not(HasSubstr("dropped"))));
}

TEST_F(Log, StartsAfreshButASecondSetUpLeavesTheRunningLog)
{
    KELTO_ERROR("first run");
    EXPECT_THROW(setupLogger(machine.path("Log")), Poco::ExistsException);
    EXPECT_THAT(logText(), HasSubstr("first run"));

    destroyLogger();
    setupLogger(machine.path("Log\\"));
    KELTO_CRITICAL("too early");
    setLogLevel(kLogWarning);
    KELTO_ERROR("second run");
    EXPECT_THAT(logText(), AllOf(HasSubstr("second run"), Not(HasSubstr("first")), Not(HasSubstr("early"))));
}

TEST_F(Log, GoesToASecondFileWhileTheFirstIsInUse)
{
    KELTO_ERROR("first run");
    destroyLogger();
    {
        const FaultyFileSystem inUse([](auto& call, auto&) {
            if (call == "removeFile")
                throw Poco::FileException("sharing violation");
        });
        setupLogger(machine.path("Log"));
    }
    setLogLevel(kLogWarning);
    KELTO_ERROR("second run");
    EXPECT_THAT(readFile(machine.path("Log/KeltoCoreLibrary_.log")), HasSubstr("second run"));
}

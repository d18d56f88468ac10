/*
 * Feeds path texts to the functions that normalize, judge, fold and shorten Windows paths. The
 * tables pair accepted spellings with refused ones that differ by little, so that a rule that is
 * too wide or too narrow shows up.
 */
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

TEST(Path, IsReadAsWindowsReadsIt)
{
    // ".." at the root stays at the root, so three steps up from C:\a still give C:\b. Dots and
    // spaces at the end of a name fall away.
    const std::pair<const char*, const char*> cases[] = {
        {"C:/a//b/./c/", "C:\\a\\b\\c"}, {"C:\\a\\..\\..\\..\\b", "C:\\b"},
        {"C:\\a. \\b ", "C:\\a\\b"},     {"C:\\", "C:\\"},
        {"C:\\console", "C:\\console"},  {"\\\\server\\share\\x", "\\\\server\\share\\x"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(normalizePath(path), expected);
    for (const char* path : {"a\\b", "C:\\a?", "C:\\a:stream", "C:\\a\\nul.txt", "C:\\COM1", "C:\\.. \\x", "C:\\a\tb"})
        EXPECT_THROW(normalizePath(path), Poco::PathSyntaxException) << path;
}

TEST(Path, RefusesEveryNameOfADevice)
{
    // Device names count in any letter case, with an extension or trailing spaces, and with the
    // superscript digits ¹, ² and ³ as port numbers.
    for (const char* name : {"CON", "nul.txt", "Aux .c", "prn", "COM1", "lpt9.x", "COM\u00b9", "com\u00b2.txt",
                             "LPT\u00b3", "CONIN$", "conout$.log", "CONIN$ "}) {
        EXPECT_THROW(normalizePath(std::string("C:\\a\\") + name), Poco::PathSyntaxException) << name;
        EXPECT_FALSE(isPlainName(name)) << name;
    }
    for (const char* name : {"COM0", "COM10", "LPT", "COM\u00b4", "CONIN", "CONIN$X", "console", "nul_", "xcon"})
        EXPECT_TRUE(isPlainName(name)) << name;
}

TEST(Path, FromOutsideCannotLeaveItsFolder)
{
    for (const char* path : {"a", "a/b\\c", "./a", "a/", "a..b", ".hidden", ""})
        EXPECT_TRUE(staysInsideFolder(path)) << path;
    // Windows drops trailing dots and spaces, so ".. " and "..." are refused along with "..".
    for (const char* path : {"..", "a/../..", "a\\..\\b", "/a", "\\a", "C:a", "a:stream", "a/.. ", "a/..\t", "a/..."})
        EXPECT_FALSE(staysInsideFolder(path)) << path;

    EXPECT_TRUE(isPlainName("com.example.panel"));
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "a.", "a ", "a:b", "nul"})
        EXPECT_FALSE(isPlainName(name)) << name;
}

TEST(Path, FoldsLettersOfAnyScriptAndKeepsMalformedNamesApart)
{
    EXPECT_EQ(foldCase("ÉCOLE.Txt"), foldCase("école.txt"));
    // Neither byte can occur in UTF-8; replacing both with one substitute character would make two
    // names equal.
    EXPECT_NE(foldCase("a\xFE"), foldCase("a\xFF"));
}

TEST(Path, StepsUpToItsRootAndNoFurther)
{
    std::string path = "C:\\a\\b";
    std::vector<std::string> steps;
    while (stepUp(path))
        steps.push_back(path);
    EXPECT_EQ(steps, (std::vector<std::string>{"C:\\a", "C:\\"}));
    // A root, a relative name and an empty text have nothing above them, so the path is left as it
    // was.
    for (std::string root : {"C:\\", "a", ""}) {
        const std::string before = root;
        EXPECT_FALSE(stepUp(root)) << before;
        EXPECT_EQ(root, before);
    }
}

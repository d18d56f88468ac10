#include "platform/Path.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

using namespace platform;

TEST(Path, IsReadAsWindowsReadsIt)
{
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

TEST(Path, FromOutsideCannotLeaveItsFolder)
{
    for (const char* path : {"a", "a/b\\c", "./a", "a/", "a..b", ".hidden", ""})
        EXPECT_TRUE(staysInsideFolder(path)) << path;
    for (const char* path : {"..", "a/../..", "a\\..\\b", "/a", "\\a", "C:a", "a:stream", "a/.. ", "a/..\t", "a/..."})
        EXPECT_FALSE(staysInsideFolder(path)) << path;

    EXPECT_TRUE(isPlainName("com.example.panel"));
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "a.", "a ", "a:b", "nul"})
        EXPECT_FALSE(isPlainName(name)) << name;
}

TEST(Path, FoldsLettersOfAnyScriptAndKeepsMalformedNamesApart)
{
    EXPECT_EQ(foldCase("ÉCOLE.Txt"), foldCase("école.txt"));
    EXPECT_NE(foldCase("a\xFE"), foldCase("a\xFF"));
}

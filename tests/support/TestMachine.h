#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kelto_test {

/// An empty machine in a folder of its own, with the user "ann" logged on. The library, and every program that the test
/// starts, sees no other for as long as the object lives; then the folder is removed.
class TestMachine {
public:
    TestMachine();
    ~TestMachine();

    /// `relative`, with either separator, below the machine's system drive. Tests never spell out "C:".
    std::string path(const std::string& relative = {}) const;
    /// Below the home folder of the user who is logged on, and below that user's roaming application data.
    std::string home(const std::string& relative = {}) const;
    std::string userData(const std::string& relative = {}) const;
    /// Below the library's own folder in the machine's shared application data.
    std::string libraryData(const std::string& relative = {}) const;

    /// Makes the user's home folder and logs that user on. The library notices at its next initialisation.
    void logOn(const std::string& user);

private:
    std::string m_sandbox;
    std::string m_root;
    std::string m_user;
};

/// Replaces or makes the file, and the folders that it needs.
void writeFile(const std::string& path, const std::string& content);
/// "<missing>" when there is no such file.
std::string readFile(const std::string& path);
bool exists(const std::string& path);

/// All below a folder: a file as "a/b.txt" with its content, an empty folder as "a/c/" with an empty text.
using Tree = std::map<std::string, std::string>;
Tree readTree(const std::string& folder);

/// Empty unsets it.
void setEnvironment(const std::string& name, const std::string& value);

/// "<unset>" when the name is not set.
std::string returnData(const std::string& name);

/// For tests of the layers below the manager: a machine, the shared tokens, the temporary folder, and a log at trace
/// level.
class ContextTest : public testing::Test {
protected:
    ContextTest();
    ~ContextTest() override;

    /// Its lines end in "\n" on every system.
    std::string logText() const;
    /// The texts of the lines of one priority ("Error", "Warning", ...), one a line, without what precedes them.
    std::string loggedAt(const std::string& priority) const;

    TestMachine machine;
};

} // namespace kelto_test

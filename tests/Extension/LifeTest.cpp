/*
 * Builds small Brontel packages and compares the sample machine before and after an operation.
 * SetUp() stores a snapshot from disk(), and changes() holds a later snapshot against it, so a
 * test can state its expectation as a short tree of paths and contents. The catalogue is read
 * apart from that, by SQL. A test that writes files of its own and wants them in the starting
 * state calls acceptChanges() afterwards.
 */
#include "Extension/LifeTest.h"

#include <Poco/Process.h>

#include <set>

#include "support/Sql.h"

namespace kelto_test {

PackageBuilder forBrontel(const std::string& name, const std::string& version, const std::string& body,
                          const std::string& attributes)
{
    return PackageBuilder().descriptor(descriptorXml(name, version, kForBrontel + body, attributes));
}

// The file holds the extension's name: requiring("A") places A.txt with the content "A".
PackageBuilder requiring(const std::string& name, const Texts& required)
{
    std::string body = fileXml(name + ".txt", "$userdatafolder") + "<dependency>";
    for (const std::string& other : required)
        body += "<extension name='" + other + "'/>";
    return forBrontel(name, "1.0", body + "</dependency>").file(name + ".txt", name);
}

// Where both have a path the right side wins, so the order of the operands matters.
Tree operator+(Tree a, const Tree& b)
{
    for (const auto& [name, content] : b)
        a[name] = content;
    return a;
}

void LifeTest::SetUp()
{
    LibraryTest::SetUp();
    acceptChanges();
}

Tree LifeTest::disk() const
{
    // The library of this process notes its temporary files in a journal of its own while it runs: the folder shows
    // as it would without it.
    const std::string journalFolder = "Addonry ZQ/Journal/";
    // The dash ends the number, so that process 12 does not take the journal of process 123 for
    // its own.
    const std::string ownJournals = journalFolder + std::to_string(Poco::Process::id()) + '-';
    Tree tree;
    std::set<std::string> journalFolders;
    for (const char* top : {"Program Files", "Program Files (x86)", "ProgramData", "Users", "Windows"}) {
        for (const auto& [name, content] : readTree(machine.path(top))) {
            if (const size_t own = name.find(ownJournals); own != std::string::npos)
                journalFolders.insert(top + ('/' + name.substr(0, own + journalFolder.size())));
            else if (name.find("Addonry ZQ/Log/") == std::string::npos &&
                     name.find("/DB/Kelto.db") == std::string::npos &&
                     name.find("Addonry ZQ/Installed/") == std::string::npos)
                tree[top + ('/' + name)] = content;
        }
    }
    // A folder that held only this process's journals would be missing from the tree, so it is
    // entered as an empty folder: a name with a slash at its end and no content.
    for (const std::string& folder : journalFolders) {
        // Names that begin with the folder sort directly from lower_bound() on, so looking at the
        // first one is enough.
        const auto next = tree.lower_bound(folder);
        if (next == tree.end() || !next->first.starts_with(folder))
            tree[folder] = "";
    }
    return tree;
}

Tree LifeTest::changes(const Tree& now) const
{
    Tree changed;
    for (const auto& [name, content] : now) {
        const auto before = m_start.find(name);
        if (before != m_start.end() && before->second == content)
            continue;
        if (name.ends_with(".qbk") && name.find("KL Store/") != std::string::npos) {
            // The leading '0' lets the first, still empty count be parsed: "" is read as "0" and
            // becomes "1", then "01" becomes "2".
            std::string& count = changed[name.substr(0, name.rfind('/')) + "/*.qbk"];
            count = std::to_string(std::stoi('0' + count) + 1);
        } else {
            changed[name] = content;
        }
    }
    for (const auto& [name, content] : m_start) {
        const auto next = now.lower_bound(name); // an empty folder that was filled is still there
        if (next == now.end() || (name.ends_with('/') ? !next->first.starts_with(name) : next->first != name))
            changed[name] = "<gone>";
    }
    return changed;
}

Texts LifeTest::sql(const std::string& statement) const
{
    return runSql(machine.libraryData("Configuration/DB/Kelto.db"), statement);
}

Texts LifeTest::rows() const
{
    return allRows(machine.libraryData("Configuration/DB/Kelto.db"));
}

void LifeTest::expectRefused(const PackageBuilder& package, int status)
{
    const Tree diskBefore = disk();
    const Texts rowsBefore = rows();
    EXPECT_EQ(install(package), status);
    EXPECT_EQ(disk(), diskBefore);
    EXPECT_EQ(rows(), rowsBefore);
}

// Asks for extensionHandle0, extensionHandle1 and so on until one is null.
std::vector<int> LifeTest::handled() const
{
    std::vector<int> handles;
    while (const char* text = KeltoGetReturnData(("extensionHandle" + std::to_string(handles.size())).c_str()))
        handles.push_back(std::stoi(text));
    return handles;
}

PackageBuilder LifeTest::htmlPackage(const std::string& bundleId, const std::string& version, const Tree& files) const
{
    return PackageBuilder().manifest(manifestXml(bundleId, version, "BRTL")).files(files).sign(m_stranger);
}

} // namespace kelto_test

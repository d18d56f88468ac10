// The input is a user's list of what the library made for the hosts, as an operation finds it in the user's store.
#include "HostConfig/CfgChangeList.h"
#include "HostConfig/MadeFiles.h"
#include "HostConfig/PlainHost.h"
#include "fuzz/Harness.h"
#include "platform/Files.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/StringTokenizer.h>

#include <set>

using namespace CORVANE_KELTO;
using namespace kelto_test;

namespace {

/// A change that needs a user's copy of a host's file, in a folder of the user's configuration that is not there yet.
constexpr char kChanges[] = "<c><extensions-changes><extension-insert extension=\"X\" description=\"Web\"/>"
                            "</extensions-changes></c>";

/// The bound of the list's size.
constexpr uint64_t kLargestList = 16u << 20;

// Gives the key by which paths are compared here: absolute, normalized and case-folded, so that
// two spellings of one file are equal.
std::string folded(const std::string& path)
{
    try {
        return platform::foldCase(platform::normalizePath(platform::absolutePath(path)));
    } catch (const Poco::Exception&) {
        // A fuzzed line need not be a path at all. It gets an empty key, so that the exception
        // does not end the run.
        return {};
    }
}

// Stands in for the operation's file changes and judges the deletions: deleteFile() compares each
// path with the names that run() took from the input.
class Fixture final : public FuzzFixture<>, private IFileChanges {
public:
    Fixture()
    {
        writeFile(machine.path("Host/configuration/Extensions.txt"), "HTM:Web\n");
        // Parsed once and then applied for every input, so the change stays the same and the list
        // is what varies.
        holds(m_changes.parse(kChanges) == kOk, "the change is read");
    }

    void run(const std::string& input)
    {
        platform::createFolders(platform::parentPath(m_list));
        writeFile(m_list, input);
        const bool isTooLarge = growPastBound(input, m_list, kLargestList);
        // The names have to be complete before the first library call below, since a deletion may
        // come from any call that is given *this. Names of the previous input would excuse
        // deletions that this one does not name.
        m_named.clear();
        // Tabs separate names as line ends do: "one\ttwo\nthree" gives three names.
        for (const std::string& line : Poco::StringTokenizer(input, "\n\t"))
            m_named.insert(folded(line));

        std::vector<std::string> folders;
        // Folders are adopted when the list can be read. A refusal here does not end the run, so
        // applying the changes has to cope with the same list.
        if (CMadeFiles::madeFolders(std::nullopt, folders) == kOk)
            CMadeFiles::adoptFolders(folders, std::nullopt, *this);
        const std::vector<CProductBase*> products{&m_brontel};
        const SEditScope scope{*this};
        const int status = m_changes.applyChanges(products, scope);
        holds(!isTooLarge || status != kOk, "a list larger than its bound is refused, and no copy is made");
        if (status == kOk)
            m_changes.revertChanges(products, scope);
        // Runs even when the changes were refused, so tidying also meets lists that the apply did
        // not accept.
        CMadeFiles::tidyComeBack({m_userFile}, {}, std::nullopt, *this);
        holds(m_wall.takeBytesRead(m_list) <= kLargestList, "no more than the bound is read of the list");

        // The next input has to find the user's folder missing again, or its change would not need
        // a new copy and new folders.
        platform::removeTree(m_userFolder);
        platform::removeTree(m_list);
    }

private:
    // As the operation's own file changes do, without the syncs that would hold each input up.
    int makeDirectory(const std::string& path) override { return directFileChanges().makeDirectory(path); }
    // Copies the real content, unlike a stub, because the edit that follows needs the host's text.
    // The destination is not checked: this fixture judges deletions.
    int copyFile(const std::string& source, const std::string& destination) override
    {
        writeFile(destination, readFile(source));
        return kOk;
    }
    int writeContentTofile(const std::string& path, const std::string& content) override
    {
        writeFile(path, content);
        return kOk;
    }

    int deleteFile(const std::string& path) override
    {
        const std::string key = folded(path);
        // Keys are compared, not raw paths. The added backslash keeps a neighbour such as Host2
        // from counting as part of the folder Host.
        holds(key == folded(m_list) || key == folded(m_userFolder) || key.starts_with(folded(m_userFolder) + '\\') ||
                  m_named.contains(key),
              "what is deleted is the list, the user's copy and its folders, or what the list names");
        return directFileChanges().deleteFile(path);
    }

    SandboxWall m_wall;
    const std::string m_userFolder = machine.home("Host");
    const std::string m_userFile = machine.home("Host/en_US/Configuration/Extensions.txt");
    const std::string m_list = machine.userData("Corvane/Addonry ZQ/KL Store/MadeForHosts.txt");
    PlainHost m_brontel{"Brontel", {"en_US"}, machine.path("Host"), m_userFolder};
    CCfgChangeList m_changes;
    std::set<std::string> m_named;
};

} // namespace

void fuzzOne(const std::string& input)
{
    static Fixture fixture;
    fixture.run(input);
}

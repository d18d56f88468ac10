// The input is the `path` file of a place that an operation kept a host's file for, before it was killed with an
// extension's file in the place. A start settles the place: the kept copy comes back only to the place that its folder
// stands for, whatever the file says.
#include "Catalogue/KeltoDBWrapper.h"
#include "Extension/Journal.h"
#include "Extension/ReplacedFiles.h"
#include "Util/Context.h"
#include "fuzz/Harness.h"
#include "platform/Files.h"
#include "platform/Path.h"

#include <Poco/Exception.h>

using namespace CORVANE_KELTO;
using namespace kelto_test;

namespace {

class Fixture final : public FuzzFixture<> {
public:
    Fixture()
    {
        context().userId = 1;
        holds(catalogue().startup(machine.path("Kelto.db")) == kOk, "the catalogue opens");
        writeFile(machine.path("Host/other.txt"), "another file");
    }

    void run(const std::string& input)
    {
        for (const std::string& place : m_places)
            writeFile(place, "the host's");
        keepPlaces();
        for (const std::string& place : m_places)
            writeFile(place, "an extension's");
        const std::string machinePathFile = pathFile(CReplacedFiles::machineRoot());
        const std::string userPathFile = pathFile(userRoot());
        writeFile(machinePathFile, input);
        writeFile(userPathFile, input);
        const bool isTooLarge = growPastBound(input, machinePathFile, CJournal::kLongestPath) &&
                                growPastBound(input, userPathFile, CJournal::kLongestPath);
        const Tree before = outsideOwnFolders();
        CReplacedFiles::settleAll();
        holds(m_wall.takeBytesRead(machinePathFile) <= CJournal::kLongestPath,
              "no more than the bound is read of a path file");

        // Only a place that the file names changes, and only to the host's file.
        Tree after = outsideOwnFolders();
        for (size_t i = 0; i < m_places.size(); ++i) {
            const bool isBack = after[m_keys[i]] == "the host's";
            holds(isBack || after[m_keys[i]] == "an extension's", "a place holds its file or the host's");
            const bool isNamed = !isTooLarge && platform::isAbsolutePath(input) &&
                                 platform::foldCase(normalized(input)) == platform::foldCase(m_places[i]);
            holds(isBack == isNamed, "a kept copy comes back to the place that the file names, and to no other");
            after[m_keys[i]] = before.at(m_keys[i]);
        }
        holds(after == before, "nothing else outside the library's own folders changes");

        // The machine's lock of operations stays, as every start and operation expects.
        platform::removeTree(CJournal::folder());
        platform::removeTree(userRoot());
        for (const platform::FolderEntry& entry : platform::fileSystem().list(CReplacedFiles::machineRoot()))
            if (entry.isRealFolder())
                platform::removeTree(platform::joinPath(CReplacedFiles::machineRoot(), entry.name));
    }

private:
    static std::string userRoot() { return platform::joinPath(context().perUserKLStorePath, "Replaced"); }

    static std::string normalized(const std::string& path)
    {
        try {
            return platform::normalizePath(path);
        } catch (const Poco::Exception&) {
            return {};
        }
    }

    /// Keeps the host's file of each place, as an install that is then killed does, and leaves its journal.
    void keepPlaces()
    {
        std::unique_ptr<CJournal> journal;
        holds(CJournal::begin(journal) == kOk, "a journal begins");
        CReplacedFiles replaced(1, std::nullopt);
        replaced.useJournal(journal.get());
        for (const std::string& place : m_places)
            holds(replaced.keep(directFileChanges(), place) == kOk, "a place is kept");
        journal->keep();
    }

    /// Where the one kept place in `root` keeps its path.
    static std::string pathFile(const std::string& root)
    {
        for (const platform::FolderEntry& entry : platform::fileSystem().list(root))
            if (entry.isRealFolder())
                return platform::joinPath(platform::joinPath(root, entry.name), "path");
        return {};
    }

    Tree outsideOwnFolders() const
    {
        Tree tree;
        for (const auto& [path, content] : readTree(machine.path("Host")))
            tree["Host/" + path] = content;
        for (const auto& [path, content] : readTree(machine.home("Documents")))
            tree["Users/ann/Documents/" + path] = content;
        return tree;
    }

    SandboxWall m_wall;
    const std::vector<std::string> m_places{machine.path("Host\\configuration\\menus.xml"),
                                            machine.home("Documents\\Host\\settings.xml")};
    const std::vector<std::string> m_keys{"Host/configuration/menus.xml", "Users/ann/Documents/Host/settings.xml"};
};

} // namespace

void fuzzOne(const std::string& input)
{
    static Fixture fixture;
    fixture.run(input);
}

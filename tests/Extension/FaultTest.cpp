// Failing disks, killed processes and several processes at once.
#include "Extension/LifeTest.h"

#include "Manager/ExtensionManager.h"
#include "Util/Xml.h"
#include "platform/Files.h"
#include "platform/Path.h"
#include "platform/Program.h"
#include "support/FaultyFileSystem.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <limits>
#include <random>
#include <regex>
#include <set>
#include <thread>

#ifdef __linux__
#include "support/OtherUser.h"

#include <unistd.h>
#endif

using namespace kelto_test;
using CORVANE_KELTO::CExtensionManager;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

/// The names of the extensions of these tests. The host maps each in its FTP map already.
const char* const kNames[] = {"Tool", "A", "B", "C", "D"};

/// Files, a folder, a plug-in folder, a trust entry and configuration changes. It overwrites a file of the host and
/// one of another extension, and meets the host's own entries: a menu item that it merges into, a listed extension and
/// a mapping that it replaces; with `mapsMore`, a second mapping.
std::string hostChanges(const std::string& version, const std::string& name, bool mapsMore = false)
{
    return "<configuration-changes><menu-insert appendTo=\"Menu_File\"><menuitem id=\"" + name + version +
           "\"/><menuitem id=\"File_Save\"><shortcut id=\"" + name +
           "\"/></menuitem></menu-insert><extensions-changes><extension-insert extension=\"HTML\" "
           "description=\"HTML Documents\"/></extensions-changes><ftp-extension-map-changes>"
           "<ftp-extension-insert extension=\"" +
           name + "\" type=\"BINARY\"/>" + (mapsMore ? "<ftp-extension-insert extension=\"B\" type=\"BINARY\"/>" : "") +
           "</ftp-extension-map-changes></configuration-changes>";
}

PackageBuilder everything(const std::string& version, const std::string& name = "Tool", bool mapsMore = false)
{
    const std::string body = fileXml("lib", "$installfolder/" + name) + fileXml("notes.txt", "$installfolder") +
                             fileXml("shared.txt", "$installfolder") +
                             fileXml("plug", "$installfolder/" + name, "file-type='plugin'") +
                             fileXml(name + ".html", "$userdatafolder/Pages", "addToTrustFile='true'") +
                             hostChanges(version, name, mapsMore);
    return forBrontel(name, version, body)
        .files({{"lib/" + version, version},
                {"lib/sub/both", version},
                {"plug/" + version, version},
                {"notes.txt", version},
                {"shared.txt", version},
                {name + ".html", version}});
}

/// What an install for each user in turn may place: files in the user's own folders, one of them where a file of the
/// user's stands, and the same changes of the hosts' files.
PackageBuilder everybodys(const std::string& version)
{
    const std::string body = fileXml("lib", "$userdatafolder/Tool") + fileXml("own.txt", "$userdatafolder/Shared") +
                             fileXml("Tool.html", "$userdatafolder/Pages", "addToTrustFile='true'") +
                             hostChanges(version, "Tool");
    return forBrontel("Tool", version, body)
        .files({{"lib/" + version, version}, {"lib/sub/both", version}, {"own.txt", version}, {"Tool.html", version}});
}

const std::string kOthersFile = "the other's";
/// The list of what the library made for the hosts in a user's home, which no record names.
const std::string kMadeList = "/KL Store/MadeForHosts.txt";

/// What the worker printed, and how it ended when that was not with 0.
std::string workerOutput(const Texts& arguments)
{
    const platform::ProgramResult result =
        platform::runProgram(platform::besideOwnModule("KeltoTestWorker.exe"), arguments, std::chrono::minutes(5));
    if (result.exitCode == 0 && !result.timedOut)
        return result.output;
    return result.output +
           (result.timedOut ? "(its time ran out)" : "(ended with " + std::to_string(result.exitCode) + ")");
}

bool runWorker(const Texts& arguments)
{
    return workerOutput(arguments).starts_with("done");
}

unsigned fromEnvironment(const char* name, unsigned fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

/// The library's own folders are its work space; all else counts.
Texts withLast(Texts arguments, std::string last)
{
    arguments.push_back(std::move(last));
    return arguments;
}

Tree outsideTheLibrary(Tree tree)
{
    std::erase_if(tree,
                  [](const auto& entry) { return entry.first.find("/Corvane/Addonry ZQ/") != std::string::npos; });
    return tree;
}

/// What differs between two trees, for a message: each name with the content on either side.
std::string differences(const Tree& from, const Tree& to)
{
    std::string text;
    for (const auto& [name, content] : to) {
        const auto before = from.find(name);
        if (before == from.end() || before->second != content)
            text += name + ": " + (before == from.end() ? "<none>" : before->second) + " -> " + content + '\n';
    }
    for (const auto& [name, content] : from) {
        if (!to.contains(name))
            text += name + ": " + content + " -> <gone>\n";
    }
    return text;
}

class Faults : public LifeTest {
protected:
    using Operation = std::function<int()>;

    void SetUp() override
    {
        writeFile(machine.hostPath(kBrontel, "notes.txt"), kHostsNotes);
        std::string map = readFile(machine.hostPath(kBrontel, "configuration/FTPExtensionMap.txt"));
        for (const char* name : kNames)
            map += std::string("# ") + name + "\n" + name + "\tASCII\n";
        writeFile(machine.hostPath(kBrontel, "configuration/FTPExtensionMap.txt"), map);
        LifeTest::SetUp();
    }

    /// Another extension's file, which everything() replaces.
    void installOthersFile()
    {
        installed(forBrontel("Other", "1", fileXml("shared.txt", "$installfolder")).file("shared.txt", kOthersFile));
    }

    static constexpr char kHostsNotes[] = "the host's";

    /// Remembers the machine as it is, for rewind().
    void mark()
    {
        m_disk = disk();
        m_rows = rows();
        m_catalogue = readFile(machine.libraryData("Configuration/DB/Kelto.db"));
        m_records = readTree(records());
        acceptChanges();
    }

    void rewind() { rewind(disk()); }

    /// The same from the disk as `now` has it: only what differs from the mark is written again.
    void rewind(const Tree& now)
    {
        KeltoTerminate();
        for (const auto& [name, content] : now) {
            if (!m_disk.contains(name))
                removeWithEmptyParents(machine.path(name));
        }
        for (const auto& [name, content] : m_disk) {
            if (const auto found = now.find(name); found != now.end() && found->second == content)
                continue;
            if (name.ends_with('/'))
                platform::createFolders(machine.path(name));
            else
                writeFile(machine.path(name), content);
        }
        writeFile(machine.libraryData("Configuration/DB/Kelto.db"), m_catalogue);
        // What the installs recorded of their packages goes with the catalogue.
        platform::removeTree(records());
        for (const auto& [name, content] : m_records)
            writeFile(records() + '/' + name, content);
        ASSERT_EQ(start(), KELTO_OK);
    }

    /// Every row of the catalogue, with the times at which they were written taken out.
    Texts timelessRows() const
    {
        static const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d|_\d{14}\.)");
        Texts all = rows();
        for (std::string& row : all)
            row = std::regex_replace(row, time, "<time>");
        return all;
    }

    /// The same without the records of placed files. A killed process leaves the folders that it made, and the run that
    /// completes its work finds them there: it does not take them for its own, and puts a plug-in's parts into such a
    /// folder one by one.
    Texts rowsBesidesPlacedFiles() const
    {
        Texts all = timelessRows();
        std::erase_if(all, [](const std::string& row) {
            return row.starts_with("Tb_FilePath: ") || row.starts_with("Tb_ExtFileMap: ");
        });
        return all;
    }

    /// What a success has to leave, the times aside, on the disk as `now` has it.
    std::pair<Tree, Texts> outcome(const Tree& now) const { return {changes(now), timelessRows()}; }

    /// Makes each file call of the operation fail in turn: of this shard's, every shards-th call from its own on.
    /// `afterFailure` checks what a failed run has left, and where `failureChangesNothing` holds, the disk has to be as
    /// it was too. The disk is read once a try: reading it is much of what these tests spend.
    void failEachCall(const Operation& operation, const std::function<void()>& afterFailure,
                      bool failureChangesNothing = false)
    {
        mark();
        ASSERT_EQ(operation(), KELTO_OK);
        const auto complete = outcome(disk());
        rewind();
        for (int failing = 1 + shard.index, calls = failing; calls >= failing && !HasFailure();
             failing += shard.count) {
            std::string failed;
            int status = 0;
            {
                calls = 0;
                FaultyFileSystem faults([&](const std::string& call, const std::string& path) {
                    // Each call that fails costs a run of all the calls before it, so a sync, which follows the
                    // write or rename whose failure is tried already, is not tried itself: that would make the
                    // operation's calls twice as many and the test four times as long.
                    if (call.starts_with("sync"))
                        return;
                    if (++calls == failing)
                        throw Poco::FileException("injected", failed = call + ' ' + path);
                });
                faults.separateVolumes = separateVolumes;
                status = operation();
            }
            SCOPED_TRACE(failed);
            if (status != KELTO_OK)
                afterFailure();
            const Tree now = disk();
            if (status != KELTO_OK && failureChangesNothing) {
                EXPECT_EQ(changes(now), Tree{});
            }
            if (status == KELTO_OK || now != m_disk) {
                EXPECT_EQ(outcome(now), complete);
                rewind(now);
            }
            // A run that ended at its fault says nothing about the calls after it.
            if (calls >= failing)
                calls = failing + shard.count;
        }
    }

    void expectAllOrNothing(const Operation& operation)
    {
        failEachCall(
            operation, [&] { EXPECT_EQ(rows(), m_rows); }, true);
    }

    /// The manager's install, since the export's second try would hide a bad way back.
    Operation installing(const PackageBuilder& package)
    {
        return [path = writePackage(package)] { return CExtensionManager::installExtension(path, nullptr, nullptr); };
    }

    /// Has a worker killed at points spread over its operation, and then runs that operation again.
    void killAlongTheWay(const std::string& operation, const std::string& subject)
    {
        const auto run = [&](int killedAt) { return runWorker({operation, subject, std::to_string(killedAt)}); };
        mark();
        ASSERT_TRUE(run(0));
        const Tree completeFiles = placedFiles();
        const Texts completeRows = rowsBesidesPlacedFiles();

        const int step = operation == "remove" ? 3 : 7;
        int kills = 0;
        for (int killedAt = 1 + step * shard.index; rewind(), !HasFailure() && !run(killedAt);
             killedAt += step * shard.count) {
            SCOPED_TRACE(killedAt);
            ++kills;
            EXPECT_THAT(sql("PRAGMA integrity_check"), ElementsAre("ok"));
            expectWhole(placedFiles(), completeFiles);
            // A removal that was killed after its commit has nothing left to do.
            EXPECT_TRUE(run(0) || (operation == "remove" && handleOf(subject) == 0));
            EXPECT_EQ(placedFiles(), completeFiles);
            EXPECT_EQ(rowsBesidesPlacedFiles(), completeRows);
            expectCatalogueAndDiskAgree(true);
        }
        // Spread over the whole operation, not only its start: ten kills or more in all the shards together.
        EXPECT_GE(kills * shard.count, 10);
    }

    /// A host's configuration file may stand between the two versions, as one change of it is applied and another is
    /// not yet, but it is always one that the host can read, and what the store keeps of the host's entries stands
    /// between too. Every other file is as it was or as it is to be.
    void expectWhole(const Tree& files, const Tree& complete) const
    {
        for (const auto& [name, content] : files) {
            SCOPED_TRACE(name);
            if (name.ends_with(".xml")) {
                EXPECT_NO_THROW(CORVANE_KELTO::parseXml(content)) << content;
            } else if (name.ends_with(".cfg")) {
                EXPECT_TRUE(content.ends_with('\n') || content == "\xEF\xBB\xBF") << content;
            } else if (!name.ends_with('/') && !name.ends_with(".hostentries") && !name.ends_with(kMadeList)) {
                const auto before = m_disk.find(name);
                const auto after = complete.find(name);
                // A text file of the host's may still be the copy of the application's that a change starts from.
                const std::string application =
                    isHostConfiguration(name)
                        ? readFile(machine.hostPath(kBrontel, "configuration/" + platform::fileName(name)))
                        : "";
                EXPECT_TRUE((before != m_disk.end() && before->second == content) ||
                            (after != complete.end() && after->second == content) ||
                            (!application.empty() && content == application))
                    << content;
            }
        }
    }

    /// Each file that the catalogue names is there, and each that an extension placed is named in it. After a kill,
    /// what the killed process could not clear away is left out: its temporary files and its copy of the package.
    void expectCatalogueAndDiskAgree(bool afterKill = false) const
    {
        // The machine's root is a drive on Linux but a folder on a drive in a Windows sandbox.
        const std::string root = platform::foldCase(platform::joinPath(machine.path(), ""));
        const auto nameOnDisk = [&root](std::string path) {
            if (platform::foldCase(path).starts_with(root))
                path.erase(0, root.size());
            std::replace(path.begin(), path.end(), '\\', '/');
            return path;
        };
        // A plug-in's folder is placed, and recorded, as a whole.
        std::set<std::string> catalogued, wholeFolders;
        for (const std::string& row : sql("SELECT FilePath || '|' || (FileSrc LIKE '%/' AND IsFolder) FROM Tb_FilePath "
                                          "UNION ALL SELECT FilePath || '|0' FROM Tb_ExtBasicInfo")) {
            const std::string path = row.substr(0, row.size() - 2);
            EXPECT_TRUE(exists(path)) << path;
            catalogued.insert(platform::foldCase(nameOnDisk(path)));
            if (row.ends_with("|1"))
                wholeFolders.insert(platform::foldCase(nameOnDisk(path)) + '/');
        }
        const auto isCatalogued = [&](const std::string& name) {
            const std::string folded = platform::foldCase(name);
            return catalogued.contains(folded) || std::any_of(wholeFolders.begin(), wholeFolders.end(),
                                                              [&](auto& folder) { return folded.starts_with(folder); });
        };
        EXPECT_THAT(sql("SELECT FileID FROM Tb_FilePath WHERE FileID NOT IN (SELECT FileID FROM Tb_ExtFileMap) "
                        "UNION ALL SELECT FileID FROM Tb_ExtFileMap WHERE FileID NOT IN (SELECT FileID FROM "
                        "Tb_FilePath) OR ExtID NOT IN (SELECT ExtID FROM Tb_ExtBasicInfo)"),
                    IsEmpty());
        // Each record of what an install placed is of an extension that the catalogue has.
        const Texts extensions = sql("SELECT ExtID || '.placed' || char(10) || ExtName FROM Tb_ExtBasicInfo");
        for (const auto& [name, content] : readTree(records())) {
            const size_t start = content.find("\nextension\t");
            const std::string extension = start == std::string::npos
                                              ? ""
                                              : content.substr(start + 11, content.find('\n', start + 11) - start - 11);
            EXPECT_TRUE(std::find(extensions.begin(), extensions.end(), name + '\n' + extension) != extensions.end())
                << "the record " << name << " of " << extension << " is left";
        }

        for (const auto& [name, content] : changes()) {
            const bool isLeftover = name.find("/Temp/") != std::string::npos ||
                                    name.find("/Private/") != std::string::npos ||
                                    name.find("/~kelto") != std::string::npos || name.ends_with(".journal");
            // What an install replaced is kept in the store, where no record names it, and then given back.
            const bool isKept = name.find("/Replaced/") != std::string::npos ||
                                (name == kHost + "notes.txt" && content == kHostsNotes) ||
                                name.ends_with(".hostentries") || name.ends_with(kMadeList);
            if (content != "<gone>" && !name.ends_with('/') && !isHostConfiguration(name) &&
                !name.ends_with("/*.qbk") && !isKept && !(afterKill && isLeftover)) {
                EXPECT_TRUE(isCatalogued(name)) << name;
            }
        }
    }

    /// The store has a copy of each of the extensions, and the host's files hold each one's changes once.
    void expectHostFilesHoldOnly(const Texts& extensions, const Texts& others) const
    {
        for (const auto& [name, content] : changes()) {
            if (name.ends_with("/*.qbk")) {
                EXPECT_EQ(content, std::to_string(extensions.size())) << name;
            }
            if (!isHostConfiguration(name))
                continue;
            for (const auto& [names, count] : {std::pair{&extensions, 1}, {&others, 0}}) {
                for (const std::string& extension : *names) {
                    const std::string entry = name.ends_with(".xml")   ? '"' + extension + "1\""
                                              : name.ends_with(".txt") ? '\n' + extension + "\tBINARY\r\n"
                                                                       : extension + ".html\n";
                    if (!name.ends_with("Extensions.txt")) {
                        EXPECT_EQ(occurrences('\n' + content, entry), count) << name << '\n' << content;
                    }
                    // The host's own entries are there while the extension is not.
                    if (name.ends_with("FTPExtensionMap.txt")) {
                        EXPECT_EQ(occurrences(content, "# " + extension + '\n' + extension + "\tASCII\n"), 1 - count)
                            << name << '\n'
                            << content;
                    }
                }
                if (name.ends_with("Menus.xml")) {
                    EXPECT_EQ(occurrences(content, "<menuitem id=\"File_Save\" name=\"Save\""), 1) << content;
                }
                if (name.ends_with("Extensions.txt")) {
                    EXPECT_EQ(occurrences(content, "HTM,HTML:HTML Documents\n"), 1) << content;
                }
            }
        }
    }

    /// The files of the host that configuration changes edit, the user's copies among them.
    Tree hostConfiguration() const
    {
        Tree files = disk();
        std::erase_if(files, [](const auto& entry) {
            return entry.first.find("/Brontel 2020/") == std::string::npos || !isHostConfiguration(entry.first);
        });
        return files;
    }

    static bool isHostConfiguration(const std::string& name)
    {
        return name.ends_with(".xml") || name.ends_with(".cfg") || name.ends_with("FTPExtensionMap.txt") ||
               name.ends_with("Extensions.txt");
    }

    static size_t occurrences(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    bool separateVolumes = false;

    /// Which of the points at which a run can fail or be killed this test process tries: each count-th from index on.
    /// The points are independent, as the machine is rewound after each, so the shards run side by side.
    struct Shard {
        int index = 0;
        int count = 1;
    } shard;

private:
    /// A killed process cannot clear away its temporary files and its journal, nor record the folders and the package
    /// copy it made.
    Tree placedFiles() const
    {
        Tree files = disk();
        std::erase_if(files, [](const auto& entry) {
            const std::string& name = entry.first;
            // The list of what was made for the hosts still names a folder that a killed run's temporary file keeps.
            return name.ends_with('/') || name.ends_with(".qbk") || name.find("/Temp/") != std::string::npos ||
                   name.find("/Private/") != std::string::npos || name.find("/~kelto") != std::string::npos ||
                   name.ends_with(kMadeList) || name.ends_with(".journal");
        });
        return files;
    }

    static void removeWithEmptyParents(const std::string& path)
    {
        platform::removeTree(path);
        if (const std::string parent = platform::parentPath(path); platform::fileSystem().list(parent).empty())
            removeWithEmptyParents(parent);
    }

    Tree m_disk;
    Texts m_rows;
    std::string m_catalogue;
    Tree m_records;
    std::string records() const { return machine.userData("Corvane/Addonry ZQ/Installed"); }
};

/// The tests that try every point of an operation, split into shards that ctest runs side by side, one process each.
template <int kShards>
class Sharded : public Faults, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        shard = {GetParam(), kShards};
        Faults::SetUp();
    }
};

/// Every file call of an operation fails in turn.
class EachCall : public Sharded<16> {};
INSTANTIATE_TEST_SUITE_P(Faults, EachCall, testing::Range(0, 16));

/// A worker is killed at points spread over its operation.
class Killed : public Sharded<8> {};
INSTANTIATE_TEST_SUITE_P(Faults, Killed, testing::Range(0, 8));

/// A worker is killed at random file calls of its operation, and now and then the start after it as well; the next
/// start leaves the machine as it was before the operation or as the operation leaves it. KELTO_SETTLE_SEED gives
/// another seed, and KELTO_SETTLE_KILLS the number of kills of each shard and operation; a failure names its seed.
class Settled : public Sharded<8> {
protected:
    struct Side {
        Tree outside;
        Texts rows;
        bool operator==(const Side&) const = default;
    };

    Side side() const { return {outsideTheLibrary(disk()), timelessRows()}; }

#ifdef __linux__
    /// The worker is held to the mode bits, and its elevated server, started with every right, says that it was used.
    void takeTheElevatedRouteWithFullRights()
    {
        const std::string elevate = machine.path("elevate");
        writeFile(elevate,
                  "#!/bin/sh\necho used >>'" + platform::nativePath(elevatedMark()) + "'\nexec env -i \"$@\"\n");
        std::filesystem::permissions(platform::nativePath(elevate), std::filesystem::perms(0755));
        setEnvironment("KELTO_ELEVATE", platform::nativePath(elevate));
        setEnvironment("KELTO_TEST_WITHOUT_OVERRIDE", "1");
        throughElevation = true;
    }
#endif

    /// How killAnywhere() kills: at random calls of the worker through the library's file layer; or, with the killer
    /// preloaded, at every call of the worker (all its threads counted together, the catalogue's and the journal's
    /// calls among them), at random instants of the worker, or at every call or random instants of the elevated
    /// server.
    enum class Killing { AtRandomCalls, AtEveryCall, AtRandomInstants, ServerAtEveryCall, ServerAtRandomInstants };
    Killing killing = Killing::AtRandomCalls;

    /// The killer, or empty where it is not built (Windows, the sanitizers).
    static std::string killer()
    {
        const std::string path = platform::besideOwnModule("KeltoTestKiller.dll");
        return exists(path) ? platform::nativePath(path) : "";
    }

    /// The kill of the worker or of the server with the `kill`-th point of this shard; false once there is none.
    /// KELTO_KILL_STRIDE thins out the calls (every stride-th of each shard's share), 1 for all of them.
    bool aimKill(unsigned kill, int calls, std::mt19937& random, int& at, std::string& label)
    {
        const unsigned stride = fromEnvironment("KELTO_KILL_STRIDE", 1);
        const int every = static_cast<int>(fromEnvironment("KELTO_KILL_FROM", 1)) + shard.index +
                          static_cast<int>(kill * stride) * shard.count;
        const auto set = [](const char* name, const std::string& value) { setEnvironment(name, value); };
        at = 0;
        switch (killing) {
        case Killing::AtRandomCalls:
            // A share of the calls, so that a seed kills about where it did, as the count of calls varies a little.
            at = 1 + static_cast<int>(random() % 10000u * static_cast<unsigned>(calls) / 10000u);
            label = "at file call " + std::to_string(at) + " of " + std::to_string(calls);
            return true;
        case Killing::AtEveryCall:
            set("KELTO_KILL_AT", std::to_string(every));
            label = "at changing call " + std::to_string(every) + " of " + std::to_string(calls);
            return every <= calls;
        case Killing::AtRandomInstants: {
            const unsigned after = static_cast<unsigned>(random() % 10000u * m_operationTime / 10000u);
            set("KELTO_KILL_AFTER_US", std::to_string(after));
            label = "after " + std::to_string(after) + " us of " + std::to_string(m_operationTime);
            return true;
        }
        case Killing::ServerAtRandomInstants: {
            const unsigned after = static_cast<unsigned>(random() % 10000u * m_operationTime / 10000u);
            set("KELTO_SERVER_KILL_AFTER_US", std::to_string(after));
            label = "the server after " + std::to_string(after) + " us";
            return true;
        }
        case Killing::ServerAtEveryCall:
            set("KELTO_SERVER_KILL_AT", std::to_string(every));
            label = "the server at its changing call " + std::to_string(every);
            // Until a run in which the server did not come so far.
            return kill == 0 || m_serverWasKilled;
        }
        return false;
    }

    static void clearKills()
    {
        for (const char* name :
             {"KELTO_KILL_AT", "KELTO_KILL_AFTER_US", "KELTO_SERVER_KILL_AT", "KELTO_SERVER_KILL_AFTER_US"})
            setEnvironment(name, "");
    }

    /// Made by the killer as it kills the elevated server, which then is killed no more.
    std::string serverKillMark() const
    {
        return machine.libraryData("server killed");
    }

    /// `operation` is the worker's arguments but the last, the file call at which it is killed. `first` is the machine
    /// before the first install of the extension that a removal then takes away.
    void killAnywhere(const Texts& operation, const Tree& first)
    {
        const unsigned seed = fromEnvironment("KELTO_SETTLE_SEED", 20261230);
        const unsigned kills = killing == Killing::AtEveryCall || killing == Killing::ServerAtEveryCall
                                   ? std::numeric_limits<unsigned>::max()
                                   : fromEnvironment("KELTO_SETTLE_KILLS", throughElevation ? 3 : 5);
        const bool isPreloaded = killing != Killing::AtRandomCalls;
        ASSERT_TRUE(!isPreloaded || !killer().empty());
        setEnvironment("LD_PRELOAD", isPreloaded ? killer() : "");
        setEnvironment("KELTO_KILL_MARK", "");
        clearKills();
        const auto work = [&](const Texts& arguments) {
            closeHostsFolder();
            return workerOutput(arguments);
        };
        mark();
        const Side before = side();
        const auto began = std::chrono::steady_clock::now();
        const std::string complete = work(withLast(operation, "0"));
        m_operationTime = static_cast<unsigned>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count());
        ASSERT_TRUE(complete.starts_with("done")) << complete;
        ASSERT_EQ(complete.find("killer") != std::string::npos, isPreloaded) << complete;
        if (throughElevation) {
            ASSERT_TRUE(exists(elevatedMark())) << "the worker did not take the elevated route";
        }
        const int calls = std::stoi(complete.substr(complete.find("calls ") + 6));
        KeltoTerminate();
        ASSERT_EQ(start(), KELTO_OK);
        const Side after = side();
        ASSERT_NE(after, before);
        std::mt19937 random(seed + static_cast<unsigned>(shard.index) * 1000003u);
        int at = 0;
        std::string label;
        for (unsigned kill = 0; kill < kills && !HasFailure(); ++kill) {
            m_serverWasKilled = exists(serverKillMark());
            rewind();
            giveTheHomeToItsOwner();
            platform::removeTree(serverKillMark());
            if (!aimKill(kill, calls, random, at, label)) {
                clearKills();
                break;
            }
            ++m_kills;
            const int startAt = random() % 3 == 0 ? 1 + static_cast<int>(random() % 80) : 0;
            SCOPED_TRACE("KELTO_SETTLE_SEED=" + std::to_string(seed) + " shard " + std::to_string(shard.index) +
                         ", kill " + std::to_string(kill) + ": " + label +
                         (startAt ? ", and its start at " + std::to_string(startAt) : ""));
            const bool killsServer =
                killing == Killing::ServerAtEveryCall || killing == Killing::ServerAtRandomInstants;
            if (work(withLast(operation, std::to_string(at))).starts_with("done") && !killsServer)
                ++m_missed;
            if (exists(serverKillMark()))
                ++m_serverKills;
            clearKills();
            if (startAt)
                work({"start", "-", std::to_string(startAt)});
            startAsTheHomesOwner(before, after);
            // A start that may not write in the host's folder leaves what needs raised rights, and the next operation
            // settles it before it begins; run again, it then completes.
            if (throughElevation && kill % 2 == 1) {
                KeltoTerminate();
                work({"start", "-", "0"});
                work(withLast(operation, "0"));
                expectAsBeforeOrAsAfter(after, after, side());
                expectNothingStaged();
            }
            KeltoTerminate();
            ASSERT_EQ(start(), KELTO_OK);
            const Side now = side();
            if (forAll) {
                expectEachUserAsBeforeOrAsAfter(before, after, now);
            } else {
                expectAsBeforeOrAsAfter(before, after, now);
            }
            expectNothingStaged();
            // For all users, whoever has it.
            if (forAll) {
                KeltoRemoveExtensionForAll("Tool", nullptr);
                EXPECT_THAT(sql("SELECT ExtID FROM Tb_ExtBasicInfo WHERE ExtName='Tool'"), IsEmpty());
            } else if (const int handle = handleOf("Tool")) {
                ASSERT_EQ(remove(handle), KELTO_OK);
            }
            EXPECT_EQ(differences(first, withoutEmptyTrustList(first, outsideTheLibrary(disk()))), "");
        }
        setEnvironment("LD_PRELOAD", "");
        RecordProperty("kills", static_cast<int>(m_kills));
        std::printf("kills so far: %u, of which the worker outlived %u; of the server: %u\n", m_kills, m_missed,
                    m_serverKills);
    }

    unsigned m_operationTime = 0;
    bool m_serverWasKilled = false;
    unsigned m_kills = 0;
    unsigned m_missed = 0;
    unsigned m_serverKills = 0;

    /// The rows of `rows` that `others` lacks.
    static std::string rowsBesides(const Texts& rows, const Texts& others)
    {
        std::string text;
        for (const std::string& row : rows) {
            if (std::find(others.begin(), others.end(), row) == others.end())
                text += row + '\n';
        }
        return text;
    }

#ifdef __linux__
    /// A worker loses the power at file calls of its operation: what it synced stays, what it did not is taken back,
    /// and the next start leaves the machine as it was before the operation or as the operation leaves it. Each
    /// shard tries every stride-th call from its own on (KELTO_POWER_LOSS_FROM on), the stride being
    /// KELTO_POWER_LOSS_STRIDE times the shards (1 tries every call). It is 6 by default, and 12 through the elevated
    /// route, whose server starts anew each time.
    void loseAnywhere(const Texts& operation, const Tree& first)
    {
        setEnvironment("KELTO_TEST_POWER_LOSS", "1");
        const int stride =
            static_cast<int>(fromEnvironment("KELTO_POWER_LOSS_STRIDE", throughElevation ? 12 : 6)) * shard.count;
        const std::filesystem::path root = std::getenv("KELTO_ROOT");
        const std::filesystem::path remains = root.string() + ".after-power-loss";
        const auto work = [&](const Texts& arguments) {
            closeHostsFolder();
            return workerOutput(arguments);
        };
        mark();
        const Side before = side();
        const std::string complete = work(withLast(operation, "0"));
        ASSERT_TRUE(complete.starts_with("done")) << complete;
        if (throughElevation) {
            ASSERT_TRUE(exists(elevatedMark())) << "the worker did not take the elevated route";
        }
        const int calls = std::stoi(complete.substr(complete.find("calls ") + 6));
        KeltoTerminate();
        ASSERT_EQ(start(), KELTO_OK);
        const Side after = side();
        ASSERT_NE(after, before);
        for (int at = static_cast<int>(fromEnvironment("KELTO_POWER_LOSS_FROM", 1)) + shard.index;
             at <= calls && !HasFailure(); at += stride) {
            rewind();
            SCOPED_TRACE("power lost at file call " + std::to_string(at) + " of " + std::to_string(calls));
            int aimed = at;
            std::string output = work(withLast(operation, std::to_string(aimed)));
            // The threads' timing moves the count of calls a little, so a run can end before the aimed call: it is to
            // leave the machine wholly after, and the power loss goes to the last call that it counted, in a run again.
            for (int again = 0; again < 5 && !std::filesystem::exists(remains) && output.starts_with("done"); ++again) {
                const int counted = std::stoi(output.substr(output.find("calls ") + 6));
                ASSERT_LT(counted, aimed) << output;
                KeltoTerminate();
                ASSERT_EQ(start(), KELTO_OK);
                expectAsBeforeOrAsAfter(after, after, side());
                rewind();
                aimed = counted;
                output = work(withLast(operation, std::to_string(aimed)));
            }
            SCOPED_TRACE(aimed == at ? std::string()
                                     : "and again at call " + std::to_string(aimed) + ", the last that a run counted");
            KeltoTerminate();
            ASSERT_TRUE(std::filesystem::exists(remains)) << output;
            takeWhatRemains();
            ASSERT_EQ(start(), KELTO_OK);
            expectSettledAfterPowerLoss(before, after, first);
        }
        setEnvironment("KELTO_TEST_POWER_LOSS", "");
    }

    /// A worker loses the power at a few file calls of its operation, and the start that settles what that left loses
    /// it again, at every stride-th of the start's own file calls (KELTO_POWER_LOSS_STRIDE times the shards, 12 by
    /// default): the start after that still leaves the machine as it was before the operation or as the operation
    /// leaves it.
    void loseInTheStart(const Texts& operation, const Tree& first)
    {
        setEnvironment("KELTO_TEST_POWER_LOSS", "1");
        const int stride = static_cast<int>(fromEnvironment("KELTO_POWER_LOSS_STRIDE", 12)) * shard.count;
        const std::string root = std::getenv("KELTO_ROOT");
        const std::string remains = root + ".after-power-loss";
        const std::string lost = root + ".lost";
        const auto work = [&](const Texts& arguments) {
            closeHostsFolder();
            return workerOutput(arguments);
        };
        const auto copyTree = [](const std::string& from, const std::string& to) {
            // As it stands, times and modes included, which the hosts and the library tell changed files by.
            ASSERT_EQ(std::system(("cp -a '" + from + "' '" + to + "'").c_str()), 0) << from;
        };
        mark();
        const Side before = side();
        const std::string complete = work(withLast(operation, "0"));
        ASSERT_TRUE(complete.starts_with("done")) << complete;
        const int calls = std::stoi(complete.substr(complete.find("calls ") + 6));
        KeltoTerminate();
        ASSERT_EQ(start(), KELTO_OK);
        const Side after = side();
        ASSERT_NE(after, before);
        // Early, with little to take back; late, with much; and after the commit, with the rest to carry out.
        for (const int percent : {30, 70, 97}) {
            const int at = std::max(1, calls * percent / 100);
            SCOPED_TRACE("power lost at file call " + std::to_string(at) + " of " + std::to_string(calls));
            rewind();
            const std::string output = work(withLast(operation, std::to_string(at)));
            KeltoTerminate();
            if (!std::filesystem::exists(remains))
                continue; // the threads' timing ended the run before that call
            copyTree(remains, lost);
            takeWhatRemains();
            const std::string counted = work({"start", "-", "0"});
            ASSERT_TRUE(counted.starts_with("done")) << counted;
            const int startCalls = std::stoi(counted.substr(counted.find("calls ") + 6));
            for (int startAt = 1 + shard.index; startAt <= startCalls && !HasFailure(); startAt += stride) {
                SCOPED_TRACE("and in the start at file call " + std::to_string(startAt) + " of " +
                             std::to_string(startCalls));
                KeltoTerminate();
                copyTree(lost, remains);
                takeWhatRemains();
                work({"start", "-", std::to_string(startAt)});
                if (std::filesystem::exists(remains))
                    takeWhatRemains();
                ASSERT_EQ(start(), KELTO_OK);
                expectSettledAfterPowerLoss(before, after, first);
            }
            std::filesystem::remove_all(lost);
        }
        setEnvironment("KELTO_TEST_POWER_LOSS", "");
    }

    /// Puts what a power loss left in place of the machine.
    void takeWhatRemains()
    {
        const std::filesystem::path root = std::getenv("KELTO_ROOT");
        const std::filesystem::path remains = root.string() + ".after-power-loss";
        // The elevated server that lost its caller may still be taking its pipe away, in the folder that the
        // power loss gives back: what it leaves there meanwhile goes again.
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
        for (const auto& entry : std::filesystem::directory_iterator(remains)) {
            const std::filesystem::path target = root / entry.path().filename();
            std::error_code failed;
            for (int attempt = 0; attempt < 100; ++attempt) {
                std::filesystem::rename(entry.path(), target, failed);
                if (!failed)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::error_code ignored;
                std::filesystem::remove_all(target, ignored);
            }
            ASSERT_FALSE(failed) << target << ": " << failed.message();
        }
        std::filesystem::remove(remains);
    }

    /// After the start that followed a power loss: as before or as after, nothing staged, and once the extension is
    /// removed, the machine as it was at first.
    void expectSettledAfterPowerLoss(const Side& before, const Side& after, const Tree& first)
    {
        expectAsBeforeOrAsAfter(before, after, side());
        // A power loss between the making of a journal and its first record can keep its name without its data:
        // no step acted, and a start leaves such a journal where it is.
        const std::filesystem::path journals = platform::nativePath(machine.userData("Corvane/Addonry ZQ/Journal"));
        for (const auto& entry : std::filesystem::directory_iterator(journals)) {
            if (entry.is_regular_file() && entry.file_size() == 0)
                std::filesystem::remove(entry.path());
        }
        expectNothingStaged();
        if (const int handle = handleOf("Tool")) {
            ASSERT_EQ(remove(handle), KELTO_OK);
        }
        EXPECT_EQ(differences(first, withoutEmptyTrustList(first, outsideTheLibrary(disk()))), "");
    }
#endif

    static void expectAsBeforeOrAsAfter(const Side& before, const Side& after, const Side& now)
    {
        EXPECT_TRUE(now == before || now == after)
            << "from before:\n"
            << differences(before.outside, now.outside) << "from after:\n"
            << differences(after.outside, now.outside)
            << (now.rows == before.rows  ? "rows as before\n"
                : now.rows == after.rows ? "rows as after\n"
                                         : "rows of neither:\n" + rowsBesides(now.rows, after.rows));
    }

    /// What lies in the user's home; for no user, what lies outside every home.
    static Tree share(const Tree& tree, const std::string& user)
    {
        Tree part;
        for (const auto& [name, content] : tree) {
            if (user.empty() ? !name.starts_with("Users/") : name.starts_with("Users/" + user + '/'))
                part[name] = content;
        }
        return part;
    }

    /// Where it is set, the uid that owns bob's home, who settles his share of a killed operation for all users at
    /// his own start, before the administrator's start settles the rest.
    unsigned homeOwner = 0;

    void giveTheHomeToItsOwner() const
    {
#ifdef __linux__
        if (!homeOwner)
            return;
        // What the administrator's operations made in the library's folder there stays theirs; the folders that
        // bob's own start makes, and his log, are his.
        const std::filesystem::path home = platform::nativePath(machine.path("Users/bob"));
        const std::filesystem::path library = home / "AppData/Roaming/Corvane/Addonry ZQ";
        ::lchown(home.c_str(), homeOwner, homeOwner);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
            const std::string inLibrary = entry.path().lexically_relative(library).string();
            const bool isAdministrators = !inLibrary.starts_with("..") && inLibrary != "." &&
                                          !inLibrary.starts_with("Log") &&
                                          (inLibrary.find('/') != std::string::npos || !entry.is_directory());
            if (!isAdministrators)
                ::lchown(entry.path().c_str(), homeOwner, homeOwner);
        }
#endif
    }

    /// Bob's start, as his own uid, leaves his home as before or as after, byte for byte, whatever the
    /// administrator's journal says.
    void startAsTheHomesOwner(const Side& before, const Side& after)
    {
        if (!homeOwner)
            return;
        KeltoTerminate();
        setEnvironment("KELTO_USER", "bob");
        setEnvironment("KELTO_TEST_AS_USER", std::to_string(homeOwner));
        const std::string output = workerOutput({"start", "-", "0"});
        setEnvironment("KELTO_TEST_AS_USER", "");
        setEnvironment("KELTO_USER", "ann");
        EXPECT_TRUE(output.starts_with("done")) << output;
        const Tree bobs = share(outsideTheLibrary(disk()), "bob");
        EXPECT_TRUE(bobs == share(before.outside, "bob") || bobs == share(after.outside, "bob"))
            << "bob's home after his own start, from before:\n"
            << differences(share(before.outside, "bob"), bobs) << "from after:\n"
            << differences(share(after.outside, "bob"), bobs);
    }

    /// An operation for all users is one for each user in turn, and each user's share is whole: every user's folder
    /// is as before or as after, and the catalogue has the extension for that user as it has it then.
    void expectEachUserAsBeforeOrAsAfter(const Side& before, const Side& after, const Side& now) const
    {
        const bool isInstall = after.rows.size() > before.rows.size();
        for (const std::string user : {"", "ann", "bob"}) {
            SCOPED_TRACE("user " + user);
            const Tree mine = share(now.outside, user);
            const bool isBefore = mine == share(before.outside, user);
            const bool isAfter = mine == share(after.outside, user);
            EXPECT_TRUE(isBefore || isAfter) << "from before:\n"
                                             << differences(share(before.outside, user), mine) << "from after:\n"
                                             << differences(share(after.outside, user), mine);
            if (user.empty() || isBefore == isAfter)
                continue;
            const Texts recorded =
                sql("SELECT s.ExtID FROM Tb_ExtStatus s JOIN Tb_ExtBasicInfo b ON b.ExtID=s.ExtID JOIN "
                    "Tb_UserInfo u ON s.UserID=u.UserID WHERE b.ExtName='Tool' AND u.UserName='" +
                    user + "'");
            // After an install the user has the extension; after a removal the user has it no longer.
            EXPECT_EQ(recorded.empty(), isAfter != isInstall) << "catalogue for " << user;
        }
    }

    /// Whether the extension is everybody's, and a removal is for all users.
    bool forAll = false;
    /// Whether the worker's operations may not write in the host's folder, and take the elevated route; the test's own
    /// starts may, as an administrator's do.
    bool throughElevation = false;

    /// Where the elevated route is taken: the folder of the host and what stands in it, as the worker's own rights meet
    /// them. What the elevated route makes there later is open to the worker again, as it is root's.
    /// What the elevated route writes as it starts, in the library's folder, where it counts as no change.
    std::string elevatedMark() const
    {
        return machine.libraryData("elevated");
    }

    void closeHostsFolder() const
    {
#ifdef __linux__
        if (!throughElevation)
            return;
        const std::filesystem::path folder = platform::nativePath(machine.hostPath(kBrontel));
        std::filesystem::permissions(folder, std::filesystem::perms(0555));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            std::filesystem::permissions(entry.path(), std::filesystem::perms(entry.is_directory() ? 0555 : 0444));
#endif
    }

    /// A removal leaves the trust list that the library made for the host, empty, as it always does.
    static Tree withoutEmptyTrustList(const Tree& first, Tree tree)
    {
        std::erase_if(tree, [&](const auto& entry) {
            return entry.first.ends_with("/CorvaneAddonry.cfg") && entry.second == "\xEF\xBB\xBF" &&
                   !first.contains(entry.first);
        });
        return tree;
    }

    /// No staged file, no temporary one and no journal, anywhere.
    void expectNothingStaged() const
    {
        for (const auto& [name, content] : disk()) {
            const bool isStaged =
                name.find("/~kelto") != std::string::npos || name.ends_with(".journal") ||
                (name.find("/Addonry ZQ/Temp/") != std::string::npos && !name.ends_with("/Addonry ZQ/Temp/")) ||
                (name.find("/Addonry ZQ/Private/") != std::string::npos && !name.ends_with("/Addonry ZQ/Private/"));
            EXPECT_FALSE(isStaged) << name;
        }
    }
};
INSTANTIATE_TEST_SUITE_P(Faults, Settled, testing::Range(0, 8));

/// The same, with the killer preloaded: at every call that changes a file, of all the worker's threads counted
/// together, or of the elevated server; and at random instants. KELTO_KILL_STRIDE=1 kills at each call by hand; CI
/// takes a share. KELTO_KILL_FROM begins at a later call, to look again at a stretch of calls where a kill showed a
/// fault.
class Counted : public Settled {
protected:
    void SetUp() override
    {
        if (killer().empty())
            GTEST_SKIP() << "no killer to preload";
        Settled::SetUp();
        setEnvironment("KELTO_KILL_STRIDE", std::to_string(fromEnvironment("KELTO_KILL_STRIDE", 16)));
    }

    /// An install, an update, a disable, an enable and a removal, for the user.
    void killEachOperation()
    {
        installOthersFile();
        const Tree first = outsideTheLibrary(disk());
        const std::string package = writePackage(everything("1"));
        killAnywhere({"install", package}, first);
        // Each operation starts where the one before it completed.
        rewind();
        ASSERT_EQ(KeltoInstallExtension(package.c_str(), nullptr, nullptr), KELTO_OK);
        killAnywhere({"install", writePackage(everything("2"))}, first);
        rewind();
        killAnywhere({"disable", "Tool"}, first);
        rewind();
        ASSERT_EQ(disable(handleOf("Tool")), KELTO_OK);
        killAnywhere({"enable", "Tool"}, first);
        rewind();
        ASSERT_EQ(enable(handleOf("Tool")), KELTO_OK);
        killAnywhere({"remove", "Tool"}, first);
    }

    void killForAllUsers()
    {
        restartAs("bob");
        restartAs("ann");
        writeFile(machine.path("Users/bob/AppData/Roaming/Shared/own.txt"), "bob's own");
        giveTheHomeToItsOwner();
        const Tree first = outsideTheLibrary(disk());
        forAll = true;
        const std::string package = writePackage(everybodys("1"));
        killAnywhere({"installforall", package}, first);
        rewind();
        giveTheHomeToItsOwner();
        ASSERT_EQ(KeltoInstallExtensionForAll(package.c_str(), nullptr), KELTO_OK);
        killAnywhere({"removeforall", "Tool"}, first);
    }

    /// The worker may not write in the host's folder, and its server, started with full rights, has the killer too.
    /// Only root can hold a worker of its own to the mode bits and give the elevated route the rights that it lacks.
    bool takeTheElevatedRoute()
    {
#ifdef __linux__
        if (::geteuid() != 0)
            return false;
        const std::string elevate = machine.path("elevate");
        const std::string killed = platform::nativePath(serverKillMark());
        writeFile(elevate, "#!/bin/sh\necho used >>'" + platform::nativePath(elevatedMark()) +
                               "'\nat=$KELTO_SERVER_KILL_AT\nafter=$KELTO_SERVER_KILL_AFTER_US\n[ -e '" + killed +
                               "' ] && at= && after=\nexec env -i LD_PRELOAD=\"$LD_PRELOAD\" KELTO_KILL_ARMED=start "
                               "KELTO_KILL_AT=\"$at\" KELTO_KILL_AFTER_US=\"$after\" KELTO_KILL_MARK='" +
                               killed + "' \"$@\"\n");
        std::filesystem::permissions(platform::nativePath(elevate), std::filesystem::perms(0755));
        setEnvironment("KELTO_ELEVATE", platform::nativePath(elevate));
        setEnvironment("KELTO_TEST_WITHOUT_OVERRIDE", "1");
        throughElevation = true;
        return true;
#else
        return false;
#endif
    }
};
INSTANTIATE_TEST_SUITE_P(Faults, Counted, testing::Range(0, 8));

} // namespace

// Where files cannot be moved, they are copied: into place from the unpacked package, and aside for the way back.
TEST_P(EachCall, AnInstallSucceedsCompletelyOrChangesNothing)
{
    installOthersFile();
    for (const bool separate : {false, true}) {
        SCOPED_TRACE(separate ? "separate volumes" : "one volume");
        separateVolumes = separate;
        expectAllOrNothing(installing(everything("1")));
    }
}

TEST_P(EachCall, AnUpdateSucceedsCompletelyOrLeavesTheOlderVersion)
{
    installOthersFile();
    installed(everything("1"));
    for (const bool separate : {false, true}) {
        SCOPED_TRACE(separate ? "separate volumes" : "one volume");
        separateVolumes = separate;
        expectAllOrNothing(installing(everything("2")));
    }
}

TEST_P(EachCall, TheWayBackHoldsWhereNothingCanBeMovedAside)
{
    installed(htmlPackage("panel", "1", {{"js/old.js", "1"}}));
    separateVolumes = true;
    expectAllOrNothing(installing(htmlPackage("panel", "2", {{"new.js", "2"}})));
}

TEST_F(Faults, TheWayBackHoldsForFilesThatHadToBeCopiedAside)
{
    installed(everything("1"));
    const FaultyFileSystem::Hook storeIsFull = [](auto& call, const std::string& path) {
        if ((call == "copyFile" || call == "write") && path.find("KL Store") != std::string::npos)
            throw Poco::WriteFileException("full");
    };
    FaultyFileSystem faults(storeIsFull);
    faults.separateVolumes = true;
    expectRefused(everything("2"), KELTO_E_WRITE_FAILED);
}

TEST_P(EachCall, AnEnableSucceedsCompletelyOrChangesNothing)
{
    installOthersFile();
    const int handle = installed(everything("1"));
    ASSERT_EQ(disable(handle), KELTO_OK);
    expectAllOrNothing([&] { return enable(handle); });
}

TEST_P(EachCall, ADisableOrARemovalThatFailedCompletesWhenItIsRunAgain)
{
    installOthersFile();
    const int handle = installed(everything("1"));
    for (const Operation& operation :
         {Operation([&] { return disable(handle); }), Operation([&] { return remove(handle); })})
        failEachCall(operation, [&] { EXPECT_EQ(operation(), KELTO_OK); });
}

TEST_F(Faults, AnUpdateThatTheCatalogueRefusesLeavesTheOlderVersionWorking)
{
    const int handle = installed(everything("1"));
    sql("CREATE TRIGGER refuse BEFORE INSERT ON Tb_ExtL10nInfo BEGIN SELECT RAISE(ABORT, 'full'); END");
    expectRefused(everything("2"), KELTO_E_DB_RECORD_FAILED);
    EXPECT_THAT(returnData("msgdberrormsg"), testing::HasSubstr("full"));
    ASSERT_EQ(disable(handle), KELTO_OK);
    ASSERT_EQ(enable(handle), KELTO_OK);
    EXPECT_EQ(readFile(machine.hostPath(kBrontel, "Tool/lib/sub/both")), "1");
}

TEST_P(Killed, AKilledInstallCompletesWhenItIsRunAgain)
{
    installOthersFile();
    killAlongTheWay("install", writePackage(everything("1")));
}

TEST_P(Killed, AKilledUpdateCompletesWhenItIsRunAgain)
{
    installOthersFile();
    installed(everything("1"));
    killAlongTheWay("install", writePackage(everything("2")));
}

// Each version keeps what its changes found, so that a removal after an update that stopped anywhere takes out what
// either version changed, and the host has all its own entries again.
TEST_P(Killed, ARemovalAfterAKilledUpdateGivesTheHostItsOwnEntriesBack)
{
    const Tree pristine = hostConfiguration();
    installed(everything("1"));
    const std::string update = writePackage(everything("2", "Tool", true));
    mark();
    int kills = 0;
    for (int killedAt = 1 + 17 * shard.index;
         rewind(), !HasFailure() && !runWorker({"install", update, std::to_string(killedAt)});
         killedAt += 17 * shard.count) {
        SCOPED_TRACE(killedAt);
        ++kills;
        KeltoTerminate();
        ASSERT_EQ(start(), KELTO_OK);
        ASSERT_EQ(remove(handleOf("Tool")), KELTO_OK) << logText();
        EXPECT_EQ(hostConfiguration(), pristine);
    }
    EXPECT_GE(kills * shard.count, 10);
}

// Refused by the catalogue once all the newer version's changes are made. Failed at any file call, an update leaves
// all as it was (EachCall above), the kept entries included.
TEST_F(Faults, ARemovalAfterAFailedUpdateGivesTheHostItsOwnEntriesBack)
{
    const Tree pristine = hostConfiguration();
    installed(everything("1"));
    sql("CREATE TRIGGER refuse BEFORE INSERT ON Tb_ExtL10nInfo BEGIN SELECT RAISE(ABORT, 'full'); END");
    expectRefused(everything("2", "Tool", true), KELTO_E_DB_RECORD_FAILED);
    sql("DROP TRIGGER refuse");
    ASSERT_EQ(remove(handleOf("Tool")), KELTO_OK) << logText();
    EXPECT_EQ(hostConfiguration(), pristine);
}

TEST_P(Killed, AKilledRemovalCompletesWhenItIsRunAgain)
{
    installOthersFile();
    installed(everything("1"));
    killAlongTheWay("remove", "Tool");
}

TEST_P(Settled, AKilledInstallIsAsBeforeOrAsAfter)
{
    installOthersFile();
    const Tree first = outsideTheLibrary(disk());
    killAnywhere({"install", writePackage(everything("1"))}, first);
}

TEST_P(Settled, AKilledUpdateIsAsBeforeOrAsAfter)
{
    installOthersFile();
    const Tree first = outsideTheLibrary(disk());
    installed(everything("1"));
    killAnywhere({"install", writePackage(everything("2"))}, first);
}

#ifdef __linux__
TEST_P(Settled, APowerLossInAnInstallIsAsBeforeOrAsAfter)
{
    installOthersFile();
    const Tree first = outsideTheLibrary(disk());
    loseAnywhere({"install", writePackage(everything("1"))}, first);
}

// So many files that one sync of their whole file system puts them on the disk.
TEST_P(Settled, APowerLossInALargeInstallIsAsBeforeOrAsAfter)
{
    installOthersFile();
    const Tree first = outsideTheLibrary(disk());
    Tree many;
    for (size_t i = 0; i < platform::FileSystem::kManyToSync; ++i)
        many["lib/many/" + std::to_string(i)] = std::to_string(i);
    loseAnywhere({"install", writePackage(everything("1").files(many))}, first);
}

TEST_P(Settled, APowerLossInAnUpdateIsAsBeforeOrAsAfter)
{
    installOthersFile();
    const Tree first = outsideTheLibrary(disk());
    installed(everything("1"));
    loseAnywhere({"install", writePackage(everything("2"))}, first);
}

TEST_P(Settled, APowerLossInARemovalIsAsBeforeOrAsAfter)
{
    installOthersFile();
    const Tree first = outsideTheLibrary(disk());
    installed(everything("1"));
    loseAnywhere({"remove", "Tool"}, first);
}

// The start that settles what the power loss left loses the power too: what it took back and what it carried out are
// on the disk before it forgets them.
TEST_P(Settled, APowerLossInTheStartAfterOneInAnUpdateIsAsBeforeOrAsAfter)
{
    installOthersFile();
    const Tree first = outsideTheLibrary(disk());
    installed(everything("1"));
    loseInTheStart({"install", writePackage(everything("2"))}, first);
}
#endif

TEST_P(Settled, AKilledDisableOrEnableIsAsBeforeOrAsAfter)
{
    installOthersFile();
    const Tree first = outsideTheLibrary(disk());
    const int handle = installed(everything("1"));
    killAnywhere({"disable", "Tool"}, first);
    rewind();
    ASSERT_EQ(disable(handle), KELTO_OK);
    killAnywhere({"enable", "Tool"}, first);
}

TEST_P(Settled, AKilledRemovalIsAsBeforeOrAsAfter)
{
    installOthersFile();
    const Tree first = outsideTheLibrary(disk());
    installed(everything("1"));
    killAnywhere({"remove", "Tool"}, first);
}

// A file of the package that nothing else needs is moved into place, but where the host's file stands the move is
// refused: the host's file is set aside and the package's copied in its place. Killed then, the way back gives the
// host its own file again, and never takes that file for one that the install put where nothing stood.
TEST_F(Faults, AKillAfterAFileOfTheHostsWasReplacedLosesNothingOfTheHosts)
{
    const Tree before = outsideTheLibrary(disk());
    const std::string package = writePackage(
        forBrontel("Tool", "1", fileXml("notes.txt", "$installfolder") + fileXml("later.txt", "$userdatafolder/Later"))
            .files({{"notes.txt", "the package's"}, {"later.txt", "later"}}));
    mark();
    for (const char* pattern : {"rename *Brontel 2020\\notes.txt", "createFolder *Roaming\\Later"}) {
        SCOPED_TRACE(pattern);
        rewind();
        EXPECT_FALSE(runWorker({"killat", package, pattern})) << "not killed";
        KeltoTerminate();
        ASSERT_EQ(start(), KELTO_OK);
        EXPECT_EQ(readFile(machine.hostPath(kBrontel, "notes.txt")), kHostsNotes);
        EXPECT_EQ(differences(before, outsideTheLibrary(disk())), "");
        expectCatalogueAndDiskAgree(true);
    }
}

// No file call lies between the catalogue's commit and the journal's, so no worker is killed there: a journal that
// stayed after its commit is made to look like one.
TEST_F(Faults, AKillBetweenTheCommitOfTheCatalogueAndThatOfTheJournalIsCarriedToItsEnd)
{
    installOthersFile();
    const Tree before = outsideTheLibrary(disk());
    {
        const FaultyFileSystem heldElsewhere([](auto& call, const std::string& path) {
            if (call == std::string("removeFile") && path.ends_with(".journal"))
                throw Poco::FileException("sharing violation", path);
        });
        installed(everything("1"));
    }
    const Tree complete = outsideTheLibrary(disk());
    ASSERT_NE(complete, before);
    int commits = 0;
    const std::string journals = machine.path(kData + "Corvane/Addonry ZQ/Journal");
    for (const auto& [name, content] : readTree(journals)) {
        if (const size_t commit = content.find("commit\t\n"); commit != std::string::npos) {
            ++commits;
            writeFile(platform::joinPath(journals, name), content.substr(0, commit));
            sql("INSERT INTO Tb_ConfigParam(ParamName,ParamValue) VALUES('CommittedJournal " + name + "','1')");
        }
    }
    ASSERT_EQ(commits, 1);
    KeltoTerminate();
    ASSERT_EQ(start(), KELTO_OK);
    EXPECT_EQ(differences(complete, outsideTheLibrary(disk())), "");
    EXPECT_THAT(sql("SELECT ParamName FROM Tb_ConfigParam WHERE ParamName LIKE 'CommittedJournal %'"), IsEmpty());
    EXPECT_THAT(readTree(journals), IsEmpty());
    expectCatalogueAndDiskAgree();
}

// The removal answers before what it set aside is off the disk; a process that ends meanwhile leaves that to the
// journal, and the next start clears it away.
TEST_F(Faults, WhatARemovalLeftToClearUpWhenItsProcessWasKilledGoesAtTheNextStart)
{
    const Tree before = outsideTheLibrary(disk());
    Tree files;
    for (int i = 0; i < 3000; ++i)
        files["big/d" + std::to_string(i % 30) + "/f" + std::to_string(i)] = std::string(200, 'x');
    installed(forBrontel("Tool", "1", fileXml("big", "$userdatafolder/Big")).files(files));
    const std::string journals = machine.path(kData + "Corvane/Addonry ZQ/Journal");
    KeltoTerminate();

    EXPECT_FALSE(runWorker({"killedafter", "remove", "Tool"}));
    EXPECT_FALSE(readTree(journals).empty()) << "the kill came after the clearing up";
    ASSERT_EQ(start(), KELTO_OK);
    EXPECT_EQ(differences(before, outsideTheLibrary(disk())), "");
    EXPECT_THAT(readTree(journals), IsEmpty());
    EXPECT_THAT(readTree(machine.libraryData("Temp")), IsEmpty());
    EXPECT_EQ(handleOf("Tool"), 0);
    expectCatalogueAndDiskAgree();
}

TEST_P(Settled, AKilledInstallOrRemovalForAllUsersIsAsBeforeOrAsAfter)
{
    restartAs("bob");
    restartAs("ann");
    writeFile(machine.path("Users/bob/AppData/Roaming/Shared/own.txt"), "bob's own");
    const Tree first = outsideTheLibrary(disk());
    forAll = true;
    const std::string package = writePackage(everybodys("1"));
    killAnywhere({"installforall", package}, first);
    rewind();
    ASSERT_EQ(KeltoInstallExtensionForAll(package.c_str(), nullptr), KELTO_OK);
    killAnywhere({"removeforall", "Tool"}, first);
}

#ifdef __linux__
// Only root can hold a worker of its own to the mode bits, and give the elevated route the rights that it lacks.
TEST_P(Settled, AKilledOperationThroughTheElevatedRouteIsAsBeforeOrAsAfter)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    takeTheElevatedRouteWithFullRights();
    installOthersFile();
    const Tree first = outsideTheLibrary(disk());
    const std::string package = writePackage(everything("1"));
    killAnywhere({"install", package}, first);
    // Each operation starts where the one before it completed.
    rewind();
    ASSERT_EQ(KeltoInstallExtension(package.c_str(), nullptr, nullptr), KELTO_OK);
    killAnywhere({"install", writePackage(everything("2"))}, first);
    rewind();
    killAnywhere({"disable", "Tool"}, first);
    rewind();
    ASSERT_EQ(disable(handleOf("Tool")), KELTO_OK);
    killAnywhere({"enable", "Tool"}, first);
    rewind();
    ASSERT_EQ(enable(handleOf("Tool")), KELTO_OK);
    killAnywhere({"remove", "Tool"}, first);
}
#endif

TEST_P(Counted, AnOperationKilledAtAnyOfItsCallsIsAsBeforeOrAsAfter)
{
    killing = Killing::AtEveryCall;
    killEachOperation();
}

TEST_P(Counted, AnOperationForAllUsersKilledAtAnyOfItsCallsIsAsBeforeOrAsAfter)
{
    killing = Killing::AtEveryCall;
    killForAllUsers();
}

#ifdef __linux__
// Only root can give a home to another uid, and start a worker as that uid.
TEST_P(Counted, AUsersOwnStartSettlesHisHomeAfterAKilledOperationForAllUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    if (const std::string closed = folderClosedToOthers(platform::nativePath(machine.path())); !closed.empty())
        GTEST_SKIP() << "another user cannot pass " << closed;
    killing = Killing::AtEveryCall;
    homeOwner = 54323;
    killForAllUsers();
}
#endif

TEST_P(Counted, AnOperationKilledAtARandomInstantIsAsBeforeOrAsAfter)
{
    killing = Killing::AtRandomInstants;
    killEachOperation();
}

TEST_P(Counted, AnOperationForAllUsersKilledAtARandomInstantIsAsBeforeOrAsAfter)
{
    killing = Killing::AtRandomInstants;
    killForAllUsers();
}

TEST_P(Counted, AnOperationThroughTheElevatedRouteKilledAtAnyOfItsCallsIsAsBeforeOrAsAfter)
{
    if (!takeTheElevatedRoute())
        GTEST_SKIP() << "needs root";
    killing = Killing::AtEveryCall;
    killEachOperation();
}

TEST_P(Counted, AnOperationWhoseElevatedServerIsKilledAtAnyOfItsCallsIsAsBeforeOrAsAfter)
{
    if (!takeTheElevatedRoute())
        GTEST_SKIP() << "needs root";
    killing = Killing::ServerAtEveryCall;
    killEachOperation();
}

TEST_P(Counted, AnOperationWhoseElevatedServerIsKilledAtARandomInstantIsAsBeforeOrAsAfter)
{
    if (!takeTheElevatedRoute())
        GTEST_SKIP() << "needs root";
    killing = Killing::ServerAtRandomInstants;
    killEachOperation();
}

#ifdef __linux__
// The elevated server syncs what it did before it answers: the worker's power loss takes back only its own calls.
TEST_P(Settled, APowerLossThroughTheElevatedRouteIsAsBeforeOrAsAfter)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    takeTheElevatedRouteWithFullRights();
    installOthersFile();
    const Tree first = outsideTheLibrary(disk());
    const std::string package = writePackage(everything("1"));
    loseAnywhere({"install", package}, first);
    rewind();
    ASSERT_EQ(KeltoInstallExtension(package.c_str(), nullptr, nullptr), KELTO_OK);
    loseAnywhere({"install", writePackage(everything("2"))}, first);
    rewind();
    loseAnywhere({"remove", "Tool"}, first);
}
#endif

TEST_F(Faults, SeveralProcessesAtOnceLeaveCatalogueAndDiskAgreeing)
{
    const Texts names{"A", "B", "C", "D"};
    std::vector<std::future<std::string>> workers;
    for (const std::string& name : names)
        workers.push_back(
            std::async(std::launch::async, workerOutput, Texts{"churn", writePackage(everything("1", name)), name}));
    for (auto& worker : workers)
        EXPECT_THAT(worker.get(), testing::StartsWith("done"));

    expectCatalogueAndDiskAgree();
    expectHostFilesHoldOnly(names, {});
    for (const std::string& name : names) {
        EXPECT_THAT(installedFiles(handleOf(name)), testing::SizeIs(5));
        ASSERT_EQ(remove(handleOf(name)), KELTO_OK);
    }
    expectCatalogueAndDiskAgree();
    expectHostFilesHoldOnly({}, names);
    EXPECT_THAT(sql("SELECT FilePath FROM Tb_FilePath"), IsEmpty());
    for (const auto& [name, content] : changes()) // the host's file that each package replaced is back
        EXPECT_TRUE(isHostConfiguration(name)) << name << '\n' << content;
}

// Many random lives of a few extensions, for one user and for all, among the hosts' own files and entries, plug-ins
// and each other's files: after the last removal the machine outside the library's own folders is as it began.
//
// Each shard walks its own lives, so that ctest runs them side by side. KELTO_RANDOM_LIVES_SEED gives another seed,
// and KELTO_RANDOM_LIVES the number of lives of each shard; a failure names the seed of its life, which replays it
// with KELTO_RANDOM_LIVES=1.
#include "Extension/LifeTest.h"

#include <cstdlib>
#include <random>
#include <sstream>

using namespace kelto_test;

namespace {

constexpr int kShards = 20;
constexpr int kLivesOfAShard = 25;
constexpr unsigned kSeed = 20261230;

// An unset or empty variable gives the fallback. Text that does not begin with a number gives 0,
// which as a number of lives means none.
unsigned fromEnvironment(const char* name, unsigned fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

const std::string kUsers[] = {"ann", "bob"};
const std::string kFolvaneOnly = R"(<products><product name="Folvane"/></products>)";

std::string changeBlock(const std::string& content)
{
    return "<configuration-changes>" + content + "</configuration-changes>";
}

std::string menuItem(const std::string& id)
{
    return "<menu-insert appendTo='Menu_File'><menuitem id='" + id + "'/></menu-insert>";
}

// The name must be the one in the descriptor, since step() and removeAll() look the installed
// extension up by it. `version` is called with 1 to 3, and `forAll` says whether an install for
// all users may be tried.
struct Kind {
    std::string name;
    bool forAll;
    PackageBuilder (*version)(int number);
};

// Every version places a file where the others place theirs, and most of them meet something of the host's.
const Kind kKinds[] = {
    {"Alpha", false,
     [](int v) {
         // common.dll meets the host's file of that name, and same.txt meets those of Beta, Gamma
         // and bob. The third file is named after the version, so an update from 1 to 2 has to
         // take v1.txt away.
         const std::string body = fileXml("common.dll", "$installfolder") +
                                  fileXml("same.txt", "$userdatafolder/Shared") +
                                  fileXml("v" + std::to_string(v) + ".txt", "$userdatafolder/Alpha");
         return forBrontel("Alpha", std::to_string(v), body)
             .files({{"common.dll", "Alpha " + std::to_string(v)},
                     {"same.txt", "Alpha " + std::to_string(v)},
                     {"v" + std::to_string(v) + ".txt", "Alpha"}});
     }},
    {"Beta", true,
     [](int v) {
         // Versions 1 and 3 change the FTP map, and version 2 places own.txt instead, so that an
         // update in either direction both gains and loses something. The menu item is common to
         // all three.
         std::string body = fileXml("same.txt", "$userdatafolder/Shared");
         std::string change = menuItem("Item_Beta");
         if (v != 2)
             change += "<ftp-extension-map-changes><ftp-extension-insert extension='PHP' type='BINARY'/>"
                       "</ftp-extension-map-changes>";
         if (v == 2)
             body += fileXml("own.txt", "$userdatafolder/Shared");
         return forBrontel("Beta", std::to_string(v), body + changeBlock(change))
             .files({{"same.txt", "Beta " + std::to_string(v)}, {"own.txt", "Beta"}});
     }},
    {"Gamma", true,
     [](int v) {
         // The second file differs from Delta's only in the case of its first letter, which is
         // outside ASCII. Where case does not count, both extensions have the same file.
         const std::string body =
             fileXml("same.txt", "$userdatafolder/Shared") + fileXml("\xC3\x84rger.txt", "$userdatafolder/Shared") +
             changeBlock("<extensions-changes><extension-insert extension='GAM" + std::to_string(v) +
                         "' description='HTML Documents'/></extensions-changes>");
         return forBrontel("Gamma", std::to_string(v), body)
             .files({{"same.txt", "Gamma " + std::to_string(v)}, {"\xC3\x84rger.txt", "Gamma"}});
     }},
    {"Delta", true,
     [](int v) {
         std::string body = fileXml("\xC3\xA4rger.txt", "$userdatafolder/Shared");
         if (v != 1)
             body += changeBlock(menuItem("Item_Delta"));
         return forBrontel("Delta", std::to_string(v), body).files({{"\xC3\xA4rger.txt", "Delta"}});
     }},
    // Places its own copies of the hosts' configuration files over the users' copies that the others' changes make.
    {"Epsilon", true,
     [](int v) {
         // Version 1 places Extensions.txt, version 2 only e.txt, and version 3 Extensions.txt
         // with FTPExtensionMap.txt. The package holds all three files each time; the descriptor
         // decides which are placed.
         const std::string number = std::to_string(v);
         std::string body =
             fileXml(v == 2 ? "e.txt" : "Extensions.txt", v == 2 ? "$userdatafolder/Shared" : "$brontel/Configuration");
         if (v == 3)
             body += fileXml("FTPExtensionMap.txt", "$brontel/Configuration");
         return forBrontel("Epsilon", number, body)
             .files({{"Extensions.txt", "HTM,HTML:HTML Documents\nCSS:Epsilon " + number + "\n"},
                     {"e.txt", "Epsilon"},
                     {"FTPExtensionMap.txt", "HTM\tASCII\nPHP\tASCII\nEPS\tBINARY\n"}});
     }},
    {"Plug", false,
     [](int v) {
         // The one kind for Folvane. Its p.dll goes where SetUp() has put the host's own plug-in.
         const std::string body = kFolvaneOnly + fileXml("p.dll", "$installfolder/Plug-ins", "file-type='plugin'");
         return PackageBuilder()
             .descriptor(descriptorXml("Plug", std::to_string(v), body, "plugin-manager-type='all-users'"))
             .file("p.dll", "Plug " + std::to_string(v));
     }},
};

/// The library's own folders are its work space; all else counts.
bool isOutsideTheLibrary(const std::string& path)
{
    return path.find("/Corvane/Addonry ZQ/") == std::string::npos;
}

} // namespace

// The parameter is the number of the shard, which goes into the seed of its lives.
struct RandomLives : LifeTest, testing::WithParamInterface<int> {
    void SetUp() override
    {
        // The library is started once for each user before the snapshot, so that what a start
        // leaves behind counts as the beginning. Ann comes last because m_user begins with her.
        LifeTest::SetUp();
        restartAs("bob");
        restartAs("ann");
        // The hosts' own files where extensions go, and a file of the user's.
        writeFile(machine.hostPath(kBrontel, "common.dll"), "the host's");
        writeFile(machine.hostPath(kFolvane, "Plug-ins/p.dll"), "the host's plug-in");
        writeFile(machine.path("Users/bob/AppData/Roaming/Shared/same.txt"), "bob's own");
        // Taken after the files above are written, so a life that loses or alters one of them
        // fails.
        m_start = outside();
    }

    Tree outside() const
    {
        Tree tree = disk();
        std::erase_if(tree, [](const auto& entry) { return !isOutsideTheLibrary(entry.first); });
        return tree;
    }

    /// What differs from the start: the content now, or "<gone>".
    Tree differences() const
    {
        // Compares path by path, without the grouping of stored packages and the leniency for
        // filled folders that changes() has.
        const Tree now = outside();
        Tree changed;
        for (const auto& [name, content] : now) {
            const auto before = m_start.find(name);
            if (before == m_start.end() || before->second != content)
                changed[name] = content;
        }
        for (const auto& [name, content] : m_start) {
            if (!now.contains(name))
                changed[name] = "<gone>";
        }
        return changed;
    }

    void logOn(const std::string& user)
    {
        if (user != m_user)
            restartAs(user);
        m_user = user;
    }

    /// One random step, told in `story`.
    void step(std::mt19937& random, std::ostringstream& story)
    {
        // Gives 0 to count - 1. It takes the remainder itself because the standard fixes the
        // sequence of mt19937 but not that of its distributions, so a seed tells the same story
        // with every standard library.
        const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
        // One step in six draws a user, and half of those draw the one already logged on, so about
        // one step in twelve restarts the library.
        if (pick(6) == 0)
            logOn(kUsers[pick(2)]);
        const Kind& kind = kKinds[pick(static_cast<int>(std::size(kKinds)))];
        const int handle = handleOf(kind.name);
        // Handle 0 means that the extension is not found for this user, which leaves only the
        // installs. Otherwise 0 and 1 install over it, 2 and 3 disable, 4 enables, 5 removes and 6
        // removes for all.
        const int action = handle == 0 ? pick(2) : pick(7);
        int status = KELTO_OK;
        std::string what;
        if (action <= 1 || handle == 0) {
            // The version may be older than the installed one. A refused step is part of the life:
            // its status goes into the story and is not checked.
            const int version = 1 + pick(3);
            const bool forAll = kind.forAll && action == 1;
            what = (forAll ? "install for all " : "install ") + std::to_string(version);
            status = forAll
                         ? KeltoInstallExtensionForAll(writePackage(kind.version(version)).c_str(), &caller.callbacks)
                         : install(kind.version(version));
        } else if (action == 2 || action == 3) {
            what = "disable";
            status = disable(handle);
        } else if (action == 4) {
            what = "enable";
            status = enable(handle);
        } else if (action == 5) {
            what = "remove";
            status = remove(handle);
        } else {
            what = "remove for all";
            status = KeltoRemoveExtensionForAll(kind.name.c_str(), &caller.stateCallbacks);
        }
        story << m_user << ": " << what << ' ' << kind.name << " -> " << status << '\n';
    }

    /// Every user removes what is left of theirs.
    void removeAll(std::ostringstream& story)
    {
        for (const std::string& user : kUsers) {
            logOn(user);
            for (const Kind& kind : kKinds) {
                // Looks the name up again after each removal, until no installation of it is left
                // for this user.
                for (int handle = handleOf(kind.name); handle != 0; handle = handleOf(kind.name)) {
                    const int status = remove(handle);
                    story << user << ": remove " << kind.name << " -> " << status << '\n';
                    // Also ends the loop, which would otherwise find the same handle again after a
                    // failed removal.
                    ASSERT_EQ(status, KELTO_OK) << story.str();
                }
            }
        }
        // The next life begins as ann too, so its steps depend on its seed alone.
        logOn("ann");
    }

    // Hides the private snapshot of LifeTest, which still covers the library's own folders.
    Tree m_start;
    std::string m_user = "ann";
};

TEST_P(RandomLives, EndAsTheyBegan)
{
    const unsigned seed = fromEnvironment("KELTO_RANDOM_LIVES_SEED", kSeed);
    const unsigned lives = fromEnvironment("KELTO_RANDOM_LIVES", kLivesOfAShard);
    for (unsigned life = 0; life < lives; ++life) {
        // Shards lie 1000003 apart, so their seeds do not meet while a shard has fewer lives than
        // that. With the default seed, life 5 of shard 2 gets 20261230 + 2000006 + 5 = 22261241.
        const unsigned lifeSeed = seed + static_cast<unsigned>(GetParam()) * 1000003u + life;
        std::mt19937 random(lifeSeed);
        std::ostringstream story;
        // Prints the seed without the shard's share, 20261235 in that example. Given back as the
        // seed to the same shard, it makes life 0 repeat this one.
        story << "KELTO_RANDOM_LIVES_SEED=" << lifeSeed - static_cast<unsigned>(GetParam()) * 1000003u << " (shard "
              << GetParam() << ")\n";
        // Between 4 and 13 steps.
        const int steps = 4 + static_cast<int>(random() % 10);
        for (int i = 0; i < steps; ++i)
            step(random, story);
        // A fatal failure in removeAll() returns only from there; this stops the test as well.
        ASSERT_NO_FATAL_FAILURE(removeAll(story));
        // All lives of a shard share one machine, so what one left behind would spoil the next.
        // The first difference therefore ends the shard.
        ASSERT_EQ(differences(), Tree{}) << story.str();
        // outside() leaves the library's folders out, so the catalogue needs a check of its own.
        ASSERT_EQ(sql("SELECT count(*) FROM Tb_ExtBasicInfo"), Texts{"0"}) << story.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Shard, RandomLives, testing::Range(0, kShards));

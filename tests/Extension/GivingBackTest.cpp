// What an install replaced and did not place itself comes back when the extension gives the place up.
#include "Extension/LifeTest.h"

using namespace kelto_test;
using GivingBack = LifeTest;

namespace {

const std::string kMenus = kData + "Corvane/Brontel 2020/en_US/Configuration/Menus/Menus.xml";

/// Places `name`.txt of that content in a folder that several extensions share.
PackageBuilder sharing(const std::string& name, const std::string& content = {})
{
    // The file is same.txt whatever the extension is called, so A and B meet at one path. Without
    // content it holds the extension's name, so reading "B" there tells whose copy is in place.
    return forBrontel(name, "1", fileXml("same.txt", "$userdatafolder/Shared"))
        .file("same.txt", content.empty() ? name : content);
}

bool listsAsItsOwn(const std::string& extension, const std::string& path)
{
    // The handle is looked up by name, and the caller accepts handle 0 beforehand as an extension
    // that is not installed.
    const Texts files = installedFiles(handleOf(extension));
    return std::find(files.begin(), files.end(), path) != files.end();
}

} // namespace

TEST_F(GivingBack, TheHostsOwnFilesComeBackByteForByteWhenTheExtensionNoLongerNeedsTheirPlace)
{
    const std::string program = machine.hostPath(kBrontel, "Brontel.exe");
    const std::string library = machine.hostPath(kBrontel, "core.dll");
    const std::string configuration = machine.hostPath(kBrontel, "configuration/Extensions.txt");
    // One of them holds the very bytes of the package's file.
    const std::string same = machine.hostPath(kBrontel, "same.dll");
    // The length is given because the literal has a NUL after MZ: built from the bare literal, the
    // string would end there and the bytes behind it would go untested.
    writeFile(library, std::string("MZ\0\x01\xFF library", 12));
    writeFile(same, "patched 1");
    // The two files written above become part of the accepted state, or the last check for changes
    // could not come out empty.
    acceptChanges();
    const Tree host{{program, readFile(program)},
                    {library, readFile(library)},
                    {configuration, readFile(configuration)},
                    {same, "patched 1"}};
    // Each number gives a package of the same name, Patch, so installing "2" updates "1" and the
    // handle from the first install still serves for the removal. Extensions.txt goes to the
    // configuration folder, the other names to the install folder itself.
    const auto version = [](const std::string& number, const Texts& names) {
        std::string body;
        Tree files;
        for (const std::string& name : names) {
            body += fileXml(name, name == "Extensions.txt" ? "$installfolder/configuration" : "$installfolder");
            files[name] = "patched " + number;
        }
        return forBrontel("Patch", number, body).files(files);
    };
    const auto contents = [&] {
        Tree now;
        for (const auto& [path, content] : host)
            now[path] = readFile(path);
        return now;
    };
    // Starts from the host's contents and overlays the named paths, so a path left out is expected
    // with the host's bytes: {{program, "2"}} wants "patched 2" there and the other three files as
    // they were.
    const auto patched = [&](const Tree& byVersion) {
        Tree expected = host;
        for (const auto& [path, number] : byVersion)
            expected[path] = "patched " + number;
        return expected;
    };

    const int handle = installed(version("1", {"Brontel.exe", "core.dll", "Extensions.txt", "same.dll"}));
    // same.dll is not named, as the host's bytes already read "patched 1". It still has to survive
    // the disabling below, where bytes equal to the package's must not pass for the package's own
    // file.
    EXPECT_EQ(contents(), patched({{program, "1"}, {library, "1"}, {configuration, "1"}}));
    ASSERT_EQ(disable(handle), KELTO_OK);
    EXPECT_EQ(contents(), host);
    ASSERT_EQ(enable(handle), KELTO_OK);
    EXPECT_EQ(contents(), patched({{program, "1"}, {library, "1"}, {configuration, "1"}}));

    // The new version places only the program.
    installed(version("2", {"Brontel.exe"}));
    // The files that version 2 drops must be back right after the update, not only after the
    // removal.
    EXPECT_EQ(contents(), patched({{program, "2"}}));
    ASSERT_EQ(remove(handle), KELTO_OK);
    EXPECT_EQ(contents(), host);
    EXPECT_EQ(changes(), Tree{});
}

TEST_F(GivingBack, AHostsFileStaysWhereAnEnabledExtensionFindsItsSharedFileInPlace)
{
    const std::string library = machine.hostPath(kBrontel, "common.dll");
    writeFile(library, "the host's");
    acceptChanges();
    const int handle = installed(
        forBrontel("Shares", "1", fileXml("common.dll", "$installfolder", "shared='true'")).file("common.dll", "its"));
    EXPECT_EQ(readFile(library), "its");
    // The second round differs from the first: its disabling starts with the host's file already
    // in place, and must neither delete it nor take it for the extension's.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(disable(handle), KELTO_OK);
        EXPECT_EQ(readFile(library), "the host's");
        ASSERT_EQ(enable(handle), KELTO_OK); // a shared file that is there is not copied again
        EXPECT_EQ(readFile(library), "the host's");
    }
    ASSERT_EQ(remove(handle), KELTO_OK);
    EXPECT_EQ(changes(), Tree{});
}

// Each row is a life of two extensions, A and B, that place a file at the same path: +install, -remove, disable,
// enable, and what the file holds after the step.
TEST_F(GivingBack, AnotherExtensionsFileComesBackWithItsContentAndStaysItsOwn)
{
    using Steps = std::vector<std::pair<std::string, std::string>>;
    // The file placed last is the one seen, and giving it up uncovers the one below. In the fourth
    // row, enabling A puts it over B again, so "-A" shows B.
    const std::vector<Steps> lives{
        {{"+A", "A"}, {"+B", "B"}, {"-B", "A"}, {"-A", "<missing>"}},
        {{"+A", "A"}, {"+B", "B"}, {"-A", "B"}, {"-B", "<missing>"}},
        {{"+A", "A"}, {"+B", "B"}, {"disable B", "A"}, {"enable B", "B"}, {"-B", "A"}, {"-A", "<missing>"}},
        {{"+A", "A"}, {"+B", "B"}, {"disable A", "B"}, {"enable A", "A"}, {"-A", "B"}, {"-B", "<missing>"}},
        {{"+A", "A"},
         {"+B", "B"},
         {"disable A", "B"},
         {"disable B", "<missing>"},
         {"enable A", "A"},
         {"enable B", "B"},
         {"-B", "A"},
         {"-A", "<missing>"}},
        {{"+A", "A"}, {"disable A", "<missing>"}, {"+B", "B"}, {"enable A", "A"}, {"-A", "B"}, {"-B", "<missing>"}},
    };
    const std::string path = machine.userData("Shared/same.txt");
    // The lives run first with nothing at the path, then over a host's file, which is written
    // before the changes are accepted and so has to outlast every life.
    for (const std::string hostsFile : {"", "the host's"}) {
        if (!hostsFile.empty())
            writeFile(path, hostsFile);
        acceptChanges();
        for (const Steps& life : lives) {
            std::string done;
            for (const auto& [step, content] : life) {
                done += step + "; ";
                SCOPED_TRACE(hostsFile + " | " + done);
                // The last character names the extension, in "+A" as in "disable A", so these
                // names must stay one letter long.
                const std::string name = step.substr(step.size() - 1);
                if (step[0] == '+')
                    installed(sharing(name));
                else
                    ASSERT_EQ(step[0] == '-'   ? remove(handleOf(name))
                              : step[0] == 'd' ? disable(handleOf(name))
                                               : enable(handleOf(name)),
                              KELTO_OK);
                // With a host's file underneath, a step listed as "<missing>" expects that file
                // instead: after the final "-A" the path reads "the host's".
                EXPECT_EQ(readFile(path), content == "<missing>" && !hostsFile.empty() ? hostsFile : content);
                for (const std::string owner : {"A", "B"})
                    EXPECT_TRUE(handleOf(owner) == 0 || listsAsItsOwn(owner, path)) << owner;
            }
            // The next life begins from what this one leaves, so nothing may remain.
            EXPECT_EQ(changes(), Tree{});
        }
    }
}

TEST_F(GivingBack, AUsersConfigurationFileThatOthersEditedComesBackWithTheirEntries)
{
    installed(forBrontel("Menu", "1",
                         "<configuration-changes><menu-insert appendTo=\"Menu_File\"><menuitem id=\"Menu_Added\"/>"
                         "</menu-insert></configuration-changes>"));
    const std::string edited = readFile(machine.path(kMenus));
    // Without this entry the later comparisons would also hold for a file that nobody had edited.
    ASSERT_NE(edited.find("Menu_Added"), std::string::npos);
    // Menu stays installed to the end, so its edit is accepted here and the last check covers only
    // what OwnMenus did.
    acceptChanges();

    const int own = installed(forBrontel("OwnMenus", "1", fileXml("Menus.xml", "$brontel/Configuration/Menus"))
                                  .file("Menus.xml", "<menus/>\n"));
    EXPECT_EQ(readFile(machine.path(kMenus)), "<menus/>\n");
    // The user's file is kept among the user's things, where the others cannot read it.
    for (const auto& [name, content] : changes())
        EXPECT_FALSE(name.starts_with("ProgramData/Corvane/Addonry ZQ/Replaced/")) << name;

    ASSERT_EQ(disable(own), KELTO_OK);
    EXPECT_EQ(readFile(machine.path(kMenus)), edited);
    ASSERT_EQ(enable(own), KELTO_OK);
    // This removal starts from the enabled state, so it has to bring the edited file back itself,
    // as the disabling did before.
    ASSERT_EQ(remove(own), KELTO_OK);
    EXPECT_EQ(readFile(machine.path(kMenus)), edited);
    EXPECT_EQ(changes(), Tree{});
}

// Both kinds of plug-in through the C interface.
#include "support/library/LibraryTest.h"

using namespace kelto_test;

namespace {

const std::string kBothHosts =
    "<products><product name='Folvane' version='1'/><product name='Textorn' version='1'/></products>";

/// A plug-in and an ordinary file beside it.
PackageBuilder plugIn(const std::string& type, const std::string& destination, const std::string& name = "a.plug",
                      const std::string& version = "1.0", const std::string& hosts = kBothHosts)
{
    const std::string body =
        hosts + fileXml(name, destination, "file-type='plugin'") + fileXml("help.txt", destination);
    const std::string attributes = "plugin-manager-type='" + type + "'";
    return PackageBuilder().descriptor(descriptorXml("Plug", version, body, attributes)).file(name).file("help.txt");
}

std::string listing(const std::string& included, const std::string& excluded)
{
    const auto line = [](const std::string& path) { return path.empty() ? "" : '"' + path + "\"\n"; };
    return "\xEF\xBB\xBF=Path\n=Include\n" + line(included) + "=Exclude\n" + line(excluded) +
           "=ExcludeRequired\n=MorePluginConfiguration\n";
}

/// A list that the library made goes when it lists nothing, and none is made to list nothing.
const std::string kNothingListed = "<missing>";

} // namespace

struct PlugIns : LibraryTest {
    std::string configPath(const std::string& user, const SampleHost& host = kFolvane) const
    {
        return machine.path("Users/" + user + "/AppData/Roaming/Corvane/" + host.displayName +
                            "/en_US/PluginConfig.txt");
    }

    std::string config(const std::string& user, const SampleHost& host = kFolvane) const
    {
        return readFile(configPath(user, host));
    }

    bool storeHasAPackage() const
    {
        const Tree store = readTree(machine.libraryData("KL Store"));
        return std::any_of(store.begin(), store.end(), [](const auto& file) { return file.first.ends_with(".qbk"); });
    }
};

TEST_F(PlugIns, OneForAllUsersStaysUntilItsLastUserRemovesIt)
{
    const std::string file = machine.path("Program Files (x86)/Common Files/Corvane/Plug-ins/a.plug");
    restartAs("bob");
    restartAs("ann");
    const int handle = installed(plugIn("all-users", "$corvanecommon/Plug-ins"));
    EXPECT_EQ(config("ann"), kNothingListed);

    restartAs("bob");
    EXPECT_EQ(enabledState(handle), 1);
    EXPECT_EQ(disable(handle), KELTO_OK);
    EXPECT_EQ(config("bob"), listing("", file));
    EXPECT_EQ(config("bob", kTextorn), listing("", file));
    EXPECT_TRUE(exists(file));
    EXPECT_EQ(enable(handle), KELTO_OK);
    EXPECT_EQ(config("bob"), kNothingListed);
    EXPECT_EQ(disable(handle), KELTO_OK);

    restartAs("ann");
    EXPECT_EQ(enabledState(handle), 1);
    EXPECT_EQ(config("ann"), kNothingListed);
    EXPECT_EQ(remove(handle), KELTO_OK);
    EXPECT_EQ(config("ann"), listing("", file));
    EXPECT_EQ(handleOf("Plug"), 0);
    EXPECT_TRUE(exists(file));
    EXPECT_TRUE(storeHasAPackage());

    restartAs("bob");
    EXPECT_EQ(handleOf("Plug"), handle);
    EXPECT_EQ(enabledState(handle), 0);
    EXPECT_EQ(remove(handle), KELTO_OK);
    EXPECT_EQ(config("bob"), kNothingListed);
    EXPECT_EQ(handleOf("Plug"), 0);
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(storeHasAPackage());
}

TEST_F(PlugIns, OneForTheCurrentUserIsIncludedWhileItIsEnabled)
{
    const std::string first = machine.userData("Plug-ins/a.plug");
    const std::string second = machine.userData("Plug-ins/b.plug");
    const int handle = installed(plugIn("current-user", "$userdatafolder/Plug-ins"));
    EXPECT_EQ(config("ann"), listing(first, ""));
    EXPECT_EQ(config("ann", kTextorn), listing(first, ""));

    installed(plugIn("current-user", "$userdatafolder/Plug-ins", "b.plug", "2.0"));
    EXPECT_EQ(config("ann"), listing(second, ""));
    EXPECT_EQ(disable(handle), KELTO_OK);
    EXPECT_EQ(config("ann"), kNothingListed);
    EXPECT_FALSE(exists(second));

    installed(plugIn("current-user", "$userdatafolder/Plug-ins", "a.plug", "3.0"));
    EXPECT_EQ(config("ann"), kNothingListed);
    EXPECT_EQ(enable(handle), KELTO_OK);
    EXPECT_EQ(config("ann"), listing(first, ""));
    EXPECT_TRUE(exists(first));

    restartAs("bob");
    EXPECT_EQ(handleOf("Plug"), 0);
    restartAs("ann");
    EXPECT_EQ(remove(handle), KELTO_OK);
    EXPECT_EQ(config("ann"), kNothingListed);
    EXPECT_FALSE(exists(first));
}

TEST_F(PlugIns, OneInAHostsOwnFolderConcernsThatHostAlone)
{
    installed(plugIn("current-user", "$userdatafolder/Corvane/Textorn 2020/Plug-ins"));
    EXPECT_EQ(config("ann", kTextorn), listing(machine.userData("Corvane/Textorn 2020/Plug-ins/a.plug"), ""));
    EXPECT_FALSE(exists(configPath("ann", kFolvane)));
}

TEST_F(PlugIns, AHostWithoutAConfigurationFileIsOnlyLogged)
{
    installed(plugIn("current-user", "$userdatafolder", "a.plug", "1.0",
                     "<products><product name='Brontel' version='1'/></products>"));
    EXPECT_THAT(logText(),
                testing::HasSubstr("No product is found which supports plugin config feature for extension \"Plug\"."));
}

TEST_F(PlugIns, AnUnusableConfigurationFileUndoesTheInstall)
{
    writeFile(configPath("ann", kTextorn), "=Include\n");
    EXPECT_EQ(install(plugIn("current-user", "$userdatafolder/Plug-ins")), KELTO_E_BAD_PLUGIN_CONFIG);
    EXPECT_FALSE(exists(configPath("ann", kFolvane)));
    EXPECT_FALSE(exists(machine.userData("Plug-ins")));
}

TEST_F(PlugIns, OneThatCameWithItsHostStaysWhoeverRemovesIt)
{
    const std::string file = machine.hostPath(kFolvane, "Plug-ins/a.plug");
    writeFile(file, "the host's own");
    const std::string body = "<products><product name='Folvane'/></products>" +
                             fileXml("a.plug", "$installfolder/Plug-ins", "file-type='plugin'");
    writeFile(machine.hostPath(kFolvane, "Preinstalled/Plug.lbd"),
              descriptorXml("Plug", "1.0", body, "plugin-manager-type='all-users'"));
    restartAs("bob");
    const int handle = handleOf("Plug 2020");
    ASSERT_NE(handle, 0) << logText();
    EXPECT_EQ(config("bob"), kNothingListed);
    EXPECT_EQ(disable(handle), KELTO_OK);
    EXPECT_EQ(config("bob"), listing("", file));

    restartAs("ann");
    EXPECT_EQ(enabledState(handle), 1);
    EXPECT_EQ(remove(handle), KELTO_OK);
    restartAs("bob");
    EXPECT_EQ(remove(handle), KELTO_OK);
    EXPECT_EQ(config("bob"), listing("", file));
    EXPECT_EQ(enabledState(handle), 0);
    restartAs("ann");
    EXPECT_EQ(enabledState(handle), 1);
    EXPECT_FALSE(exists(configPath("ann")));
    EXPECT_EQ(readFile(file), "the host's own");
}

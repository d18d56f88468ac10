#pragma once

#include "HostConfig/CfgChangeList.h"
#include "HostConfig/PlainHost.h"
#include "Records/ReturnKeys.h"
#include "support/TestMachine.h"

#include <map>

namespace kelto_test {

/// Keeps in memory what an installed extension keeps in the store.
struct KeptInMemory final : IKeptEntries {
    bool isKeeping() const override { return true; }

    const KeptEntries* find(const std::string& change, const std::string& file) const override
    {
        const auto found = entries.find({change, file});
        return found == entries.end() ? nullptr : &found->second;
    }

    int keep(const std::string& change, const std::string& file, const KeptEntries& kept) override
    {
        entries[{change, file}] = kept;
        return kOk;
    }

    int forget(const std::string& change, const std::string& file) override
    {
        entries.erase({change, file});
        return kOk;
    }

    std::map<std::pair<std::string, std::string>, KeptEntries> entries;
};

inline const std::string kMenus = "Menus/Menus.xml";
inline const std::string kTools = "Tools/toolConfig.xml";

/// A Brontel with two locales and a Strobix, which share their folders and start without a file.
struct ChangeTest : ContextTest {
    std::string userFile(const std::string& relative, const std::string& locale = "en_US") const
    {
        return machine.home("Host/" + locale + "/Configuration/" + relative);
    }

    std::string appFile(const std::string& relative) const { return machine.path("Host/configuration/" + relative); }

    /// Gives both locales the file.
    void give(const std::string& relative, const std::string& content) const
    {
        writeFile(userFile(relative, "de_DE"), content);
        writeFile(userFile(relative), content);
    }

    /// The file without its line ends and tabs.
    std::string flat(const std::string& relative, const std::string& locale = "en_US") const
    {
        std::string text = readFile(userFile(relative, locale));
        std::erase_if(text, [](char c) { return c == '\n' || c == '\r' || c == '\t'; });
        return text;
    }

    int parse(const std::string& changes)
    {
        return list.parse("<configuration-changes>" + changes + "</configuration-changes>");
    }

    int apply(const std::string& changes)
    {
        EXPECT_EQ(parse(changes), kOk);
        return list.applyChanges(products, scope);
    }

    int revert(const std::string& changes)
    {
        EXPECT_EQ(parse(changes), kOk);
        return list.revertChanges(products, scope);
    }

    PlainHost brontel{"Brontel64", {"de_DE", "en_US"}, machine.path("Host"), machine.home("Host")};
    PlainHost strobix{"Strobix", {"en_US"}, machine.path("Host"), machine.home("Host")};
    std::vector<CProductBase*> products{&strobix, &brontel};
    SEditScope scope{directFileChanges()};
    /// Given to `scope` by a test that keeps what the changes find.
    KeptInMemory memory;
    CCfgChangeList list;
};

} // namespace kelto_test

#include "HostConfig/TrustFileEditor.h"

#include "Util/Context.h"
#include "support/FaultyFileSystem.h"
#include "support/TestMachine.h"

using namespace CORVANE_KELTO;
using namespace kelto_test;

struct TrustLists : ContextTest {
    int add(const std::vector<std::string>& paths) const
    {
        return CTrustFileEditor::updateTrustedFile(paths, false, scope);
    }
    int remove(const std::vector<std::string>& paths) const
    {
        return CTrustFileEditor::updateTrustedFile(paths, true, scope);
    }

    std::string listOf(const std::string& user) const
    {
        return machine.path("Users/" + user +
                            "/AppData/Roaming/Veltrane/Strobix Player/#Security/StrobixPlayerTrust/CorvaneAddonry.cfg");
    }

    const std::string mark = "\xEF\xBB\xBF";
    const std::string machineList =
        machine.path("Windows/SysWOW64/Veltr/Strobix/StrobixPlayerTrust/CorvaneAddonry.cfg");
    const std::string anns = machine.home("a");
    const std::string shared = machine.path("Shared");
    SEditScope scope{directFileChanges()};
};

TEST_F(TrustLists, WhatLiesInTheHomeFolderGoesIntoTheUsersListAndTheRestIntoTheMachines)
{
    const std::string annas = machine.path("Users/anna/a");
    EXPECT_EQ(add({anns, shared, annas, anns}), kOk);
    EXPECT_EQ(readFile(listOf("ann")), mark + anns + '\n');
    EXPECT_EQ(readFile(machineList), mark + shared + '\n' + annas + '\n');

    scope.otherHome = machine.path("Users/anna");
    EXPECT_EQ(add({annas}), kOk);
    EXPECT_EQ(readFile(listOf("anna")), mark + annas + '\n');
    EXPECT_EQ(readFile(listOf("ann")), mark + anns + '\n');
}

TEST_F(TrustLists, OnlyAWholeLineCounts)
{
    const std::string longer = shared + "\\more";
    writeFile(machineList, mark + longer);
    EXPECT_EQ(add({shared}), kOk);
    EXPECT_EQ(readFile(machineList), mark + longer + '\n' + shared + '\n');
    EXPECT_EQ(remove({shared}), kOk);
    EXPECT_EQ(readFile(machineList), mark + longer + '\n');
    EXPECT_EQ(remove({longer}), kOk);
    EXPECT_EQ(readFile(machineList), mark);
}

TEST_F(TrustLists, AListIsWrittenOnlyWhenItWasReadAndChanges)
{
    ASSERT_EQ(add({shared}), kOk);
    {
        const FaultyFileSystem noWriting("write", "");
        EXPECT_EQ(add({shared}), kOk);
        EXPECT_EQ(remove({anns, shared + "x"}), kOk);
    }
    for (const char* call : {"status", "openFile"}) {
        const FaultyFileSystem disk(call, machineList);
        EXPECT_LT(add({shared + "x"}), 0);
        EXPECT_LT(remove({shared}), 0);
    }
    EXPECT_EQ(readFile(machineList), mark + shared + '\n');
    EXPECT_FALSE(exists(machine.userData("Veltrane")));
}

/*
 * Checks the Windows side of the file layer: long and server paths, read-only files, files in use,
 * and the rights of own files and of lock files. Tests set up a state with plain Win32 calls or a
 * second process, run the operation, and compare the returned status, the exception or the rights
 * read back. Rights are written and compared as SDDL text, which descriptorOf and textOf turn into
 * descriptors and back. Some checks depend on running elevated or on a real Windows.
 */
#include "Records/Status.h"
#include "Util/FileOperation.h"
#include "platform/Files.h"
#include "platform/HeldFile.h"
#include "platform/Path.h"
#include "platform/Program.h"
#include "platform/win32/Accounts.h"
#include "support/TestMachine.h"
#include "support/win32/WindowsTest.h"

#include <Poco/Exception.h>

#include <aclapi.h>
#include <sddl.h>

using namespace CORVANE_KELTO;
using namespace kelto_test;
using platform::fileSystem;
using platform::win32::longPath;
using WindowsFiles = ContextTest;

TEST_F(WindowsFiles, MayHavePathsFarLongerThan260Characters)
{
    // Each folder name has 74 characters, so four of them pass 260 before the machine's own folder
    // is added.
    const std::string name = "日本語 " + std::string(70, 'x');
    const std::string deep = name + '/' + name + '/' + name + '/' + name + "/é.txt";
    writeFile(machine.path("from/" + deep), "deep");
    platform::replaceWithCopy(machine.path("from"), machine.path("to"));
    platform::removeTree(machine.path("from"));

    EXPECT_FALSE(exists(machine.path("from")));
    EXPECT_EQ(readTree(machine.path("to")), (Tree{{deep, "deep"}}));
    const std::string native = platform::nativePath(machine.path("to/" + deep));
    // The native form carries the long-path prefix, and absolutePath has to take it off again.
    EXPECT_THAT(native, testing::StartsWith(R"(\\?\)"));
    EXPECT_EQ(platform::absolutePath(native), machine.path("to/" + deep));
}

TEST(WindowsPaths, TakeTheLongFormOnADriveAndOnAServer)
{
    // Windows does not tidy up a path after this prefix, so "..", forward slashes and the trailing
    // dot and space must be resolved first: a/../b.  becomes b.
    EXPECT_EQ(longPath("D:/a/../b. /c"), LR"(\\?\D:\b\c)");
    EXPECT_EQ(longPath(R"(\\server\share\a)"), LR"(\\?\UNC\server\share\a)");
    EXPECT_EQ(platform::absolutePath(R"(\\?\UNC\server\share\a)"), R"(\\server\share\a)");
    // A device, a stream, and a byte that is not valid UTF-8 and so has no wide form.
    for (const char* refused : {"D:\\a\\nul", "D:\\a:stream", "D:\\caf\xE9"})
        EXPECT_THROW(longPath(refused), Poco::PathSyntaxException) << refused;
}

TEST_F(WindowsFiles, AreCopiedReplacedAndDeletedThoughReadOnly)
{
    for (const char* name : {"folder/source", "folder/old"}) {
        // Each file holds its own name, so the content tells later which one was copied.
        writeFile(machine.path(name), name);
        ASSERT_TRUE(::SetFileAttributesW(longPath(machine.path(name)).c_str(), FILE_ATTRIBUTE_READONLY));
    }
    // Both source and target are read-only. The copy has to replace the target and must not pass
    // the attribute on.
    EXPECT_EQ(CFileOperation::copyFile(machine.path("folder/source"), machine.path("folder/old")), kOk);
    EXPECT_EQ(readFile(machine.path("folder/old")), "folder/source");
    EXPECT_FALSE(::GetFileAttributesW(longPath(machine.path("folder/old")).c_str()) & FILE_ATTRIBUTE_READONLY);
    // Takes the whole folder, including the source, which is still read-only.
    EXPECT_EQ(CFileOperation::deleteFile(machine.path("folder")), kOk);
    EXPECT_FALSE(exists(machine.path("folder")));
}

TEST_F(WindowsFiles, ThatAnotherProcessHoldsAreInUseAndStayAsTheyWere)
{
    const std::string held = machine.path("folder/held");
    writeFile(held, "old");
    writeFile(machine.path("new"), "new");
    // Held once without any sharing and once with reading and writing shared. Sharing for deletion
    // is missing in both, so the file cannot be removed or replaced.
    for (const DWORD share : {0, FILE_SHARE_READ | FILE_SHARE_WRITE}) {
        const HeldFile holder(held, share);
        EXPECT_EQ(CFileOperation::copyFile(machine.path("new"), held), kSharingViolation);
        // The status is the same for any file, so the return data has to name the one that is
        // held.
        EXPECT_EQ(returnData("msgfilepathsource"), held);
        EXPECT_EQ(CFileOperation::deleteFile(machine.path("folder")), kSharingViolation);
    }
    // Deleting the folder failed twice and must not have taken the file or changed its content.
    EXPECT_EQ(readTree(machine.path("folder")), (Tree{{"held", "old"}}));
}

TEST_F(WindowsFiles, OfARunningProgramAreInUseAndNotAMatterOfRights)
{
    const std::string program = machine.path("Hôte.exe");
    // Runs from a copy, so the test can try to overwrite and delete the program without touching
    // the real helper.
    platform::replaceWithCopy(testChildPath(), program);
    ChildProcess running("wait", program);
    EXPECT_TRUE(platform::isProgramRunning(machine.path("HÔTE.EXE")));
    // Windows answers the deletion of a running program with "access denied", so this status has
    // to come from finding out that it runs.
    EXPECT_EQ(CFileOperation::deleteFile(program), kSharingViolation);
    EXPECT_EQ(CFileOperation::copyFile(testChildPath(), program), kSharingViolation);

    // The file can be deleted only after the process has ended.
    running.finish();
    EXPECT_FALSE(platform::isProgramRunning(program));
    EXPECT_EQ(CFileOperation::deleteFile(program), kOk);
}

TEST_F(WindowsFiles, AFolderInThePlaceOfAFileIsNoMatterOfRightsEither)
{
    const std::string folder = machine.home();
    writeFile(machine.path("file"), "");
    // Windows reports "access denied" here too, although no right is missing; the exceptions have
    // to tell what is really in the way.
    EXPECT_THROW(fileSystem().openFile(folder), Poco::OpenFileException);
    EXPECT_THROW(fileSystem().createFile(folder), Poco::FileExistsException);
    EXPECT_THROW(fileSystem().rename(machine.path("file"), folder), Poco::FileExistsException);
    // The first three characters are the drive's root, such as C:\, which exists already and is
    // accepted.
    EXPECT_NO_THROW(fileSystem().createFolder(folder.substr(0, 3)));
}

// A file that the library made is its own only while nobody but its owner, the system and the administrators may
// change it: the rights list on the opening decides, whatever the file's owner.
TEST_F(WindowsFiles, AreTheLibrarysOwnOnlyWhileNobodyElseMayChangeThem)
{
    const std::string file = machine.path("kept/own.txt");
    writeFile(file, "kept");
    // Puts the given rights in place of the file's list. A failed assertion leaves only this
    // lambda, not the test.
    const auto giveRights = [&](const wchar_t* list) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(
            ::ConvertStringSecurityDescriptorToSecurityDescriptorW(list, SDDL_REVISION_1, &descriptor, nullptr));
        BOOL isPresent = FALSE;
        BOOL isDefaulted = FALSE;
        PACL rights = nullptr;
        ::GetSecurityDescriptorDacl(descriptor, &isPresent, &rights, &isDefaulted);
        // The call takes a pointer to text that may be changed, so it gets a copy of its own.
        std::wstring path = longPath(file);
        // The protected flag keeps out entries from the folder above, so the file has just the
        // listed rights. The list lies inside the descriptor, which is why the descriptor is freed
        // only after this call.
        ASSERT_EQ(::SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                          nullptr, rights, nullptr),
                  static_cast<DWORD>(ERROR_SUCCESS));
        ::LocalFree(descriptor);
    };
    // In the lists SY is the system, BA the administrators, OW the owner and WD everyone; FA is
    // full access, FR reading and FW writing. The two cases differ only in FW for everyone.
    struct SCase {
        const wchar_t* rights;
        bool isOwn;
    };
    // Wine keeps no rights list of a file: it gives one made of the file's mode bits, and takes from one given what
    // those bits can say of all users. So these are the cases that it can tell.
    for (const SCase& given : {SCase{L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;OW)(A;;FR;;;WD)", true},
                               SCase{L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;OW)(A;;FRFW;;;WD)", false}}) {
        SCOPED_TRACE(platform::win32::toUtf8(given.rights));
        giveRights(given.rights);
        std::string why;
        EXPECT_EQ(platform::isOwnFile(file, why), given.isOwn) << why;
        // Reading has to reach the same verdict as the check alone. The bound of 100 is far above
        // the 4 bytes of the file.
        EXPECT_EQ(platform::readOwnFile(file, 100, why).has_value(), given.isOwn) << why;
        if (!given.isOwn) {
            EXPECT_EQ(why, "writable by other users");
        }
    }
}

namespace {

// The descriptor comes from LocalAlloc, so the result frees it with LocalFree. For text that
// cannot be read the test fails and the result is null.
std::unique_ptr<void, decltype(&::LocalFree)> descriptorOf(const std::wstring& rights)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_TRUE(
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(rights.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        << platform::win32::toUtf8(rights);
    return {descriptor, ::LocalFree};
}

/// The owner and the rights list, as SDDL text.
std::string textOf(PSECURITY_DESCRIPTOR descriptor)
{
    wchar_t* text = nullptr;
    // An empty text on failure matches none of the expected lists, so the comparing test fails.
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
        return {};
    const std::unique_ptr<void, decltype(&::LocalFree)> owned(text, ::LocalFree);
    return platform::win32::toUtf8(text);
}

} // namespace

// Whoever may open a lock, even for reading, can hold it alone for as long as he likes.
TEST(WindowsLocks, AreOpenToTheSystemAndAdministratorsAloneAndToTheUserOfHisOwn)
{
    using platform::win32::lockRights;
    using platform::win32::mayBeOpenedByOthers;
    const std::string user = "S-1-5-21-1-2-3-1001";
    // Reads as owner BA, then D:P, a protected list that takes nothing from the folder above.
    // Without a user, only the system and the administrators are on it.
    EXPECT_EQ(textOf(descriptorOf(lockRights("")).get()), "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)");
    // With a user, he is the owner and gets an entry with full access as well.
    EXPECT_EQ(textOf(descriptorOf(lockRights(user)).get()),
              "O:" + user + "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + user + ")");

    // The user is the one person allowed besides the system and the administrators; an empty text
    // allows nobody else.
    struct SCase {
        std::string rights;
        std::string user;
        bool isOpen;
    };
    const std::string other = "S-1-5-21-1-2-3-1002";
    for (const SCase& given : {
             // The first two cases tie the check to lockRights: what one function writes, the
             // other must accept. Later ones each depart from it, down to a single access bit for
             // everyone. NO_ACCESS_CONTROL means that there is no list at all, which grants
             // everything to all.
             SCase{platform::win32::toUtf8(lockRights("")), "", false},
             SCase{platform::win32::toUtf8(lockRights(user)), user, false},
             // What the folder above passes on would reach it.
             SCase{"O:BAD:(A;;FA;;;SY)(A;;FA;;;BA)", "", true},
             SCase{"O:BAD:NO_ACCESS_CONTROL", "", true},
             SCase{"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)", "", true},
             SCase{"O:BAD:P(A;;FA;;;SY)(A;;0x1;;;WD)", "", true},
             SCase{"O:BAD:P(A;;FA;;;SY)(A;;FA;;;" + user + ")", "", true},
             SCase{"O:" + user + "D:P(A;;FA;;;SY)(A;;FA;;;" + user + ")(A;;FR;;;" + other + ")", user, true},
             // An owner may give himself what he likes.
             SCase{"O:" + other + "D:P(A;;FA;;;SY)(A;;FA;;;BA)", "", true},
             SCase{"O:" + user + "D:P(A;;FA;;;SY)(A;;FA;;;BA)", "", true},
             // Entries that grant nothing, or pass on alone, or name the owner.
             SCase{"O:BAD:P(A;;FA;;;SY)(D;;FA;;;BU)(A;OICIIO;FA;;;BU)", "", false},
             SCase{"O:BAD:P(A;;FA;;;SY)(A;;FA;;;OW)(A;;FA;;;CO)", "", false},
             SCase{"O:" + user + "D:P(A;;FA;;;OW)", "", true},
         }) {
        SCOPED_TRACE(given.rights);
        // The descriptor is a temporary that lives until the call has returned, so the pointer
        // stays valid during it.
        EXPECT_EQ(mayBeOpenedByOthers(descriptorOf(platform::win32::toWide(given.rights)).get(), given.user),
                  given.isOpen);
    }
}

// Wine keeps no rights list: it shows one made of the mode bits, never protected. So only a real Windows can show the
// list that a lock file is given.
TEST_F(WindowsFiles, LocksAreMadeWithTheirOwnRightsAndHeldAloneOnlyWhileNobodyShares)
{
    // The machine's lock belongs to the administrators and the private one to the current user, so
    // only the first needs elevation.
    for (const bool isPrivate : {false, true}) {
        SCOPED_TRACE(isPrivate ? "private" : "the machine's");
        const std::string path = machine.path(isPrivate ? "own/operations.lock" : "machine/operations.lock");
        platform::createFolders(platform::parentPath(path));
        // A caller without an administrator's rights has the elevated server make the machine's.
        if (!isPrivate && !platform::win32::isElevated()) {
            EXPECT_THROW(platform::shareLock(path), Poco::FileAccessDeniedException);
            continue;
        }
        std::unique_ptr<platform::HeldFile> shared = platform::shareLock(path, isPrivate);
        ASSERT_TRUE(shared);
        // A second share is granted beside the first and is given up at the end of this statement.
        EXPECT_TRUE(platform::shareLock(path, isPrivate));
        // Holding alone is refused as long as one share is held; after the reset below it is
        // granted.
        EXPECT_FALSE(platform::tryLockAlone(path, isPrivate));
        shared.reset();
        EXPECT_TRUE(platform::tryLockAlone(path, isPrivate));
        if (isUnderWine())
            continue;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(::GetNamedSecurityInfoW(longPath(path).c_str(), SE_FILE_OBJECT,
                                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                          nullptr, nullptr, &descriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        // The system allocated the descriptor, so it is released here even if a later check fails.
        const std::unique_ptr<void, decltype(&::LocalFree)> owned(descriptor, ::LocalFree);
        // The private lock has to name the user of this very process as owner.
        const std::string user = platform::win32::userOfProcess(::GetCurrentProcessId());
        EXPECT_EQ(textOf(descriptor),
                  platform::win32::toUtf8(platform::win32::lockRights(isPrivate ? user : std::string())));
    }
}

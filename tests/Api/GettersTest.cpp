/*
 * Checks the calls that read one installed extension through the C interface: its texts, numbers,
 * lists, files and licence. A test installs a small package, keeps the handle, and calls getters
 * whose output variables were preset to a marker such as 99, 7 or '?', so that it shows whether a
 * call wrote, reset or left them. The tests of locale and user restart the library between reads
 * with restartAs, and the handle from the install stays usable across those restarts.
 */
#include "Packages.h"

#include "support/Certificates.h"

namespace kelto_test {
namespace {

using namespace testing;
using Getters = LibraryTest;

TEST_F(Getters, ATextIsMeasuredCopiedOrRefusedWhole)
{
    const int handle = installed(tool("Tool"));
    char buffer[] = "???????";
    uint32_t length = 99;

    // "Tool" takes four letters and a terminating null, so 4 is the largest size that still has to
    // be refused.
    for (const uint32_t tooSmall : {0, 4})
        EXPECT_EQ(KeltoGetExtensionName(handle, tooSmall, buffer, &length), KELTO_E_BUFFER_TOO_SMALL);
    // A refused call leaves both the buffer and the length alone, so the length does not tell how
    // much room was missing.
    EXPECT_STREQ(buffer, "???????");
    EXPECT_EQ(length, 99u);

    EXPECT_EQ(KeltoGetExtensionName(handle, 5, buffer, &length), KELTO_OK);
    // Seven raw bytes are compared because a plain string comparison would stop at the null. The
    // two question marks at the end show that nothing was written behind the fifth byte.
    EXPECT_EQ(std::string(buffer, 7), std::string("Tool\0??", 7));
    EXPECT_EQ(length, 5u);

    // With a null buffer and size 0 the call succeeds and tells the size needed. This package has
    // no licence, and an empty text still counts its null, hence 1.
    EXPECT_EQ(KeltoGetExtensionLicense(handle, 0, nullptr, &length), KELTO_OK);
    EXPECT_EQ(length, 1u);
}

TEST_F(Getters, TextsFollowTheLocaleAndFallBackOneByOne)
{
    const int handle = installed(translatedTool());
    // Restarts the library in the locale and reads ten texts in a fixed order. The expected lists
    // below follow that order by position, so a getter added or moved here has to be added or
    // moved there too.
    const auto textsIn = [&](const std::string& locale) {
        restartAs("ann", locale);
        Texts texts;
        for (const TextGetter getter :
             {KeltoGetExtensionName, KeltoGetExtensionVersion, KeltoGetExtensionDisplayName, KeltoGetExtensionAuthor,
              KeltoGetExtensionLicense, KeltoGetExtensionDescText, KeltoGetExtensionDescLocalizedText,
              KeltoGetExtensionDescFilePath, KeltoGetExtensionDescHref, KeltoGetExtensionUIAccess})
            texts.push_back(getText(getter, handle));
        return texts;
    };

    // The name and the version stay as the descriptor has them, while the display name is
    // translated. The plain description getter follows the locale just as the localized one does.
    EXPECT_THAT(textsIn("de_DE"),
                ElementsAre("Ruler", "2.5", "Lineal", "Änne", "Frei nutzbar", "Misst Längen", "Misst Längen",
                            EndsWith("info.txt"), "https://example.invalid/de", "Menü Ansicht"));
    // The French resources hold the name alone, so the other texts come from the descriptor.
    // Japanese has no resource file, and there even the display name falls back to "Ruler".
    for (const auto& [locale, displayName] : {std::pair{"fr_FR", "Règle"}, {"ja_JP", "Ruler"}})
        EXPECT_THAT(textsIn(locale),
                    ElementsAre("Ruler", "2.5", displayName, "Ann", "Use freely", "Measures", "Measures",
                                EndsWith("about.txt"), "https://example.invalid/en", "View menu"));
}

TEST_F(Getters, TheLocalizedDescriptionIsCutToTheBuffer)
{
    const int handle = installed(translatedTool());
    // This getter succeeds where the other texts are refused, and it leaves the length at 99.
    // Nulls are turned into '0' so that the comparison and its failure message can show them.
    const auto readInto = [&](uint32_t size) {
        std::string buffer(12, '?');
        uint32_t length = 99;
        EXPECT_EQ(KeltoGetExtensionDescLocalizedText(handle, size, buffer.data(), &length), KELTO_OK);
        EXPECT_EQ(length, 99u);
        std::replace(buffer.begin(), buffer.end(), '\0', '0');
        return buffer;
    };

    // Size 0 leaves no room even for a null, so nothing is written.
    EXPECT_EQ(readInto(0), "????????????");
    EXPECT_EQ(readInto(4), "Mea0????????");
    // Size 11 holds the eight letters of "Measures" and fills the other three bytes with nulls;
    // the twelfth byte lies outside the size and keeps its mark.
    EXPECT_EQ(readInto(11), "Measures000?");
}

TEST_F(Getters, AnUnknownExtensionIsNoEmptyOne)
{
    // One extension is installed so that the calls fail for the handle 42 and not because the
    // catalogue is empty.
    installed(tool("Tool"));
    int number = 7;
    uint32_t length = 7;

    EXPECT_EQ(KeltoGetExtensionStatus(42, &number), KELTO_E_NO_SUCH_EXTENSION);
    // The status gets a value of its own here, -1, since 0 is what a disabled extension gives. The
    // lookup by name below answers 0 for no handle.
    EXPECT_EQ(number, -1);
    EXPECT_EQ(KeltoGetExtensionHandleByName("Nothing", &number), KELTO_E_NO_SUCH_EXTENSION);
    EXPECT_EQ(number, 0);
    for (const TextGetter getter :
         {KeltoGetExtensionName, KeltoGetExtensionVersion, KeltoGetExtensionSignatureCommonName,
          KeltoGetExtensionDisplayName, KeltoGetExtensionAuthor, KeltoGetExtensionLicense, KeltoGetExtensionDescText,
          KeltoGetExtensionDescFilePath, KeltoGetExtensionDescHref, KeltoGetExtensionUIAccess,
          KeltoGetExtensionDescLocalizedText, KeltoGetExtensionMetadata}) {
        length = 7;
        EXPECT_EQ(getter(42, 0, nullptr, &length), KELTO_E_NO_SUCH_EXTENSION);
        // The getters differ in whether they reset the length on failure, and both results pass. A
        // 1 would not: that is the answer for an extension whose text is empty.
        EXPECT_THAT(length, testing::AnyOf(0u, 7u));
    }

    // Type 0 would read as "signed by the maker".
    const struct {
        const char* name;
        int32_t (*getter)(int32_t, int32_t*);
    } numbers[] = {{"signature", KeltoGetExtensionSignatureStatus},
                   {"files", KeltoGetInstalledFilesCount},
                   {"required", KeltoGetRequiredExtensionsCount},
                   {"dependent", KeltoGetDependentExtensionsCount}};
    for (const auto& getter : numbers) {
        number = 7;
        EXPECT_EQ(getter.getter(42, &number), KELTO_E_NO_SUCH_EXTENSION) << getter.name;
        EXPECT_EQ(number, 7) << getter.name;
    }

    int32_t handles[2] = {7, 7};
    EXPECT_EQ(KeltoGetRequiredExtensionList(42, 2, handles), KELTO_E_NO_SUCH_EXTENSION);
    EXPECT_EQ(KeltoGetDependentExtensionList(42, 2, handles), KELTO_E_NO_SUCH_EXTENSION);
    char path[64] = "untouched";
    EXPECT_EQ(KeltoGetNextExtensionInstalledFile(42, -1, sizeof path, path, &number), KELTO_E_NO_SUCH_EXTENSION);
    EXPECT_STREQ(path, "untouched");
    KeltoProductInfo product;
    EXPECT_EQ(KeltoGetProductInfoByExtHandle(42, &product, 1), KELTO_E_NO_SUCH_EXTENSION);
    // Starts as true, so the false below must have been written by the failing call.
    bool updated = true;
    EXPECT_EQ(KeltoIsEULAUpdated(writePackage(tool("Tool", licensed("New"))).c_str(), 42, &updated),
              KELTO_E_NO_SUCH_EXTENSION);
    EXPECT_FALSE(updated);
}

TEST_F(Getters, TheStateIsTheCurrentUsers)
{
    const int handle = installed(tool("Tool"));
    EXPECT_EQ(handleOf("Tool"), handle);
    EXPECT_EQ(enabledState(handle), 1);

    // The extension belongs to ann. For bob the lookup finds no handle, and asking with ann's
    // handle gives 0, the same answer as for a disabled extension.
    restartAs("bob");
    EXPECT_EQ(handleOf("Tool"), 0);
    EXPECT_EQ(enabledState(handle), 0);

    restartAs("ann");
    ASSERT_EQ(disable(handle), KELTO_OK);
    EXPECT_EQ(enabledState(handle), 0);
}

TEST_F(Getters, TheSignerIsKeptFromTheInstall)
{
    const CertificateAuthority authority;
    // The authority has to be among the machine's trusted roots for the signer to count as
    // trusted.
    const TrustedRoots roots(machine, authority);
    const Certificate signer = authority.issueForSigner("Acme");
    const int handle = installed(tool("Signed").sign(signer));
    int type = -5;

    EXPECT_EQ(KeltoGetExtensionSignatureStatus(handle, &type), KELTO_OK);
    EXPECT_EQ(type, KELTO_SIGNATURE_TRUSTED);
    EXPECT_EQ(getText(KeltoGetExtensionSignatureCommonName, handle), "Acme");
    EXPECT_THAT(
        getText(KeltoGetExtensionMetadata, handle),
        EndsWith(R"("signatureStatus":"3rd_party_signed_trusted","signatureCommonName":"Acme","updateUrl":""})"));
}

TEST_F(Getters, FilesAreWalkedWithoutTheirFolders)
{
    // The package places Tool.txt and the folder docs, which holds deep/a.txt. That makes two
    // files; the folders docs and deep are not counted.
    const int handle = installed(tool("Tool", fileXml("docs/", "$userdatafolder/Tools")).file("docs/deep/a.txt"));
    int count = 0;

    EXPECT_EQ(KeltoGetInstalledFilesCount(handle, &count), KELTO_OK);
    const Texts files = installedFiles(handle);
    EXPECT_EQ(count, 2);
    ASSERT_THAT(files, UnorderedElementsAre(machine.userData("Tools/Tool.txt"), EndsWith("\\deep\\a.txt")));

    // The same id can be tried again with a larger buffer.
    std::string buffer(files[0].size(), '?');
    int fileId = -1;
    EXPECT_EQ(KeltoGetNextExtensionInstalledFile(handle, fileId, buffer.size(), buffer.data(), &fileId),
              KELTO_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(fileId, -1);
    EXPECT_THAT(buffer, Each('?'));
}

TEST_F(Getters, DependenciesAreListedInBothDirections)
{
    const int left = installed(tool("Left"));
    const int right = installed(tool("Right"));
    const int top = installed(tool("Top", requiring({"Left", "Right"})));
    int count = -1;
    std::vector<int> handles(3, -7);

    EXPECT_EQ(KeltoGetRequiredExtensionsCount(top, &count), KELTO_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(KeltoGetRequiredExtensionList(top, 1, handles.data()), KELTO_E_BUFFER_TOO_SMALL);
    // Two handles do not fit into one slot, and the list is refused without a partial result. With
    // three slots two are filled and the third keeps -7.
    EXPECT_THAT(handles, Each(-7));
    EXPECT_EQ(KeltoGetRequiredExtensionList(top, 3, handles.data()), KELTO_OK);
    EXPECT_THAT(handles, ElementsAre(left, right, -7));

    EXPECT_EQ(KeltoGetDependentExtensionsCount(left, &count), KELTO_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(KeltoGetDependentExtensionList(left, 1, handles.data()), KELTO_OK);
    EXPECT_EQ(handles[0], top);
}

TEST_F(Getters, ALicenceIsComparedWithThatOfAPackage)
{
    const int handle = installed(tool("Tool", licensed("Use freely")));
    for (const auto& [text, differs] : {std::pair{"Use freely", false}, {"use freely", true}}) {
        // Starts as the opposite of the expected answer, so a call that wrote nothing would fail
        // the test. The second text differs in the case of one letter, which counts as a change.
        bool updated = !differs;
        EXPECT_EQ(KeltoIsEULAUpdated(writePackage(tool("Tool", licensed(text))).c_str(), handle, &updated), KELTO_OK);
        EXPECT_EQ(updated, differs) << text;
    }
    // Whatever the comparisons put into the library's Temp folder while reading the packages has
    // to be gone again.
    EXPECT_THAT(readTree(machine.libraryData("Temp")), IsEmpty());
}

} // namespace
} // namespace kelto_test

/*
 * Checks the two full descriptions of an extension: the JSON text and the fixed-size record
 * KeltoExtensionMetadata. The tests install a package, change its catalogue entry with
 * changeRecord where needed, and read the result back through the C interface. Records are filled
 * with '?' by dirtyRecord first, so that bytes left unwritten, or written by a refused call, can
 * be seen.
 */
#include "Packages.h"

#include "Catalogue/KeltoDBWrapper.h"

#include <cstring>

namespace kelto_test {
namespace {

using namespace testing;
using CORVANE_KELTO::catalogue;
using CORVANE_KELTO::SExtBasicInfo;

class Metadata : public LibraryTest {
protected:
    /// For values that no descriptor can hold.
    static void changeRecord(int handle, const std::function<void(SExtBasicInfo&)>& change)
    {
        SExtBasicInfo info;
        std::vector<int> productIds;
        // The entry is read first so that the fields which the change does not touch are saved
        // with the values they had. A failing ASSERT leaves this helper alone; the calling test
        // goes on.
        ASSERT_EQ(catalogue().getExtBasicInfoById(handle, info, productIds), KELTO_OK);
        change(info);
        ASSERT_EQ(catalogue().saveExtBasicInfo(info, handle), KELTO_OK);
    }

    /// Full of bytes that the library has to overwrite, or to leave.
    static KeltoExtensionMetadata dirtyRecord()
    {
        KeltoExtensionMetadata record;
        // Fills the padding between the members as well, so a later search through the raw bytes
        // covers the whole record.
        std::memset(&record, '?', sizeof record);
        return record;
    }
};

TEST_F(Metadata, TheJsonHasEveryMemberInItsOrder)
{
    const int ruler = installed(translatedTool());
    const std::string first = std::to_string(installed(tool("First", requiring({"Ruler"}))));
    const int second = installed(tool("Second", requiring({"Ruler"})));
    // A disabled extension still counts as a dependent, so its handle stays in the list below.
    ASSERT_EQ(disable(second), KELTO_OK);
    restartAs("ann", "de_DE");

    EXPECT_EQ(getText(KeltoGetExtensionMetadata, ruler),
              R"({"name":"Ruler","displayName":"Lineal","version":"2.5","author":"Änne","status":"enabled",)"
              R"("descriptionContent":"Misst Längen","descriptionFilePath":"info.txt",)"
              R"("descriptionUrl":"https://example.invalid/de","uiAccess":"Menü Ansicht","requiredExtensionList":[],)"
              R"("dependentExtensionList":[)" +
                  first + ',' + std::to_string(second) +
                  R"(],"signatureStatus":"not_signed","signatureCommonName":"","updateUrl":""})");
    EXPECT_THAT(getText(KeltoGetExtensionMetadata, second),
                AllOf(HasSubstr(R"("displayName":"Second",)"), HasSubstr(R"("status":"disabled",)"),
                      HasSubstr(R"("requiredExtensionList":[)" + std::to_string(ruler) + "],")));
}

TEST_F(Metadata, TheJsonEscapesQuotesAndControlCharacters)
{
    const int handle = installed(tool("Tool"));
    // Holds a quote, a backslash followed by the letter n, a real return, line feed and tab, a
    // control character without a short form, and two characters beyond ASCII.
    changeRecord(handle, [](SExtBasicInfo& info) { info.DescText = "a\"b\\n\r\n\t\x1f日本"; });

    // In this raw string the backslash of the text appears doubled, while the real line feed
    // becomes \n. The character 1F gets the long form, and the Japanese text passes unchanged.
    const std::string expected = R"("descriptionContent":"a\"b\\n\r\n\t\u001F日本",)";
    EXPECT_THAT(getText(KeltoGetExtensionMetadata, handle), HasSubstr(expected));
}

TEST_F(Metadata, TheJsonHasAWordForEachSigner)
{
    const int handle = installed(tool("Tool"));
    // The trusted third party has no row here; its word is checked in the getters' tests with a
    // package that is really signed.
    const std::map<int, std::string> words = {{KELTO_SIGNATURE_UNDETERMINED, "signed_trust_undetermined"},
                                              {KELTO_SIGNATURE_NONE, "not_signed"},
                                              {KELTO_SIGNATURE_MAKER, "corvane_signed"},
                                              {KELTO_SIGNATURE_UNTRUSTED, "3rd_party_signed_untrusted"}};
    for (const auto& word : words) {
        changeRecord(handle, [&](SExtBasicInfo& info) { info.SignatureType = word.first; });
        EXPECT_THAT(getText(KeltoGetExtensionMetadata, handle),
                    HasSubstr("\"signatureStatus\":\"" + word.second + '"'));
    }
}

TEST_F(Metadata, TheRecordHoldsBothLanguages)
{
    const int handle = installed(translatedTool());
    changeRecord(handle, [](SExtBasicInfo& info) {
        info.Icon = "icon.png";
        // Longer than its field: the record keeps 127 letters and a null, and the call succeeds
        // all the same.
        info.Publisher = std::string(200, 'p');
        info.Account = "account";
        info.StoreName = "store";
    });
    restartAs("ann", "de_DE");
    KeltoExtensionMetadata r = dirtyRecord();

    ASSERT_EQ(KeltoGetExtensionMetadataStruct(handle, &r), KELTO_OK);

    EXPECT_THAT(
        (Texts{r.name, r.version, r.icon, r.publisher, r.account, r.extIdInFile, r.storeName}),
        ElementsAre("Ruler", "2.5", "icon.png", std::string(127, 'p'), "account", "com.example.ruler", "store"));
    // These fields keep the descriptor's own language whatever the locale; the translations go
    // into the localized fields and the display name.
    EXPECT_THAT((Texts{r.author, r.descHref, r.descSource, r.uiAccess}),
                ElementsAre("Ann", "https://example.invalid/en", EndsWith("about.txt"), "View menu"));
    EXPECT_THAT(
        (Texts{r.displayName, r.localizedAuthor, r.localizedDescHref, r.localizedDescSource, r.localizedUIAccess}),
        ElementsAre("Lineal", "Änne", "https://example.invalid/de", "info.txt", "Menü Ansicht"));
    // The last two numbers are text lengths in bytes without a null: "Measures" has 8, and "Misst
    // Längen" has 12 letters, of which ä takes two bytes in UTF-8, hence 13.
    EXPECT_THAT(
        (std::vector{r.extId, r.enabled, r.specialType, r.signatureType, r.descTextLength, r.localizedDescTextLength}),
        ElementsAre(handle, 1, KELTO_KIND_ORDINARY, KELTO_SIGNATURE_NONE, 8, 13));
    EXPECT_THAT((std::vector{r.multilingual, r.preInstalled, r.showFiles, r.reservedFlag}), ElementsAre(1, 0, 1, 0));
    // Searches the raw bytes for the filling, so the unused tails of the texts and the padding
    // have to be overwritten too.
    EXPECT_THAT(std::string(reinterpret_cast<const char*>(&r), sizeof r), Not(HasSubstr("?")));

    restartAs("ann", "ja_JP");
    ASSERT_EQ(KeltoGetExtensionMetadataStruct(handle, &r), KELTO_OK);
    // Without a translation the record's display name is empty, while KeltoGetExtensionDisplayName
    // falls back to the name. The record still held "Lineal" before this call, so the field must
    // have been cleared.
    EXPECT_STREQ(r.displayName, "");
}

TEST_F(Metadata, TheRecordNamesAtMost32RequiredExtensions)
{
    const int handle = installed(tool("Tool"));
    // From 101 to 132 are 32 handles, which fill the array up to index 31. They belong to no
    // extension installed here; the catalogue stores the dependency regardless.
    for (int other = 101; other <= 132; ++other)
        ASSERT_EQ(catalogue().saveExtDependency(handle, other), KELTO_OK);
    KeltoExtensionMetadata record = dirtyRecord();
    EXPECT_EQ(KeltoGetExtensionMetadataStruct(handle, &record), KELTO_OK);
    EXPECT_EQ(record.requiredExtensions[31], 132);

    ASSERT_EQ(catalogue().saveExtDependency(handle, 133), KELTO_OK);
    record = dirtyRecord();
    // A 33rd entry makes the call refuse the whole record instead of cutting the list, and nothing
    // is written. The JSON has no such limit.
    EXPECT_EQ(KeltoGetExtensionMetadataStruct(handle, &record), KELTO_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(record.name[0], '?');
    EXPECT_THAT(getText(KeltoGetExtensionMetadata, handle), HasSubstr(",132,133]"));
}

TEST_F(Metadata, TheListHasOtherUsersExtensionsAsNotEnabled)
{
    const int anns = installed(tool("Anns"));
    restartAs("bob");
    const int bobs = installed(tool("Bobs"));
    std::vector<KeltoExtensionMetadata> records(2, dirtyRecord());
    int count = 0;

    EXPECT_EQ(KeltoGetCountOfExtensions(&count), KELTO_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(KeltoGetExtensions(1, records.data()), KELTO_E_BUFFER_TOO_SMALL);
    // For the single record another user's extension fails just like the unknown handle 42. The
    // list below and the JSON do include it, as not enabled.
    EXPECT_EQ(KeltoGetExtensionMetadataStruct(anns, records.data()), KELTO_E_DB_NO_ROW);
    EXPECT_EQ(KeltoGetExtensionMetadataStruct(42, records.data()), KELTO_E_DB_NO_ROW);
    EXPECT_EQ(records[0].name[0], '?');

    ASSERT_EQ(KeltoGetExtensions(2, records.data()), KELTO_OK);
    EXPECT_THAT((std::vector{records[0].extId, records[0].enabled, records[1].extId, records[1].enabled}),
                ElementsAre(anns, 0, bobs, 1));
    EXPECT_THAT(getText(KeltoGetExtensionMetadata, anns), HasSubstr(R"("status":"disabled")"));
}

} // namespace
} // namespace kelto_test

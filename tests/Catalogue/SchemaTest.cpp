/*
 * Checks the catalogue's file format and what a start does with the file it finds. A new file must
 * get exactly the tables, indexes and references listed here, an older one is completed, and a
 * current one is left untouched byte for byte. The remaining tests cover starts that fail and the
 * state in which they leave the file and db. Tests change the stored file through sql() or
 * writeFile(), then call restart() or startup() and look at the result. A change to the format has
 * to be made in these lists as well.
 */
#include "CatalogueTest.h"

namespace kelto_test {
namespace {

using SchemaTest = CatalogueTest;

/// A column is its name, ":" and the first letter of its type, then "!" for NOT NULL, "#n" for its place in the primary
/// key, and "=" with its default.
const std::map<std::string, std::string> kTables = {
    {"Tb_ProductInfo", "ProdID:I!#1 ProdName:T! DisplayName:T! FamilyName:T='' ProdVersion:T! RQXEntryName:T! "
                       "AppPath:T! LocaleInfo:T=''"},
    {"Tb_ProductInfoV2", "ProdID:I!#1 ProdName:T! DisplayName:T! FamilyName:T='' ProdVersion:T! RQXEntryName:T! "
                         "AppPath:T! LocaleInfo:T='' SuiteID:I!"},
    {"Tb_OndriConfig", "ProdID:I!#1 KeyName:T!#2 KeyValue:T!"},
    {"Tb_BlackList", "ProdID:I!#1 ExtName:T!#2"},
    {"Tb_UserInfo", "UserID:I!#1 UserName:T!"},
    {"Tb_ExtBasicInfo", "ExtID:I!#1 FilePath:T! ExtName:T! ExtIDInFile:T! ExtVersion:T! AuthorName:T! ExtDestType:I!=9 "
                        "Multilingual:I!=0 PreInstalled:I!=0 SignatureType:I!=-1 NeedRestart:I!=0 ShowFiles:I!=0 "
                        "SpecialType:I!=0 ForceQuit:I!=0 InstalledTime:T! Icon:T='' DescText:T='' DescHref:T='' "
                        "DescSource:T='' UpdateURL:T='' UpdateMethod:T='' EULA:T='' UIAccess:T='' ConfigChanges:T='' "
                        "HelpChanges:T='' Publisher:T='' StoreName:T='' Account:T=''"},
    {"Tb_ExtProductMap", "ExtID:I!#1 ProdID:I!#2"},
    {"Tb_ExtStatus", "ExtID:I!#1 UserID:I!#2 Enabled:I!=1"},
    {"Tb_ExtL10nInfo", "ExtID:I!#1 Locale:T!#2 NameResStr:T='' AuthorResStr:T='' DescResStr:T='' DescHrefResStr:T='' "
                       "DescSourceResStr:T='' EULAResStr:T='' UIAccessResStr:T=''"},
    {"Tb_ExtProductInfo", "ExtID:I! ProdName:T='' FamilyName:T='' MinVersion:T='' MaxVersion:T='' Required:I!=0 "
                          "LeftOpen:I!=0 RightOpen:I!=0 Platform:I!=0 Bit:I!=0"},
    {"Tb_ExtFileInfo", "ExtID:I! FileSrc:T! FileDest:T='' Platform:I!=0 Shared:I!=0 SysFile:I!=0 WinExt:T='' "
                       "IsResFile:I!=0 FileType:I!=0 MinVersion:T='' MaxVersion:T='' Locale:T='' Products:T='' "
                       "AddToTrustFile:I!=0"},
    {"Tb_CustomTokenInfo", "ExtID:I!#1 TokenName:T!#2 TokenValue:T!"},
    {"Tb_ExtDependencyInfo", "ExtID:I!#1 ExtName:T!#2"},
    {"Tb_ExtDependency", "ExtID:I!#1 RequiredExtID:I!#2"},
    {"Tb_FilePath", "FileID:I!#1 FileSrc:T! FilePath:T! FileType:I!=0 IsFolder:I!=0 IsShared:I!=0 IsSysFile:I!=0 "
                    "IsResFile:I!=0 IsKlSpecific:I!=0 AddToTrustFile:I!=0"},
    {"Tb_ExtFileMap", "ExtID:I!#1 FileID:I!#2"},
    {"Tb_ExtSetInfo", "SetID:I!#1 SetName:T! ProdID:I! UserID:I! SetType:I!=0"},
    {"Tb_ExtSetStatus", "ProdID:I!#1 UserID:I!#2 ActiveSetID:I!"},
    {"Tb_ExtSetConfig", "SetID:I! EnabledExtID:I!"},
    {"Tb_ConfigParam", "ParamName:T!#1 ParamValue:T!"},
    {"Tb_NonQbkFileType", "Type:T!#1 ProdID:I!#2 Destination:T! ProdName:T='' Version:T=''"},
    {"Tb_SyncInfo", "BazloId:T!#1 BundleId:T='' Title:T='' LastModifyDate:T='' Version:T='' UserID:I!#2 URL:T=''"},
    {"Tb_FailedExtensions", "CorvaneId:T!#1 ExtensionId:T!#2 Reason:I RetryTimePrevious:I RetryTimeLast:I! "
                            "InstallationFailure:B! PPQuit:T"},
};

// The name and definition of everything in the schema, sorted so that two catalogues can be
// compared. The indexes SQLite makes for keys have no SQL text; without ifnull their whole line
// would be NULL and the name lost.
constexpr char kDefinitions[] = "SELECT name || ifnull(sql, '') FROM sqlite_master ORDER BY name";

TEST_F(SchemaTest, ANewCatalogueHasTheColumnsOfTheFormat)
{
    std::map<std::string, std::string> tables;
    // Leaves out only indexes, so an unexpected view or trigger would turn up as an extra entry.
    for (const std::string& name : sql("SELECT name FROM sqlite_master WHERE type<>'index'")) {
        // Builds the notation of kTables from the table's columns. A required integer that is the
        // first key column, ProdID for instance, becomes "ProdID:I!#1". The pk value is 0 outside
        // the key, which iif turns into nothing, and ifnull does the same for a missing default.
        // The word notnull is an SQL keyword and has to be quoted.
        tables[name] = sql("SELECT group_concat(name || ':' || substr(type, 1, 1) || iif(\"notnull\", '!', '') || "
                           "iif(pk, '#' || pk, '') || ifnull('=' || dflt_value, ''), ' ') "
                           "FROM pragma_table_info('" +
                           name + "')")
                           .at(0);
    }
    EXPECT_EQ(tables, kTables);
    EXPECT_EQ(tables.size(), 23u);
    // The version is the only parameter a new catalogue holds.
    EXPECT_THAT(sql("SELECT * FROM Tb_ConfigParam"), ElementsAre("DBVersion|2.1"));
    EXPECT_THAT(sql("PRAGMA journal_mode"), ElementsAre("delete"));
    // The header's mark for UTF-8. An engine built without UTF-16 does not answer the pragma.
    EXPECT_EQ(readFile(file).substr(56, 4), std::string("\0\0\0\1", 4));
    EXPECT_TRUE(context().isNewDB);
}

TEST_F(SchemaTest, ANewCatalogueHasTheIndexesAndReferencesOfTheFormat)
{
    // An origin of 'u' marks the index of a UNIQUE constraint. Its name is made up by SQLite, so
    // the word "unique" takes its place. Indexes of primary keys are left out, as kTables covers
    // the keys.
    EXPECT_THAT(sql("SELECT iif(origin='u', 'unique', i.name), t.name, c.name FROM sqlite_master t, "
                    "pragma_index_list(t.name) i, pragma_index_info(i.name) c WHERE origin<>'pk'"),
                UnorderedElementsAre("IDX_EXTNAME|Tb_ExtBasicInfo|ExtName", "IDX_FILEPATH|Tb_FilePath|FilePath",
                                     "IDX_SETID|Tb_ExtSetConfig|SetID", "unique|Tb_UserInfo|UserName",
                                     "unique|Tb_ProductInfo|DisplayName", "unique|Tb_ProductInfo|RQXEntryName",
                                     "unique|Tb_ProductInfoV2|DisplayName", "unique|Tb_ProductInfoV2|RQXEntryName"));

    // The references that differ from the usual one. Deleting a set takes its configuration along,
    // while dependencies, file links and the active set declare no action.
    std::vector<std::string> references = {"Tb_ExtDependency|ExtID|Tb_ExtBasicInfo|ExtID|NO ACTION",
                                           "Tb_ExtDependency|RequiredExtID|Tb_ExtBasicInfo|ExtID|NO ACTION",
                                           "Tb_ExtFileMap|FileID|Tb_FilePath|FileID|NO ACTION",
                                           "Tb_ExtSetStatus|ActiveSetID|Tb_ExtSetInfo|SetID|NO ACTION",
                                           "Tb_ExtSetConfig|SetID|Tb_ExtSetInfo|SetID|CASCADE",
                                           "Tb_ExtSetConfig|EnabledExtID|Tb_ExtBasicInfo|ExtID|CASCADE"};
    // Tables whose rows are declared to go with their extension. Tb_ExtProductMap is missing on
    // purpose of the format: it has no reference at all.
    for (const std::string table : {"Tb_ExtStatus", "Tb_ExtL10nInfo", "Tb_ExtProductInfo", "Tb_ExtFileInfo",
                                    "Tb_CustomTokenInfo", "Tb_ExtDependencyInfo", "Tb_ExtFileMap"})
        references.push_back(table + "|ExtID|Tb_ExtBasicInfo|ExtID|CASCADE");
    EXPECT_THAT(sql("SELECT t.name, k.\"from\", k.\"table\", k.\"to\", k.on_delete "
                    "FROM sqlite_master t, pragma_foreign_key_list(t.name) k"),
                testing::UnorderedElementsAreArray(references));
}

TEST_F(SchemaTest, ALaterStartWritesNothing)
{
    const std::string before = readFile(file);
    // A second start on an open catalogue is refused and must not write either.
    EXPECT_EQ(db.startup(file), kDbAlreadyOpen);
    EXPECT_EQ(restart(), kOk);
    EXPECT_FALSE(context().isNewDB);
    // Compared inside EXPECT_TRUE, so that a failure does not print the binary contents.
    EXPECT_TRUE(readFile(file) == before);
}

TEST_F(SchemaTest, AnOldCatalogueIsBroughtUpToDate)
{
    const auto current = sql(kDefinitions);
    // Without these four tables and with version 2.0 the file looks like an older catalogue. The
    // definitions were read beforehand to compare with afterwards.
    for (const std::string table : {"Tb_ProductInfoV2", "Tb_NonQbkFileType", "Tb_SyncInfo", "Tb_FailedExtensions"})
        sql("DROP TABLE " + table);
    sql("UPDATE Tb_ConfigParam SET ParamValue='2.0'");
    sql("INSERT INTO Tb_ProductInfo VALUES(3,'old','Old','','1','old-1','D:','')");

    ASSERT_EQ(restart(), kOk);
    EXPECT_FALSE(context().isNewDB);
    // Compares the text of the definitions too, so an upgrade must create the tables with the same
    // statements as a new catalogue.
    EXPECT_EQ(sql(kDefinitions), current);
    EXPECT_THAT(sql("SELECT * FROM Tb_ConfigParam"), ElementsAre("DBVersion|2.1"));
    EXPECT_THAT(sql("SELECT ProdName FROM Tb_ProductInfo"), ElementsAre("old"));
    // Products of the old table are neither moved nor copied: the row stays there and the new
    // table starts empty.
    EXPECT_THAT(sql("SELECT * FROM Tb_ProductInfoV2"), IsEmpty());
}

TEST_F(SchemaTest, AVersionStepThatWasInterruptedIsFinishedAndALaterVersionIsKept)
{
    addProduct(3);
    // With 2.0 stored, the new tables already exist and only the version is behind: the start
    // raises it to 2.1. A later version such as 3.0 is not lowered. Product 3 must survive both
    // starts, so the existing table may not be created afresh.
    for (const auto& [stored, afterwards] : {std::pair{"2.0", "2.1"}, {"3.0", "3.0"}}) {
        db.updateConfigValueByKey("DBVersion", stored);
        EXPECT_EQ(restart(), kOk);
        EXPECT_THAT(sql("SELECT ParamValue FROM Tb_ConfigParam"), ElementsAre(afterwards));
    }
    EXPECT_THAT(sql("SELECT ProdID FROM Tb_ProductInfoV2"), ElementsAre("3"));
}

TEST_F(SchemaTest, AnOldTableOfStoreRecordsIsReplacedOnlyWhileItIsEmpty)
{
    const auto current = sql(kDefinitions);
    sql("DROP TABLE Tb_SyncInfo");
    // A table with the right name but only one column. While it holds a row, the start succeeds
    // and leaves it alone, since replacing it would lose the record.
    sql("CREATE TABLE Tb_SyncInfo (BazloId TEXT)");
    sql("INSERT INTO Tb_SyncInfo VALUES('7')");
    ASSERT_EQ(restart(), kOk);
    EXPECT_THAT(sql("SELECT * FROM Tb_SyncInfo"), ElementsAre("7"));

    // Now nothing can be lost, and the next start puts the current definition in its place.
    sql("DELETE FROM Tb_SyncInfo");
    ASSERT_EQ(restart(), kOk);
    EXPECT_EQ(sql(kDefinitions), current);
}

TEST_F(SchemaTest, ACreationThatFailsLeavesNoneOfItsTables)
{
    db.shutdown();
    // SQLite takes an empty file for an empty database, so a table can be added that clashes with
    // one the start will create.
    writeFile(file, "");
    sql("CREATE TABLE Tb_FilePath (InTheWay TEXT)");

    EXPECT_EQ(restart(), kDbSchemaFailed);
    EXPECT_TRUE(context().isNewDB);
    // The tables created along with Tb_FilePath are rolled back. Tb_FailedExtensions remains, so
    // it is not part of that transaction.
    EXPECT_THAT(sql("SELECT name FROM sqlite_master WHERE type='table'"),
                ElementsAre("Tb_FilePath", "Tb_FailedExtensions"));
    EXPECT_THAT(logText(), HasSubstr("CreateAllTable failed: "));
    EXPECT_EQ(returnData("msgdberrormsg"), "<unset>");
}

TEST_F(SchemaTest, AFileThatIsNoDatabaseOrIsCutShortIsLeftAsItWas)
{
    const std::string whole = readFile(file);
    // Text shorter and longer than a database header, followed by a real catalogue cut at several
    // lengths: 16 bytes hold just SQLite's signature, 100 the full header, and the last one lacks
    // a single byte.
    std::vector<std::string> contents = {"x", "no database", std::string(8192, 'x')};
    for (const size_t size :
         {size_t{16}, size_t{100}, size_t{4096}, whole.size() / 2, whole.size() - 4096, whole.size() - 1})
        contents.push_back(whole.substr(0, size));

    for (const std::string& content : contents) {
        SCOPED_TRACE(content.size());
        // Returns kOk in every round, also after a failed start, because such a start leaves the
        // catalogue open.
        EXPECT_EQ(db.shutdown(), kOk);
        writeFile(file, content);
        EXPECT_EQ(db.startup(file), kDbOpenFailed);
        // The failed start may not repair, complete or empty the file.
        EXPECT_TRUE(readFile(file) == content);
        // Still counts as open after the failure, so shutdown() has to come before the next
        // attempt.
        EXPECT_EQ(db.startup(file), kDbAlreadyOpen);
    }
}

TEST_F(SchemaTest, APathThatCannotBeOpenedLeavesTheCatalogueClosed)
{
    db.shutdown();
    EXPECT_EQ(db.startup(machine.path("no folder/Kelto.db")), kDbOpenFailed);
    EXPECT_THAT(logText(), testing::ContainsRegex("Failed to connectdb:.*unable to open"));
    // Unlike a file with bad contents, a path that cannot be opened leaves nothing to shut down.
    EXPECT_EQ(db.shutdown(), kDbNotOpen);
    // The path must be taken literally. Read as a URI, the # would cut it off and %3F would turn
    // into a question mark, so the file would get another name. The letters outside ASCII are
    // UTF-8.
    EXPECT_EQ(db.startup(machine.path("\xC3\xA9 #%3F\xE6\x97\xA5.db")), kOk);
    EXPECT_TRUE(exists(machine.path("\xC3\xA9 #%3F\xE6\x97\xA5.db")));
}

} // namespace
} // namespace kelto_test

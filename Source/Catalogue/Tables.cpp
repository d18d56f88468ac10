#include "Catalogue/Tables.h"

namespace CORVANE_KELTO {

/// The products as format "2.0" kept them. Neither read nor written.
constexpr char kCreateProductInfo[] = R"(CREATE TABLE 'Tb_ProductInfo' (
    'ProdID' INTEGER PRIMARY KEY NOT NULL,
    'ProdName' TEXT NOT NULL,
    'DisplayName' TEXT NOT NULL UNIQUE,
    'FamilyName' TEXT DEFAULT (''),
    'ProdVersion' TEXT NOT NULL,
    'RQXEntryName' TEXT NOT NULL UNIQUE,
    'AppPath' TEXT NOT NULL,
    'LocaleInfo' TEXT DEFAULT ('')
))";

constexpr char kCreateProductInfoV2[] = R"(CREATE TABLE 'Tb_ProductInfoV2' (
    'ProdID' INTEGER PRIMARY KEY NOT NULL,
    'ProdName' TEXT NOT NULL,
    'DisplayName' TEXT NOT NULL UNIQUE,
    'FamilyName' TEXT DEFAULT (''),
    'ProdVersion' TEXT NOT NULL,
    'RQXEntryName' TEXT NOT NULL UNIQUE,
    'AppPath' TEXT NOT NULL,
    'LocaleInfo' TEXT DEFAULT (''),
    'SuiteID' INTEGER NOT NULL
))";

/// A product's path tokens.
constexpr char kCreateOndriConfig[] = R"(CREATE TABLE 'Tb_OndriConfig' (
    'ProdID' INTEGER NOT NULL,
    'KeyName' TEXT NOT NULL,
    'KeyValue' TEXT NOT NULL,
    PRIMARY KEY (ProdID, KeyName)
))";

constexpr char kCreateBlackList[] = R"(CREATE TABLE 'Tb_BlackList' (
    'ProdID' INTEGER NOT NULL,
    'ExtName' TEXT NOT NULL,
    PRIMARY KEY (ProdID, ExtName)
))";

constexpr char kCreateUserInfo[] = R"(CREATE TABLE 'Tb_UserInfo' (
    'UserID' INTEGER PRIMARY KEY NOT NULL,
    'UserName' TEXT NOT NULL UNIQUE
))";

constexpr char kCreateExtBasicInfo[] = R"(CREATE TABLE 'Tb_ExtBasicInfo' (
    'ExtID' INTEGER PRIMARY KEY NOT NULL,
    'FilePath' TEXT NOT NULL,
    'ExtName' TEXT NOT NULL,
    'ExtIDInFile' TEXT NOT NULL,
    'ExtVersion' TEXT NOT NULL,
    'AuthorName' TEXT NOT NULL,
    'ExtDestType' INTEGER NOT NULL DEFAULT 9 CHECK (ExtDestType IN (0,2,4,9)),
    'Multilingual' INTEGER NOT NULL DEFAULT 0 CHECK (Multilingual IN (0,1)),
    'PreInstalled' INTEGER NOT NULL DEFAULT 0 CHECK (PreInstalled IN (0,1)),
    'SignatureType' INTEGER NOT NULL DEFAULT -1 CHECK (SignatureType IN (-1,0,1,2,3,4)),
    'NeedRestart' INTEGER NOT NULL DEFAULT 0 CHECK (NeedRestart IN (0,1)),
    'ShowFiles' INTEGER NOT NULL DEFAULT 0 CHECK (ShowFiles IN (0,1)),
    'SpecialType' INTEGER NOT NULL DEFAULT 0,
    'ForceQuit' INTEGER NOT NULL DEFAULT 0 CHECK (ForceQuit IN (0,1)),
    'InstalledTime' TEXT NOT NULL,
    'Icon' TEXT DEFAULT (''),
    'DescText' TEXT DEFAULT (''),
    'DescHref' TEXT DEFAULT (''),
    'DescSource' TEXT DEFAULT (''),
    'UpdateURL' TEXT DEFAULT (''),
    'UpdateMethod' TEXT DEFAULT (''),
    'EULA' TEXT DEFAULT (''),
    'UIAccess' TEXT DEFAULT (''),
    'ConfigChanges' TEXT DEFAULT (''),
    'HelpChanges' TEXT DEFAULT (''),
    'Publisher' TEXT DEFAULT (''),
    'StoreName' TEXT DEFAULT (''),
    'Account' TEXT DEFAULT ('')
))";

/// The products that an extension is installed for.
constexpr char kCreateExtProductMap[] = R"(CREATE TABLE 'Tb_ExtProductMap' (
    'ExtID' INTEGER NOT NULL,
    'ProdID' INTEGER NOT NULL,
    PRIMARY KEY (ExtID, ProdID)
))";

/// UserID -1 stands for all users.
constexpr char kCreateExtStatus[] = R"(CREATE TABLE 'Tb_ExtStatus' (
    'ExtID' INTEGER NOT NULL REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE,
    'UserID' INTEGER NOT NULL,
    'Enabled' INTEGER NOT NULL DEFAULT 1 CHECK (Enabled IN (0,1)),
    PRIMARY KEY (ExtID, UserID)
))";

constexpr char kCreateExtL10nInfo[] = R"(CREATE TABLE 'Tb_ExtL10nInfo' (
    'ExtID' INTEGER NOT NULL REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE,
    'Locale' TEXT NOT NULL,
    'NameResStr' TEXT DEFAULT (''),
    'AuthorResStr' TEXT DEFAULT (''),
    'DescResStr' TEXT DEFAULT (''),
    'DescHrefResStr' TEXT DEFAULT (''),
    'DescSourceResStr' TEXT DEFAULT (''),
    'EULAResStr' TEXT DEFAULT (''),
    'UIAccessResStr' TEXT DEFAULT (''),
    PRIMARY KEY (ExtID, Locale)
))";

/// The products that an extension's descriptor asks for.
constexpr char kCreateExtProductInfo[] = R"(CREATE TABLE 'Tb_ExtProductInfo' (
    'ExtID' INTEGER NOT NULL REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE,
    'ProdName' TEXT DEFAULT (''),
    'FamilyName' TEXT DEFAULT (''),
    'MinVersion' TEXT DEFAULT (''),
    'MaxVersion' TEXT DEFAULT (''),
    'Required' INTEGER NOT NULL DEFAULT 0 CHECK (Required IN (0,1)),
    'LeftOpen' INTEGER NOT NULL DEFAULT 0 CHECK (LeftOpen IN (0,1)),
    'RightOpen' INTEGER NOT NULL DEFAULT 0 CHECK (RightOpen IN (0,1)),
    'Platform' INTEGER NOT NULL DEFAULT 0 CHECK (Platform IN (0,1,2)),
    'Bit' INTEGER NOT NULL DEFAULT 0 CHECK (Bit IN (0,1,2))
))";

/// The descriptor's file entries, with their tokens unresolved.
constexpr char kCreateExtFileInfo[] = R"(CREATE TABLE 'Tb_ExtFileInfo' (
    'ExtID' INTEGER NOT NULL REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE,
    'FileSrc' TEXT NOT NULL,
    'FileDest' TEXT DEFAULT (''),
    'Platform' INTEGER NOT NULL DEFAULT 0 CHECK (Platform IN (0,1,2)),
    'Shared' INTEGER NOT NULL DEFAULT 0 CHECK (Shared IN (0,1)),
    'SysFile' INTEGER NOT NULL DEFAULT 0 CHECK (SysFile IN (0,1)),
    'WinExt' TEXT DEFAULT (''),
    'IsResFile' INTEGER NOT NULL DEFAULT 0 CHECK (IsResFile IN (0,1)),
    'FileType' INTEGER NOT NULL DEFAULT 0 CHECK (FileType IN (0,1,2)),
    'MinVersion' TEXT DEFAULT (''),
    'MaxVersion' TEXT DEFAULT (''),
    'Locale' TEXT DEFAULT (''),
    'Products' TEXT DEFAULT (''),
    'AddToTrustFile' INTEGER NOT NULL DEFAULT 0 CHECK (AddToTrustFile IN (0,1))
))";

constexpr char kCreateCustomTokenInfo[] = R"(CREATE TABLE 'Tb_CustomTokenInfo' (
    'ExtID' INTEGER NOT NULL REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE,
    'TokenName' TEXT NOT NULL,
    'TokenValue' TEXT NOT NULL,
    PRIMARY KEY (ExtID, TokenName)
))";

constexpr char kCreateExtDependencyInfo[] = R"(CREATE TABLE 'Tb_ExtDependencyInfo' (
    'ExtID' INTEGER NOT NULL REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE,
    'ExtName' TEXT NOT NULL,
    PRIMARY KEY (ExtID, ExtName)
))";

constexpr char kCreateExtDependency[] = R"(CREATE TABLE 'Tb_ExtDependency' (
    'ExtID' INTEGER NOT NULL REFERENCES Tb_ExtBasicInfo (ExtID),
    'RequiredExtID' INTEGER NOT NULL REFERENCES Tb_ExtBasicInfo (ExtID),
    PRIMARY KEY (ExtID, RequiredExtID)
))";

/// Each placed path once, however many extensions placed it.
constexpr char kCreateFilePath[] = R"(CREATE TABLE 'Tb_FilePath' (
    'FileID' INTEGER PRIMARY KEY NOT NULL,
    'FileSrc' TEXT NOT NULL,
    'FilePath' TEXT NOT NULL,
    'FileType' INTEGER NOT NULL DEFAULT 0 CHECK (FileType IN (0,1,2)),
    'IsFolder' INTEGER NOT NULL DEFAULT 0 CHECK (IsFolder IN (0,1)),
    'IsShared' INTEGER NOT NULL DEFAULT 0 CHECK (IsShared IN (0,1)),
    'IsSysFile' INTEGER NOT NULL DEFAULT 0 CHECK (IsSysFile IN (0,1)),
    'IsResFile' INTEGER NOT NULL DEFAULT 0 CHECK (IsResFile IN (0,1)),
    'IsKlSpecific' INTEGER NOT NULL DEFAULT 0 CHECK (IsKlSpecific IN (0,1)),
    'AddToTrustFile' INTEGER NOT NULL DEFAULT 0 CHECK (AddToTrustFile IN (0,1))
))";

constexpr char kCreateExtFileMap[] = R"(CREATE TABLE 'Tb_ExtFileMap' (
    'ExtID' INTEGER NOT NULL REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE,
    'FileID' INTEGER NOT NULL REFERENCES Tb_FilePath (FileID),
    PRIMARY KEY (ExtID, FileID)
))";

/// This library never fills the three tables of extension sets.
constexpr char kCreateExtSetInfo[] = R"(CREATE TABLE 'Tb_ExtSetInfo' (
    'SetID' INTEGER PRIMARY KEY NOT NULL,
    'SetName' TEXT NOT NULL,
    'ProdID' INTEGER NOT NULL,
    'UserID' INTEGER NOT NULL,
    'SetType' INTEGER NOT NULL DEFAULT 0 CHECK (SetType IN (0,1,2))
))";

constexpr char kCreateExtSetStatus[] = R"(CREATE TABLE 'Tb_ExtSetStatus' (
    'ProdID' INTEGER NOT NULL,
    'UserID' INTEGER NOT NULL,
    'ActiveSetID' INTEGER NOT NULL REFERENCES Tb_ExtSetInfo (SetID),
    PRIMARY KEY (ProdID, UserID)
))";

constexpr char kCreateExtSetConfig[] = R"(CREATE TABLE 'Tb_ExtSetConfig' (
    'SetID' INTEGER NOT NULL REFERENCES Tb_ExtSetInfo (SetID) ON DELETE CASCADE,
    'EnabledExtID' INTEGER NOT NULL REFERENCES Tb_ExtBasicInfo (ExtID) ON DELETE CASCADE
))";

constexpr char kCreateConfigParam[] = R"(CREATE TABLE 'Tb_ConfigParam' (
    'ParamName' TEXT PRIMARY KEY NOT NULL,
    'ParamValue' TEXT NOT NULL
))";

constexpr char kCreateNonQbkFileType[] = R"(CREATE TABLE 'Tb_NonQbkFileType' (
    'Type' TEXT NOT NULL,
    'ProdID' INTEGER NOT NULL,
    'Destination' TEXT NOT NULL,
    'ProdName' TEXT DEFAULT (''),
    'Version' TEXT DEFAULT (''),
    PRIMARY KEY (Type, ProdID)
))";

/// What a user acquired in the store.
constexpr char kCreateSyncInfo[] = R"(CREATE TABLE 'Tb_SyncInfo' (
    'BazloId' TEXT NOT NULL,
    'BundleId' TEXT DEFAULT (''),
    'Title' TEXT DEFAULT (''),
    'LastModifyDate' TEXT DEFAULT (''),
    'Version' TEXT DEFAULT (''),
    'UserID' INTEGER NOT NULL,
    'URL' TEXT DEFAULT (''),
    PRIMARY KEY (BazloId, UserID)
))";

constexpr char kCreateFailedExtensions[] = R"(CREATE TABLE IF NOT EXISTS 'Tb_FailedExtensions' (
    'CorvaneId' TEXT NOT NULL,
    'ExtensionId' TEXT NOT NULL,
    'Reason' INTEGER,
    'RetryTimePrevious' INTEGER,
    'RetryTimeLast' INTEGER NOT NULL,
    'InstallationFailure' BOOLEAN NOT NULL,
    'PPQuit' TEXT,
    PRIMARY KEY (CorvaneId, ExtensionId)
))";

constexpr const char* kStatements[] = {
    "PRAGMA encoding = 'UTF-8'",
    // The engine ignores this inside a transaction, so no reference is enforced and no deletion cascades. Removals
    // rely on that: each deletes its own dependent rows, and leaves some standing on purpose.
    "PRAGMA foreign_keys = ON",
    kCreateProductInfo,
    kCreateProductInfoV2,
    kCreateOndriConfig,
    kCreateBlackList,
    kCreateUserInfo,
    kCreateExtBasicInfo,
    kCreateExtProductMap,
    kCreateExtStatus,
    kCreateExtL10nInfo,
    kCreateExtProductInfo,
    kCreateExtFileInfo,
    kCreateCustomTokenInfo,
    kCreateExtDependencyInfo,
    kCreateExtDependency,
    kCreateFilePath,
    kCreateExtFileMap,
    kCreateExtSetInfo,
    kCreateExtSetStatus,
    kCreateExtSetConfig,
    kCreateConfigParam,
    kCreateNonQbkFileType,
    kCreateSyncInfo,
    kCreateFailedExtensions,
    "INSERT INTO 'Tb_ConfigParam' VALUES('DBVersion','2.1')",
    "CREATE INDEX IDX_EXTNAME ON Tb_ExtBasicInfo (ExtName)",
    "CREATE INDEX IDX_FILEPATH ON Tb_FilePath (FilePath)",
    "CREATE INDEX IDX_SETID ON Tb_ExtSetConfig (SetID)",
};

constexpr std::span<const char* const> kSchemaStatements = kStatements;

} // namespace CORVANE_KELTO

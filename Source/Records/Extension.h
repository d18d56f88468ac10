// An installed extension, as the catalogue keeps it.
#pragma once

#include "Records/Descriptor.h"

#include <map>
#include <string>

namespace CORVANE_KELTO {

/// Where an extension's payload lies: outside the home folder, inside it, or both.
enum EDestType : int { kDestPerMachine = 0, kDestPerUser = 2, kDestMixed = 4, kDestUndetermined = 9 };

/// The user of a status row that holds for everybody.
constexpr int kAllUsers = -1;

/// The extension's row with the user's status row. Flags are 0 or 1.
struct SExtBasicInfo {
    int UserID = 0;
    /// The copy of the package in the store.
    std::string FilePath;
    std::string ExtName;
    std::string ExtIDInFile;
    std::string ExtVersion;
    std::string AuthorName;
    /// An EDestType.
    int ExtDestType = 0;
    int Multilingual = 0;
    int Enabled = 0;
    int PreInstalled = 0;
    /// A KeltoSignatureType.
    int SignatureType = 0;
    int NeedRestart = 0;
    int ShowFiles = 0;
    /// A KeltoSpecialType.
    int SpecialType = 0;
    int ForceQuit = 0;
    std::string Icon;
    std::string InstalledTime;
    std::string DescText;
    std::string DescHref;
    std::string DescSource;
    std::string UpdateURL;
    std::string UpdateMethod;
    std::string EULA;
    std::string UIAccess;
    std::string ConfigChanges;
    std::string HelpChanges;
    std::string Publisher;
    std::string StoreName;
    std::string Account;
    int ExtID = 0;
};

/// The texts of one locale.
struct SExtL10nInfo {
    std::string Locale;
    std::string NameResStr;
    std::string AuthorResStr;
    std::string DescResStr;
    std::string DescHrefResStr;
    std::string DescSourceResStr;
    std::string EULAResStr;
    std::string UIAccessResStr;
};

/// By locale.
using L10nInfos = std::map<std::string, SExtL10nInfo>;

/// A file or folder that an install places.
struct SInstalledFileInfo {
    /// -1 until the catalogue has it.
    int FileID = -1;
    /// Relative to the package.
    std::string FileSrc;
    /// What the install copies from. Never stored.
    std::string FullSrcPath;
    std::string FilePath;
    KeltoContentFileType FileType = kFileTypeOrdinary;
    bool IsFolder = false;
    bool IsShared = false;
    bool IsSysFile = false;
    bool IsResFile = false;
    /// It lies in the extension's own folder of the store.
    bool IsKlSpecific = false;
    bool AddToTrustFile = false;
};

/// A local user, on whose behalf an operation for all users runs.
struct SUserHomeInfo {
    int UserID = 0;
    std::string UserName;
    std::string HomeFolder;
};

/// A signer's distinguished name, common name and organisational unit.
struct SSignerCertInfo {
    std::string dn;
    std::string cn;
    std::string ou;
    /// Why the signer is not trusted, in an author's words; empty when it is.
    std::string distrust;
};

} // namespace CORVANE_KELTO

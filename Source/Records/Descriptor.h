// A package's descriptor, parsed.
#pragma once

#include <kelto/types.h>

#include <set>
#include <string>
#include <vector>

namespace CORVANE_KELTO {

// The numbers of these enumerations are stored in the catalogue.
enum KeltoPlatform : int { kPlatformAny = 0, kPlatformMac = 1, kPlatformWin = 2 };
enum KeltoProductBitType : int { kBitUnspecified = 0, kBit32 = 1, kBit64 = 2 };
enum KeltoContentFileType : int { kFileTypeNotSet = -1, kFileTypeOrdinary = 0, kFileTypeHtml = 1, kFileTypePlugin = 2 };

/// A "product" element: a host that the extension is for. An empty bound is open.
struct SExtProductInfo {
    std::string ProdName;
    std::string MinVersion;
    bool Required = false;
    std::string MaxVersion;
    std::string FamilyName;
    KeltoPlatform Platform = kPlatformAny;
    KeltoProductBitType Bit = kBitUnspecified;
};

/// A "file" element.
struct SExtFileInfo {
    std::string FileSrc;
    std::string FileDest;
    std::set<std::string> Products;
    KeltoPlatform Platform = kPlatformAny;
    bool Shared = false;
    bool SysFile = false;
    std::string WinExt;
    bool IsResFile = false;
    KeltoContentFileType FileType = kFileTypeNotSet;
    bool AddToTrustFile = false;
    std::string Locale;
    std::string MinVersion;
    std::string MaxVersion;

    /// Adds the names of a comma-separated list.
    void setProducts(const std::string& list);
};

/// A "files" element.
struct SExtFileGroup {
    std::string Locale;
    KeltoContentFileType DefaultFileType = kFileTypeOrdinary;
    std::set<std::string> Products;
    std::vector<SExtFileInfo> Files;

    /// Adds the names of a comma-separated list.
    void setProducts(const std::string& list);
    /// Gives the file the group's values for what it does not state itself, and appends it.
    void applyDefaults(SExtFileInfo file);
};

/// A "token" element. The name has no "$".
struct SCustomTokenInfo {
    std::string TokenName;
    std::string TokenValue;
};

struct SLbdInfo {
    std::string AuthorName;
    std::string AuthorResId;
    std::vector<std::string> Dependencies;
    std::string DescText;
    std::string DescHref;
    std::string DescSource;
    std::string DescResId;
    std::string DescHrefResId;
    std::string DescSourceResId;
    std::vector<SExtFileGroup> FileGroups;
    std::string EULA;
    std::string EULAResId;
    std::string EULAHref;
    std::string ExtIDInFile;
    std::string ExtName;
    std::string ExtVersion;
    std::string Icon;
    bool NeedRestart = false;
    bool ForceQuit = false;
    bool Multilingual = false;
    std::string NameResId;
    /// A KeltoSpecialType.
    int PluginManagerType = KELTO_KIND_ORDINARY;
    bool ShowFiles = true;
    std::vector<SExtProductInfo> Products;
    std::string UIAccess;
    std::string UIAccessResId;
    std::string UpdateURL;
    std::string UpdateMethod;
    /// The "configuration-changes" element as text, its tags included.
    std::string ConfigChanges;
    /// Where it begins in the descriptor: its line from 1 and column from 0, or 0 and 0 when unknown.
    int ConfigChangesLine = 0;
    int ConfigChangesColumn = 0;
    std::vector<SCustomTokenInfo> FileTokens;
    /// The sources that "file" elements name inside an element that is not known, which is ignored with them.
    std::vector<std::string> IgnoredFileSources;
};

} // namespace CORVANE_KELTO

// Host products, as the enumerator reports them and the catalogue keeps them.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace CORVANE_KELTO {

/// The product that owns what belongs to no host.
constexpr int kVirtualProductId = 0;
constexpr char kVirtualProductName[] = "Virtual Product";
constexpr char kVirtualProductDisplayName[] = "Others";

/// A host's release: 1 for "2014" up to 8 for "2020", and 0 for any other.
using KeltoSuiteID = int;

struct SProductInfo {
    int ProdID = 0;
    std::string ProdName;
    std::string DisplayName;
    std::string FamilyName;
    std::string ProdVersion;
    std::string RQXEntryName;
    std::string AppPath;
    std::string LocaleInfo;
    /// Stored by the first save and never read back.
    KeltoSuiteID SuiteID = 0;

    /// Makes LocaleInfo of them, separated by commas.
    void setLocales(const std::vector<std::string>& locales);
};

/// An installed host.
struct SHostProductEntry {
    std::string specifier;
    /// The folder of its executable.
    std::string path;
    std::vector<std::string> locales;
    /// The locale that was installed last.
    std::string locale;
    std::string version;

    /// Adds each locale of a comma-separated list once. The list's last is the one installed last.
    void setLocales(const std::string& list);
};

/// Where one product wants the files of one type that a package holds without saying where they go.
struct SNonQbkFileDest {
    int ProdID = 0;
    std::string ProdName;
    std::string Destination;
};

/// By file type; "others" stands for all that have no entry.
using NonQbkFileTypes = std::map<std::string, std::vector<SNonQbkFileDest>>;

} // namespace CORVANE_KELTO

#pragma once

#include "Records/Descriptor.h"
#include "Records/Extension.h"
#include "Util/TempPath.h"
#include "platform/FileSystem.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace CORVANE_KELTO {

class CProduct;
class CVirtualProduct;

using PlacedFiles = std::vector<SInstalledFileInfo>;

enum ECopyFlag : unsigned {
    kCopyReplacesVersion = 1,
    /// With either of these two the payload is recorded and not placed.
    kCopyVersionIsDisabled = 2,
    kCopyIsPreinstalled = 4,
};

constexpr bool placesNothing(unsigned copyFlags)
{
    return (copyFlags & (kCopyVersionIsDisabled | kCopyIsPreinstalled)) != 0;
}

/// A package of an HTML extension that the package carries, unpacked.
struct SNestedPackage {
    CTempPath folder;
    std::string bundleId;
};

/// By the source that the descriptor names.
using NestedPackages = std::map<std::string, SNestedPackage>;

/// What one analysis is about. Everything is borrowed.
struct SAnalysisInput {
    const SLbdInfo& descriptor;
    CVirtualProduct* virtualProduct;
    const std::vector<CProduct*>& targetProducts;
    /// Empty for a pre-installed extension, whose host has placed the payload.
    const std::string& packageFolder;
    /// The target user's, in an install for all users.
    std::optional<std::string> targetHome;
    /// What the version that is being replaced had placed.
    const PlacedFiles& replacedFiles;
    /// Where the nested packages are kept from one analysis to the next. Without it, the analyzer keeps them.
    NestedPackages* nestedPackages = nullptr;
    /// All installed hosts, which tell whose a token is that the extension's hosts lack.
    std::vector<CProduct*> installedProducts = {};
};

/// Turns a descriptor's file entries into the files and folders to place: each path once, a folder before what it
/// holds. It changes nothing outside the temporary folder, and serves one analysis.
class CFileCopyAnalyzer {
public:
    explicit CFileCopyAnalyzer(SAnalysisInput input);

    /// Refuses what would lead out of the folders that the tokens name, nested packages among it. It looks at nothing
    /// outside the package, so it can be asked before an older version is taken away.
    int checkDestinations();

    /// The sources of nested packages lie in temporary folders that live as long as the analyzer. After a failure,
    /// `placedFiles` holds what had been found.
    int analyzeFileDestination(unsigned copyFlags, int& destType, PlacedFiles& placedFiles);

private:
    /// An entry with what has been found out about its source.
    struct SSource {
        const SExtFileInfo& entry;
        /// As it is recorded.
        std::string relative;
        std::string path;
        bool isFolder = false;
        /// The last name of every destination. Empty when a folder's content goes straight into the destination.
        std::string name;
    };

    // The walk over the entries (FileCopyAnalyzer.cpp)
    int analyzeEntries(int& destType);
    int analyzeOneFile(const SExtFileInfo& entry, EDestType& kind);
    void warnOfNoHost(const SExtFileInfo& entry) const;
    bool getApplicableProducts(const SExtFileInfo& entry, std::vector<CProduct*>& products) const;
    int analyzeHVLXFile(const SExtFileInfo& entry, const std::string& sourcePath);
    int unpackNested(const SExtFileInfo& entry, const std::string& sourcePath, const SNestedPackage*& nested);
    int addStoreRecords(int destType);
    int addHtmlRecords(int destType);
    std::string forTargetUser(std::string path) const;
    bool isDropped(const SInstalledFileInfo& record) const;

    // From an entry's destination to paths (Destinations.cpp)
    int analyzeOrdinaryFile(SSource source, const std::vector<CProduct*>& products, EDestType& kind);
    int analyzeOrdinaryFileForVirtualProduct(SSource source, EDestType& kind);
    int destinationSegments(const SExtFileInfo& entry, std::vector<std::string>& segments) const;
    int examineSource(SSource& source) const;
    /// `destination` is the entry's, as written, which the words of a token unknown to the host quote.
    int resolvePathToken(CProduct& product, const std::string& segment, const std::string& locale,
                         const std::string& destination, std::string& value) const;
    std::string ownersOfToken(const std::string& segment, std::string& names) const;
    int resolveVirtualProductToken(const std::string& segment, std::string& value) const;
    std::string storeFolder(const std::string& productFolder) const;
    int analyzeDestination(const SSource& source, const std::string& path, EDestType& kind);

    // From paths to records (PlacedFiles.cpp)
    int addPluginFolder(const SExtFileInfo& entry, const std::string& relative, const std::string& destination);
    int expandDirectory(const SExtFileInfo& entry, const std::string& relative, const std::string& destFolder);
    SInstalledFileInfo makeRecord(const SExtFileInfo& entry, const std::string& relative, const std::string& path,
                                  bool isFolder) const;
    int offer(SInstalledFileInfo record);
    int checkOutsideLibraryFolders(const std::string& path);
    int addFileAndFolderInfo(SInstalledFileInfo record);
    int addParents(const SInstalledFileInfo& record);
    int addFolder(const SInstalledFileInfo& folder);
    int inspectDestination(const std::string& path, platform::EntryKind& kind) const;
    int checkNoFolderInTheWay(const std::string& path);
    const SInstalledFileInfo* findRecord(const std::string& path) const;
    void append(SInstalledFileInfo record);

    static constexpr char kStoreToken[] = "$extensionspecificklstore";
    static bool isStorePath(const std::string& path);

    const SAnalysisInput m_input;
    unsigned m_copyFlags = 0;
    bool m_warnedOfLongPath = false;
    bool m_warnedOfTwoSources = false;
    /// These wait for the destination type, which only the whole extension tells.
    PlacedFiles m_pendingStore;
    PlacedFiles m_pendingHtml;
    NestedPackages m_ownNestedPackages;

    PlacedFiles m_placed;
    // The keys below are paths with their letter case folded.
    std::unordered_map<std::string, size_t> m_placedIndex;
    /// The folders that have been looked at, and whether anything in them will be there when placing begins.
    std::unordered_map<std::string, bool> m_seenFolders;
    /// Folders that some install has created.
    std::unordered_set<std::string> m_createdFolders;
    /// Plug-in folders of the version that is being replaced, in which no other extension has anything.
    std::unordered_set<std::string> m_ownPluginFolders;
    /// Where only the library writes, each with a separator at its end.
    std::vector<std::string> m_libraryFolders;
};

/// The folders that installs have created, by their paths with the letter case folded. The catalogue has forgotten
/// those of the version that is being replaced by now, also those that are still there.
int readCreatedFolders(const PlacedFiles& replacedFiles, std::unordered_set<std::string>& folders);

/// For the cause of a source that names nothing: what places several files, when it has a wildcard. Else empty.
std::string wildcardAdvice(const std::string& source);

/// kBadDescriptor unless the extension's name can be a folder's name.
int checkNameIsFolderName(const std::string& extName);

} // namespace CORVANE_KELTO

#pragma once

#include <kelto/records.h>
#include <kelto/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {
class WritableFile;
}

namespace CORVANE_KELTO {

class CWebResponse;

/// The available updates by product identifier, each list in the catalogue's order. Guarded by the process lock.
using UpdateTable = std::map<int, std::vector<KeltoUpdateInfo>>;

/// Finds the updates of installed extensions, and fetches them. Its callers hold the process lock unless a function
/// says otherwise.
class CExtensionUpdate {
public:
    // The table (ExtensionUpdate.cpp)

    /// Asks for the update information of each of the product's extensions. Called without the process lock, which it
    /// never holds while it waits for a server.
    static int initUpdateInfobyProduct(UpdateTable& table, int productId);
    /// kNoUpdateInfo, and an empty list, when the product has no entry.
    static int getUpdateInfoByProduct(const UpdateTable& table, int productId, std::vector<KeltoUpdateInfo>& records);
    static bool findUpdateInfo(const UpdateTable& table, int extId, KeltoUpdateInfo& record);
    static void removeUpdateInfo(UpdateTable& table, int extId);
    /// Leaves as the cause why the last check found no update of the extension that its update address answered no
    /// update information, when it did not, or that a marker file of the user turns the check off.
    static void tellWhyNoUpdate(int extId);
    /// Why the update that the last check found for the extension names no package, when it names none; else empty.
    static std::string whyNoDownload(int extId);

    // The update itself (UpdateDownload.cpp)

    /// Downloads and installs a package, or opens any other web address in the browser. `localPath` is set when a
    /// package was downloaded; the file stays only with `downloadOnly`. `callbacks` may be null.
    static int updateExtension(UpdateTable& table, int extId, const KeltoCallbacks* callbacks, bool downloadOnly,
                               std::string& localPath);

private:
    /// `unanswered` says what the address answered when that was no update information, `unread` which elements of
    /// it are not read.
    static bool parseUpdateXmlInfo(const std::string& address, KeltoUpdateInfo& record, std::string& unanswered,
                                   std::string& unread);
    static int downloadExtension(const std::string& address, const KeltoCallbacks* callbacks, std::string& localPath);
    static int copyWithProgress(CWebResponse& source, platform::WritableFile& target, int64_t expectedSize,
                                const KeltoCallbacks* callbacks);
};

} // namespace CORVANE_KELTO

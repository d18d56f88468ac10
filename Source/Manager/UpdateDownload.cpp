// Fetching and installing an update that the check has found.
#include "Manager/ExtensionManager.h"
#include "Manager/ExtensionUpdate.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/TempPath.h"
#include "Util/WebResponse.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/Program.h"

#include <Poco/Exception.h>
#include <Poco/NumberFormatter.h>
#include <Poco/String.h>

#include <algorithm>

namespace CORVANE_KELTO {
namespace {

// Counted in blocks, not bytes. This is also how often a cancellation can take effect: a download
// of 250 blocks asks the callback after blocks 100 and 200, then reports 100 percent at the end.
constexpr int kBlocksPerReport = 100;

/// The address's last component, made fit to be the name of a file. A query is part of it and escapes stay as they are.
std::string localFileName(const std::string& address)
{
    // Without any separator, find_last_of gives npos, and adding 1 wraps to 0, so the whole
    // address is taken as the name.
    std::string name = address.substr(address.find_last_of("/\\") + 1);
    // Each character is tried between two underscores, so that it is judged for itself and not for
    // standing first, last or alone in a name.
    const auto isRefused = [](char c) { return !platform::isPlainName(std::string{'_', c, '_'}); };
    std::replace_if(name.begin(), name.end(), isRefused, '_');
    return platform::isPlainName(name) ? name : '_' + name; // "con.qbk" is a device
}

std::unique_ptr<platform::WritableFile> createEmptyFile(const std::string& path)
{
    // The parent folder has to exist before the file can be created, and whatever an earlier
    // download left under the same name is removed first.
    platform::createFolders(platform::parentPath(path));
    platform::removeTree(path);
    return platform::fileSystem().createFile(path);
}

/// The address ends up on a browser's command line, where a quote or a blank would begin further arguments.
std::string asOneWord(const std::string& address)
{
    std::string word;
    for (const char c : address) {
        // As a signed char, a byte of a UTF-8 letter would be negative and count as below the
        // blank. With the cast, only control characters, blanks and quotes are escaped: a blank
        // becomes %20, a tab %09, a quote %22. A "%" stays, so existing escapes are not doubled.
        const auto byte = static_cast<unsigned char>(c);
        word += byte <= ' ' || c == '"' ? '%' + Poco::NumberFormatter::formatHex(byte, 2) : std::string(1, c);
    }
    return word;
}

/// True when the caller cancels.
bool reportProgress(const KeltoCallbacks* callbacks, int percent)
{
    // Without a callback nobody can cancel, so the answer is false.
    return callbacks && callbacks->progress && callbacks->progress(callbacks->context, KELTO_PHASE_DOWNLOAD, percent);
}

int percentOf(int64_t part, int64_t whole)
{
    // An unknown or zero size gives 0. Otherwise 50 of 200 bytes give 25, and 300 of 200 are
    // capped at 100; the floating-point 100.0 avoids both integer division and an overflow of the
    // product.
    return whole > 0 ? static_cast<int>(std::min(100.0 * part / whole, 100.0)) : 0;
}

} // namespace

// Success does not imply an installation: kOk is also returned when the table has no record for
// the extension, when the address is no package, and after a mere download. The local path is set
// only once a download is complete.
int CExtensionUpdate::updateExtension(UpdateTable& table, int extId, const KeltoCallbacks* callbacks, bool downloadOnly,
                                      std::string& localPath)
{
    KeltoUpdateInfo record;
    if (!findUpdateInfo(table, extId, record))
        return kOk;

    const std::string address = record.DownloadURL;
    // Nothing to fetch nor to open: the update stays out of reach, which success would hide.
    if (Poco::trim(address).empty()) {
        const std::string why = whyNoDownload(extId);
        KELTO_CAUSE("%s", why.empty() ? "The update information names no <download>: write the package's web address "
                                        "in <download>, as in <download>https://example.com/greeter-1.1.qbk</download>."
                                      : why);
        return kDownloadFailed;
    }
    // The lowered copy serves only to compare endings. The address itself is used with its own
    // case, which a server may distinguish.
    const std::string lowered = Poco::toLower(address);
    if (lowered.ends_with(".lbk"))
        return kOldPackageFormat;
    if (!lowered.ends_with(".qbk")) {
        // The shell would as readily run a program.
        if (isWebAddress(address))
            platform::openAddress(asOneWord(address));
        return kOk;
    }

    KELTO_PASS(downloadExtension(address, callbacks, localPath));
    // The package stays on disk for the caller, who finds it through the local path, and the
    // record stays in the table, as nothing is installed yet.
    if (downloadOnly)
        return kOk;

    const CTempPath package(localPath);
    const int status = CExtensionManager::installDownloadedUpdate(package.path(), extId);
    // The record goes only after a successful installation, so that a failed one can be tried
    // again.
    if (status == kOk)
        removeUpdateInfo(table, extId);
    return status;
}

int CExtensionUpdate::downloadExtension(const std::string& address, const KeltoCallbacks* callbacks,
                                        std::string& localPath)
{
    try {
        const std::string path = platform::joinPath(CKeltoContext::getUpdateTempFolder(), localFileName(address));
        const auto file = createEmptyFile(path);
        // The response is built inside the lambda but read after it, hence the optional declared
        // outside.
        std::optional<CWebResponse> response;
        platform::withSystemLibraries([&] { response.emplace(address); });
        KELTO_PASS(copyWithProgress(*response, *file, response->announcedSize(), callbacks));
        // The file is closed before its path is handed out, because the caller goes on to install
        // from it.
        file->close();
        localPath = path;
        return kOk;
    } catch (const Poco::Exception& error) {
        KELTO_DEBUG("downloadExtension failed: %s", error.displayText());
        // The address comes from the update information, which its author wrote by hand.
        if (!isWebAddress(address))
            KELTO_CAUSE("The update information names the package \"%s\" in its \"download\", which is no web "
                        "address: write it in full, as in <download>https://example.com/greeter-1.1.qbk</download>.",
                        address);
        else
            KELTO_CAUSE("The package of the update, %s, could not be downloaded (%s): put the package at that "
                        "address, or name the address where it is in the \"download\" of the update information.",
                        address, error.displayText());
        return kDownloadFailed;
    }
}

int CExtensionUpdate::copyWithProgress(CWebResponse& source, platform::WritableFile& target, int64_t expectedSize,
                                       const KeltoCallbacks* callbacks)
{
    int64_t written = 0;
    int64_t blocks = 0;
    for (auto block = source.readBlock(); !block.empty(); block = source.readBlock()) {
        target.write(block.data(), block.size());
        written += static_cast<int64_t>(block.size());
        if (++blocks % kBlocksPerReport == 0 && reportProgress(callbacks, percentOf(written, expectedSize)))
            return kDownloadCancelled;
    }
    // A negative size means that none was announced. The package is refused even though it was
    // read to its end, since nothing shows whether it is whole.
    if (written != expectedSize && expectedSize < 0) {
        KELTO_CAUSE("The server of the update sent its package without a Content-Length, which a download needs to "
                    "know that it is whole: serve the package with its size, as a plain file.");
        return kDownloadFailed;
    }
    // Too many bytes fail here just as too few do.
    if (written != expectedSize) {
        KELTO_CAUSE("The download of the update ended after %s of the %s bytes that the server announced: try the "
                    "update again.",
                    std::to_string(written), std::to_string(expectedSize));
        return kDownloadFailed;
    }
    // The answer is ignored: the file is complete, so a cancellation comes too late.
    reportProgress(callbacks, 100);
    return kOk;
}

} // namespace CORVANE_KELTO

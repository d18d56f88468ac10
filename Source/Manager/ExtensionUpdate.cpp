#include "Manager/ExtensionUpdate.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Records/ReturnKeys.h"
#include "Util/BackgroundThread.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/ProcessMutex.h"
#include "Util/TextBuffer.h"
#include "Util/Utility.h"
#include "Util/WebResponse.h"
#include "Util/Xml.h"
#include "platform/Machine.h"

#include <Poco/Net/SSLException.h>
#include <Poco/String.h>

#include <algorithm>
#include <mutex>

namespace CORVANE_KELTO {
namespace {

using Poco::XML::Element;

constexpr char kLockHolder[] = "CExtensionUpdate::initUpdateInfobyProduct";

int listExtensions(int productId, std::vector<SExtBasicInfo>& extensions)
{
    const CKeltoProcessMutex lock(kLockHolder);
    return catalogue().getExtBasicInfobyProduct(productId, extensions);
}

/// An extension need not have any for the locale.
int readLocalizedTexts(int extId, SExtL10nInfo& texts)
{
    const CKeltoProcessMutex lock(kLockHolder);
    const int status = catalogue().getExtL10nInfoByLocale(extId, context().locale, texts);
    if (status < 0)
        KELTO_DEBUG("ExtensionUpdate: initUpdateInfobyProduct, failed to get ExtL10Info by locale");
    return status == kDbNoRow ? kOk : status;
}

int describeInstalledVersion(const SExtBasicInfo& extension, KeltoUpdateInfo& record)
{
    SExtL10nInfo texts;
    KELTO_PASS(readLocalizedTexts(extension.ExtID, texts));
    record.ExtID = extension.ExtID;
    record.UserID = extension.UserID;
    copyStringToBuffer(record.ExtName, extension.ExtName);
    copyStringToBuffer(record.ExtVersion, extension.ExtVersion);
    copyStringToBuffer(record.DisplayName, texts.NameResStr.empty() ? extension.ExtName : texts.NameResStr);
    copyStringToBuffer(record.Author, texts.AuthorResStr.empty() ? extension.AuthorName : texts.AuthorResStr);
    return kOk;
}

/// `failure` says why the address could not be read.
bool fetchText(const std::string& address, std::string& text, std::string& failure)
{
    try {
        text = CWebResponse(address, kDocumentLimits).readAll();
        return true;
    } catch (const Poco::Net::SSLException& error) {
        KELTO_DEBUG("CExtensionUpdate::parseUpdateXmlInfo failed: %s", error.displayText());
        failure = error.displayText();
        // As OpenSSL says that no trusted root signs the server's chain: the answer is not at fault, the trust is.
        if (failure.find("certificate verify failed") != std::string::npos)
            failure = "the server's certificate is not trusted (" + failure + "): put its root " +
                      platform::placeForTrustedRoots();
    } catch (const Poco::Exception& error) {
        KELTO_DEBUG("CExtensionUpdate::parseUpdateXmlInfo: %s", error.displayText());
        failure = error.displayText();
    }
    return false;
}

const Element* firstChild(const Poco::XML::Node& parent, const char* name)
{
    const std::vector<Element*> children = childElements(parent, name);
    return children.empty() ? nullptr : children.front();
}

/// Returns the elements that it does not read, as "<url>, <link>", for an author who named the package in another.
std::string readUpdateInformation(const XmlDocument& document, KeltoUpdateInfo& record)
{
    const Element* root = firstChild(*document, "ExtensionUpdateInformation");
    if (!root)
        return "";
    std::string unread;
    for (const Element* child : childElements(*root, "")) {
        if (const std::string name = child->nodeName(); name != "version" && name != "download" &&
                                                        name != "description" &&
                                                        unread.find('<' + name + '>') == std::string::npos)
            unread += (unread.empty() ? "<" : ", <") + name + '>';
    }
    if (const Element* version = firstChild(*root, "version"))
        copyStringToBuffer(record.NewVersion, version->innerText());
    if (const Element* download = firstChild(*root, "download"))
        copyStringToBuffer(record.DownloadURL, download->innerText());
    if (const Element* description = firstChild(*root, "description")) {
        copyStringToBuffer(record.Description, description->innerText());
        copyStringToBuffer(record.DescriptionURL, description->getAttribute("url"));
    }
    return unread;
}

/// Of the last check, by the extension's handle: what its update address answered that was no update information.
std::mutex g_unansweredLock;
std::map<int, std::string> g_unanswered;
/// Of the last check, by the extension's handle: why the update that it found names no package to download.
std::map<int, std::string> g_withoutDownload;

template <class Records>
auto findRecord(Records& records, int extId)
{
    return std::find_if(records.begin(), records.end(), [&](const auto& record) { return record.ExtID == extId; });
}

} // namespace

int CExtensionUpdate::initUpdateInfobyProduct(UpdateTable& table, int productId)
{
    std::vector<SExtBasicInfo> extensions;
    KELTO_PASS(listExtensions(productId, extensions));

    std::vector<KeltoUpdateInfo> records;
    for (const SExtBasicInfo& extension : extensions) {
        const std::string address = Poco::trim(extension.UpdateURL);
        KeltoUpdateInfo record = {};
        std::string unanswered;
        std::string unread;
        const bool isFetched = !address.empty() && parseUpdateXmlInfo(address, record, unanswered, unread);
        {
            const std::lock_guard lock(g_unansweredLock);
            g_withoutDownload.erase(extension.ExtID);
            // Without it the update cannot be had, though the check finds it.
            if (isFetched && unanswered.empty() && Poco::trim(std::string(record.DownloadURL)).empty())
                g_withoutDownload[extension.ExtID] = formatText(
                    "The update information of %s, at %s, names no <download>%s: write the package's web address in "
                    "<download>, as in <download>https://example.com/greeter-1.1.qbk</download>.",
                    {extension.ExtName, address,
                     unread.empty()
                         ? ""
                         : " (it holds " + unread +
                               (unread.find(',') == std::string::npos ? ", which is" : ", which are") + " not read)"});
            if (unanswered.empty())
                g_unanswered.erase(extension.ExtID);
            else
                // What to answer fits only an answer of the wrong kind, not one that never came.
                g_unanswered[extension.ExtID] =
                    unanswered.starts_with("could not be read")
                        ? formatText("The update address of %s, %s, %s.", {extension.ExtName, address, unanswered})
                        : formatText("The update address of %s, %s, %s. It has to answer an XML document that names "
                                     "the newer version and its package, as in <ExtensionUpdateInformation><version>1.1"
                                     "</version><download>https://.../greeter.qbk</download>"
                                     "</ExtensionUpdateInformation>.",
                                     {extension.ExtName, address, unanswered});
        }
        if (CBackgroundThread::isProcessExiting())
            return kOk;
        if (!isFetched || compareVersion(record.NewVersion, extension.ExtVersion) <= 0)
            continue;
        copyStringToBuffer(record.UpdateURL, address);
        KELTO_PASS(describeInstalledVersion(extension, record));
        records.push_back(record);
    }

    if (!records.empty()) {
        const CKeltoProcessMutex lock(kLockHolder);
        table[productId] = std::move(records);
    }
    return kOk;
}

bool CExtensionUpdate::parseUpdateXmlInfo(const std::string& address, KeltoUpdateInfo& record, std::string& unanswered,
                                          std::string& unread)
{
    std::string text;
    if (std::string failure; !fetchText(address, text, failure)) {
        unanswered = failure.starts_with("the server's certificate") ? "could not be read: " + failure
                                                                     : "could not be read (" + failure + ")";
        return false;
    }
    try {
        if (!text.empty()) {
            const XmlDocument document = parseXml(text);
            if (const Element* root = document->documentElement();
                root && !firstChild(*document, "ExtensionUpdateInformation"))
                unanswered = "answered no update information: it answered an XML document whose root element is "
                             "\"" +
                             root->nodeName() + "\", not \"ExtensionUpdateInformation\"";
            unread = readUpdateInformation(document, record);
        }
        return true;
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("CExtensionUpdate::parseUpdateXmlInfo failed: %s", error.displayText());
        // A package served at the update address is the most likely mistake.
        unanswered = "answered no update information: it answered " +
                     (text.starts_with("PK") ? "a zip archive, such as a package, which is no XML"
                                             : "no XML (" + error.displayText() + ")");
        return false;
    }
}

void CExtensionUpdate::tellWhyNoUpdate(int extId)
{
    {
        const std::lock_guard lock(g_unansweredLock);
        if (const auto found = g_unanswered.find(extId); found != g_unanswered.end()) {
            context().setReturnData(kKeyCause, found->second);
            return;
        }
    }
    // A switch of the user's keeps the check from starting, and "no update" would then say that none was found.
    std::string folder;
    const bool isOffline = !context().canAccessInternet();
    if ((isOffline || !context().canCheckUpdate()) && context().getUserConfigurationFolder(folder) == kOk)
        context().setReturnData(kKeyCause, std::string("No update was looked for: the file ") +
                                               (isOffline ? "NoAccessInternet in " : "NoCheckUpdate in ") + folder +
                                               " turns " + (isOffline ? "downloads and " : "") +
                                               "the update check off: delete it, and the next start looks again.");
}

std::string CExtensionUpdate::whyNoDownload(int extId)
{
    const std::lock_guard lock(g_unansweredLock);
    const auto found = g_withoutDownload.find(extId);
    return found == g_withoutDownload.end() ? "" : found->second;
}

int CExtensionUpdate::getUpdateInfoByProduct(const UpdateTable& table, int productId,
                                             std::vector<KeltoUpdateInfo>& records)
{
    records.clear();
    const auto entry = table.find(productId);
    if (entry == table.end())
        return kNoUpdateInfo;
    records = entry->second;
    return kOk;
}

bool CExtensionUpdate::findUpdateInfo(const UpdateTable& table, int extId, KeltoUpdateInfo& record)
{
    for (const auto& [productId, records] : table) {
        if (const auto found = findRecord(records, extId); found != records.end()) {
            record = *found;
            return true;
        }
    }
    return false;
}

void CExtensionUpdate::removeUpdateInfo(UpdateTable& table, int extId)
{
    for (auto& [productId, records] : table) {
        if (const auto found = findRecord(records, extId); found != records.end())
            records.erase(found);
    }
}

} // namespace CORVANE_KELTO

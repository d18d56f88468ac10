#include "Util/TokenManager.h"

#include "Util/Context.h"
#include "Util/Log.h"
#include "platform/Machine.h"

#include <Poco/String.h>

namespace CORVANE_KELTO {
namespace {

using platform::KnownFolder;

struct SSharedToken {
    const char* name;
    KnownFolder folder;
    const char* suffix = "";
    /// A 32-bit process is not told where 64-bit programs go, so that folder is derived from its own.
    bool dropsX86 = false;
};

constexpr SSharedToken kSharedTokens[] = {
    {"$system", KnownFolder::SystemX86},
    {"$system64", KnownFolder::System},
    {"$fonts", KnownFolder::Fonts},
    {"$userhomefolder", KnownFolder::Profile},
    {"$userdatafolder", KnownFolder::RoamingAppData},
    {"$shareddatafolder", KnownFolder::ProgramData},
    {"$sharedqlorbdatafolder", KnownFolder::ProgramData},
    {"$sharedcommondatafolder", KnownFolder::ProgramData},
    {"$userlibraryfolder", KnownFolder::RoamingAppData},
    {"$userroamingfolder", KnownFolder::RoamingAppData},
    {"$userdocumentfolder", KnownFolder::Profile, "\\Documents"},
    {"$userdesktopfolder", KnownFolder::Desktop},
    {"$usersharedfolder", KnownFolder::Public},
    {"$downloads", KnownFolder::Downloads},
    {"$applicationsupport", KnownFolder::ProgramFilesX86},
    {"$applicationsupport64", KnownFolder::ProgramFilesX86, "", true},
    {"$corvanecommon", KnownFolder::ProgramFilesCommonX86, "\\Corvane"},
    {"$resourceroot", KnownFolder::ProgramData, "\\Corvane\\Addonry ZQ"},
    {"$startupscripts", KnownFolder::ProgramFilesCommonX86, "\\Corvane\\Startup Scripts ZQ"},
    {"$tramsicplug-ins", KnownFolder::ProgramFilesX86, "\\Corvane\\Common\\Plug-ins\\7.0\\Tramsic", true},
};

bool getKnownFolderPath(KnownFolder id, std::string& path)
{
    const long result = platform::knownFolder(id, path);
    if (result != 0)
        KELTO_ERROR("Failed to get known folder path. Return code is %ld", result);
    return result == 0;
}

void dropX86(std::string& path)
{
    constexpr std::string_view kMark = "(x86)";
    if (const size_t found = path.find(kMark); found != std::string::npos)
        path.erase(found, kMark.size());
    Poco::trimInPlace(path);
}

} // namespace

int CKeltoTokenManager::init()
{
    for (const SSharedToken& token : kSharedTokens) {
        std::string path;
        if (!getKnownFolderPath(token.folder, path))
            continue;
        if (token.dropsX86)
            dropX86(path);
        // A second initialisation finds the same values, and must not write what a background thread is reading.
        if (std::string& value = m_tokenMap[token.name]; value != path + token.suffix)
            value = path + token.suffix;
    }
    return kOk;
}

int CKeltoTokenManager::getTokenValue(const std::string& name, std::string& value) const
{
    const auto found = m_tokenMap.find(Poco::toLower(name));
    if (found == m_tokenMap.end()) {
        context().setReturnData(kKeyToken, name);
        return kTokenNotFound;
    }
    value = found->second;
    return kOk;
}

} // namespace CORVANE_KELTO

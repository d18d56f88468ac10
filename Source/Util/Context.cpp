#include "Util/Context.h"

#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "platform/Machine.h"
#include "platform/Path.h"

#include <cctype>
#include <cstring>

namespace CORVANE_KELTO {
namespace {

thread_local int t_muted = 0;

std::string dovraFolder(const std::string& root, int suite)
{
    if (suite < 0)
        return {};
    return root + (suite == 0 ? "\\DovraServiceManager4\\extensions" : "\\Dovra\\extensions");
}

} // namespace

CKeltoContext& context()
{
    static CKeltoContext instance;
    return instance;
}

void CKeltoContext::reset()
{
    static_cast<SContextValues&>(*this) = {};
    clearReturnData();
}

void CKeltoContext::setReturnData(const std::string& name, const std::string& value)
{
    if (t_muted > 0)
        return;
    const std::lock_guard lock(m_returnDataMutex);
    m_returnData[name] = value;
}

const char* CKeltoContext::getReturnData(const std::string& name) const
{
    const std::lock_guard lock(m_returnDataMutex);
    const auto found = m_returnData.find(name);
    return found == m_returnData.end() ? nullptr : found->second.c_str();
}

void CKeltoContext::clearReturnData()
{
    const std::lock_guard lock(m_returnDataMutex);
    m_returnData.clear();
}

void CKeltoContext::tellCause(const std::string& text)
{
    if (t_muted > 0)
        return;
    const std::lock_guard lock(m_returnDataMutex);
    m_returnData.try_emplace(kKeyCause, text);
}

void CKeltoContext::tellWarning(const std::string& text)
{
    if (t_muted > 0)
        return;
    const std::lock_guard lock(m_returnDataMutex);
    size_t count = 0;
    for (auto found = m_returnData.find(kKeyWarning + std::to_string(count)); found != m_returnData.end();
         found = m_returnData.find(kKeyWarning + std::to_string(++count))) {
        if (found->second == text)
            return;
    }
    m_returnData[kKeyWarning + std::to_string(count)] = text;
}

void CKeltoContext::forgetCauseAndWarnings()
{
    const std::lock_guard lock(m_returnDataMutex);
    std::erase_if(m_returnData, [](const auto& entry) {
        const std::string_view name = entry.first;
        return name == kKeyCause || (name.starts_with(kKeyWarning) && name.size() > std::strlen(kKeyWarning) &&
                                     std::isdigit(static_cast<unsigned char>(name[std::strlen(kKeyWarning)])));
    });
}

bool CKeltoContext::getHomeFolderUNC(std::string& home, std::string& universalName) const
{
    tokens.getTokenValue("$userhomefolder", home);
    if (homeFolderUNC)
        universalName = *homeFolderUNC;
    return homeFolderUNC.has_value();
}

int CKeltoContext::getUserConfigurationFolder(std::string& folder) const
{
    std::string library;
    KELTO_PASS(tokens.getTokenValue("$userlibraryfolder", library));
    folder = platform::joinPath(library, kLibraryFolder) + "\\Configuration";
    return kOk;
}

bool CKeltoContext::lacksMarker(const char* name) const
{
    std::string folder;
    if (getUserConfigurationFolder(folder) < 0)
        return false;
    const CMutedReturnData muted; // a marker that is absent is nobody's failure
    return CFileOperation::exist(platform::joinPath(folder, name)) != kOk;
}

bool CKeltoContext::canAccessInternet() const
{
    return lacksMarker("NoAccessInternet");
}

bool CKeltoContext::canCheckUpdate() const
{
    return lacksMarker("NoCheckUpdate");
}

std::string CKeltoContext::getUpdateTempFolder()
{
    return platform::joinPath(platform::temporaryFolder(), "KeltoUpdateTemp");
}

std::string CKeltoContext::getPublicDovraPath(int suite) const
{
    std::string root;
    if (const int status = tokens.getTokenValue("$corvanecommon", root); status < 0) {
        KELTO_ERROR("Failed to get public Dovra path, error code is %d.", status);
        return {};
    }
    return dovraFolder(root, suite);
}

std::string CKeltoContext::getUserDovraPath(int suite) const
{
    std::string root;
    if (const int status = tokens.getTokenValue("$userroamingfolder", root); status < 0) {
        KELTO_ERROR("Failed to get user Dovra path, error code is %d.", status);
        return {};
    }
    return dovraFolder(root + "\\Corvane", suite);
}

int failWithPath(int status, const std::string& path)
{
    context().setReturnData(kKeySourcePath, path);
    return status;
}

CMutedReturnData::CMutedReturnData()
{
    ++t_muted;
}

CMutedReturnData::~CMutedReturnData()
{
    --t_muted;
}

} // namespace CORVANE_KELTO

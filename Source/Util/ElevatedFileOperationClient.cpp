#include "Util/ElevatedFileOperationClient.h"

#include "Util/Context.h"
#include "Util/ElevatedCalls.h"
#include "Util/ElevatedServerLink.h"
#include "foundation/base/AutoReleasePool.h"
#include "foundation/data/Scalars.h"
#include "foundation/data/UTF16String.h"
#include "foundation/impl/QZLiteral.h"
#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "platform/Path.h"

#include <atomic>

namespace CORVANE_KELTO {
namespace {

using namespace qzfoundation;
using impl::GetLiteral;

std::mutex g_instanceMutex;
CElevatedFileOperationClient* g_instance = nullptr;
thread_local bool t_lastRequestWasLost = false;
std::atomic<unsigned> g_lostAnswers = 0;

/// False for a path that would mean another file to the server than it does here.
bool putPath(ncomm::INCRequest& request, const char* key, const std::string& path)
{
    // The server has a current folder of its own.
    const std::string absolute = platform::isAbsolutePath(path) || path.empty() ? path : platform::absolutePath(path);
    // Bytes that are not UTF-8 can decode to any character, points and separators among them.
    const Ref<data::IQZString> text = data::FromUTF8(absolute);
    request.GetParams()->Put(GetLiteral(key), text.get());
    return data::ToUTF8(text.get()) == absolute;
}

} // namespace

struct CElevatedFileOperationClient::SCall {
    const char* name;
    int whenRefused;
    /// A parameter besides the paths, if the call has one.
    const char* option = nullptr;
    bool optionValue = false;
};

CElevatedFileOperationClient::CElevatedFileOperationClient() : m_server(std::make_unique<CElevatedServerLink>()) {}

CElevatedFileOperationClient::~CElevatedFileOperationClient() = default;

CElevatedFileOperationClient& CElevatedFileOperationClient::getInstance()
{
    const std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new CElevatedFileOperationClient;
    return *g_instance;
}

void CElevatedFileOperationClient::destroyInstance()
{
    const std::lock_guard lock(g_instanceMutex);
    if (g_instance)
        g_instance->terminate();
    delete std::exchange(g_instance, nullptr);
}

int CElevatedFileOperationClient::copyFile(const std::string& source, const std::string& destination)
{
    return request({elevated::kCopyFile, kElevatedCopyFailed}, source, &destination);
}

int CElevatedFileOperationClient::deleteFile(const std::string& path)
{
    return request({elevated::kDeleteFile, kElevatedDeleteFailed, elevated::kForceDelete, false}, path);
}

int CElevatedFileOperationClient::createDirectory(const std::string& path)
{
    return request({elevated::kCreateDirectory, kElevatedMakeFolderFailed, elevated::kRecurse, true}, path);
}

int CElevatedFileOperationClient::exist(const std::string& path)
{
    return request({elevated::kExist, kFileNotFound}, path);
}

int CElevatedFileOperationClient::isFile(const std::string& path)
{
    return request({elevated::kIsFile, kFileNotFound}, path);
}

int CElevatedFileOperationClient::isDirectory(const std::string& path)
{
    return request({elevated::kIsDirectory, kFileNotFound}, path);
}

int CElevatedFileOperationClient::isLink(const std::string& path)
{
    return request({elevated::kIsLink, kFileNotFound}, path);
}

int CElevatedFileOperationClient::directoryIsEmpty(const std::string& path)
{
    return request({elevated::kDirectoryIsEmpty, kFailed}, path);
}

void CElevatedFileOperationClient::shareOperationsOnLaunch(const std::string& lock)
{
    bool isLaunched = false;
    {
        const std::lock_guard guard(m_mutex);
        m_server->shareOnLaunch(lock);
        isLaunched = m_server->isLaunched();
    }
    // One that was started before shares it from now on.
    if (isLaunched)
        shareOperations(lock);
}

int CElevatedFileOperationClient::holdOperationsAlone(const std::string& lock)
{
    return request({elevated::kHoldOperationsAlone, kFailed}, lock);
}

int CElevatedFileOperationClient::shareOperations(const std::string& lock)
{
    return request({elevated::kShareOperations, kFailed}, lock);
}

namespace {
std::atomic<int> withheld = 0;
}

CElevatedFileOperationClient::CWithheld::CWithheld()
{
    ++withheld;
}

CElevatedFileOperationClient::CWithheld::~CWithheld()
{
    --withheld;
}

bool CElevatedFileOperationClient::lastRequestWasLost()
{
    return t_lastRequestWasLost;
}

unsigned CElevatedFileOperationClient::lostAnswers()
{
    return g_lostAnswers;
}

int CElevatedFileOperationClient::request(const SCall& call, const std::string& path, const std::string* destination)
{
    t_lastRequestWasLost = false;
    if (withheld > 0)
        return kElevationUnavailable;
    const std::lock_guard lock(m_mutex);
    const base::PoolScope pool;

    ncomm::INCRequest& request = *ncomm::NCRequest::Create(GetLiteral(call.name));
    if (call.option)
        request.GetParams()->Put(GetLiteral(call.option), data::GetBool(call.optionValue));
    if (destination)
        request.GetParams()->Put(GetLiteral(elevated::kStagingPrefix),
                                 data::FromUTF8(platform::stagedNamePrefix()).get());
    if (!putPath(request, elevated::kSourcePath, path))
        return failWithPath(kBadPath, path);
    if (destination && !putPath(request, elevated::kDestinationPath, *destination))
        return failWithPath(kBadPath, *destination);

    const std::optional<bool> answer = m_server->sendRequest(request);
    t_lastRequestWasLost = !answer && m_server->reachedServer();
    if (m_server->lostAnAnswer())
        ++g_lostAnswers;
    if (!m_server->isLaunched())
        return kElevationUnavailable;
    if (answer == true)
        return kOk;
    // Taken for missing, a file would be overwritten with no copy kept.
    if (!answer && call.whenRefused == kFileNotFound)
        return failWithPath(kInspectFailed, path);
    if (destination)
        context().setReturnData(kKeyDestinationPath, *destination);
    return failWithPath(call.whenRefused, path);
}

void CElevatedFileOperationClient::terminate()
{
    const std::lock_guard lock(m_mutex);
    m_server->terminate();
}

} // namespace CORVANE_KELTO

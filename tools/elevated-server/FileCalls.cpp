#include "FileCalls.h"

#include "Util/ElevatedCalls.h"
#include "foundation/base/QZException.h"
#include "foundation/data/Scalars.h"
#include "foundation/data/UTF16String.h"
#include "foundation/impl/QZLiteral.h"
#include "platform/Files.h"
#include "platform/HeldFile.h"
#include "platform/Path.h"

#include <Poco/Exception.h>

#include <mutex>

namespace CORVANE_KELTO {
namespace {

using namespace qzfoundation;
using data::IQZMap;
using platform::EntryKind;

std::string pathIn(const IQZMap& parameters, const char* key = elevated::kSourcePath)
{
    std::string path = data::ToUTF8(base::Cast<data::IQZString>(parameters.ObjectForKey(impl::GetLiteral(key))));
    // A relative one would start at this program's current folder, which is mostly one of the system's.
    if (!platform::isAbsolutePath(path))
        throw Poco::PathSyntaxException(path);
    return path;
}

platform::FileStatus statusOf(const IQZMap& parameters)
{
    return platform::fileSystem().status(pathIn(parameters));
}

bool copyFile(const IQZMap& parameters)
{
    platform::replaceWithCopy(pathIn(parameters), pathIn(parameters, elevated::kDestinationPath));
    return true;
}

/// "forceDelete" is not looked at: as in the library itself, a read-only file goes like any other.
bool deleteFile(const IQZMap& parameters)
{
    platform::removeTree(pathIn(parameters));
    return true;
}

bool createDirectory(const IQZMap& parameters)
{
    if (parameters.ObjectForKey(impl::GetLiteral(elevated::kRecurse)) == data::GetBool(true))
        platform::createFolders(pathIn(parameters));
    else
        platform::fileSystem().createFolder(pathIn(parameters));
    return true;
}

/// What this server holds of the machine's lock of operations for its caller.
std::mutex g_operationsMutex;
std::unique_ptr<platform::HeldFile> g_operations;

bool shareOperations(const IQZMap& parameters)
{
    const std::lock_guard lock(g_operationsMutex);
    g_operations.reset();
    g_operations = platform::shareLock(pathIn(parameters));
    return g_operations != nullptr;
}

/// Lets go of the share first: another holder of it is another operation, which keeps the lock from being held alone.
bool holdOperationsAlone(const IQZMap& parameters)
{
    const std::string path = pathIn(parameters);
    const std::lock_guard lock(g_operationsMutex);
    g_operations.reset();
    g_operations = platform::tryLockAlone(path);
    if (g_operations)
        return true;
    g_operations = platform::shareLock(path);
    return false;
}

constexpr std::pair<std::string_view, bool (*)(const IQZMap&)> kCalls[] = {
    {elevated::kCopyFile, copyFile},
    {elevated::kDeleteFile, deleteFile},
    {elevated::kCreateDirectory, createDirectory},
    {elevated::kExist, [](const IQZMap& given) { return statusOf(given).exists(); }},
    {elevated::kIsFile, [](const IQZMap& given) { return statusOf(given).kind == EntryKind::File; }},
    {elevated::kIsDirectory, [](const IQZMap& given) { return statusOf(given).kind == EntryKind::Folder; }},
    {elevated::kIsLink, [](const IQZMap& given) { return statusOf(given).isLink; }},
    {elevated::kDirectoryIsEmpty,
     [](const IQZMap& given) { return platform::fileSystem().list(pathIn(given)).empty(); }},
    {elevated::kShareOperations, shareOperations},
    {elevated::kHoldOperationsAlone, holdOperationsAlone},
};

} // namespace

std::optional<bool> runFileCall(std::string_view name, const IQZMap& parameters)
{
    try {
        // Staged under the caller's names, what a kill of this server leaves is found by the caller's journal.
        if (auto* prefix =
                dynamic_cast<data::IQZString*>(parameters.ObjectForKey(impl::GetLiteral(elevated::kStagingPrefix))))
            platform::adoptStagedNamePrefix(data::ToUTF8(prefix));
        for (const auto& [callName, run] : kCalls) {
            if (callName != name)
                continue;
            const bool result = run(parameters);
            // The caller counts a step as done once it hears so, and may commit: it has to be on the disk by then.
            platform::syncChanges();
            return result;
        }
        return std::nullopt;
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace CORVANE_KELTO

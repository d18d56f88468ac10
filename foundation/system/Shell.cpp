/*
 * Joins and splits paths with the functions of the system's shell, reached through the platform
 * layer. Each answer passes through TextOf, which tells a function that could not be loaded from
 * one that ran and failed, and leaves the second case to its caller as null. Paths cross over as
 * UTF-8, and PathCombine evens out the slashes around the call.
 */
#include "foundation/system/Shell.h"

#include "foundation/data/MutableString.h"
#include "foundation/data/UTF16String.h"
#include "foundation/impl/QZLiteral.h"
#include "foundation/system/SysError.h"
#include "platform/Process.h"

namespace qzfoundation::system {
namespace {

using data::IQZString;
using impl::GetLiteral;

/// Null when the function was called and failed.
IQZString* TextOf(const platform::ShellAnswer& answer)
{
    constexpr int kLoadFlags = 0;
    // An error with a function name means that the library was loaded but the function was not
    // found, so this is tested before the failure of the library itself.
    if (answer.loadError && answer.function)
        ThrowWin32Error(answer.loadError, "GetProcAddress('%s') failed", {answer.function});
    if (answer.loadError)
        ThrowWin32Error(answer.loadError, "LoadLibraryEx('%S', %x) failed", {answer.library, kLoadFlags});
    return answer.text ? data::FromUTF8(*answer.text).autoRelease() : nullptr;
}

IQZString* WithBackslashes(const IQZString* path)
{
    const Ref<data::IQZMutableString> copy = data::MutableString::New();
    copy->Insert(0, path)->ReplaceAll(GetLiteral("/"), GetLiteral("\\"));
    return copy->ToString().autoRelease();
}

/// The shell takes a slash for a part of a name, which does harm only where the two paths meet and at a root.
std::string ForJoining(const IQZString* path)
{
    // `/a` and `a/` have all their slashes turned, while `a/b` goes as it is; PathCombine turns
    // what is left in the joined result.
    const bool hasSlashAtAnEnd = base::NotNull(path)->StartsWith(GetLiteral("/")) || path->EndsWith(GetLiteral("/"));
    return data::ToUTF8(hasSlashAtAnEnd ? WithBackslashes(path) : path);
}

} // namespace

IQZString* PathCombine(const IQZString* path, const IQZString* more)
{
    const IQZString* joined = TextOf(platform::shellCombinePaths(ForJoining(path), ForJoining(more)));
    if (!joined)
        base::ThrowException("PathCombine('%@, %@') failed", path, more);
    return WithBackslashes(joined);
}

IQZString* PathFindFileName(const IQZString* path)
{
    const IQZString* name = base::NotNull(TextOf(platform::shellLastName(data::ToUTF8(path))));
    // At most one separator is cut: a shell answer of `dir\` gives `dir`.
    const bool hasSeparator = name->EndsWith(GetLiteral("\\")) || name->EndsWith(GetLiteral("/"));
    return data::UTF16String::Create(name, 0, name->Length() - (hasSeparator ? 1 : 0));
}

IQZString* GetRoamingFolder()
{
    IQZString* folder = TextOf(platform::shellRoamingFolder());
    if (!folder)
        base::ThrowException("GetAppDataDirectory() failed");
    return folder;
}

} // namespace qzfoundation::system

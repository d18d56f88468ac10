#include "platform/Machine.h"

#include "platform/FileSystem.h"
#include "platform/StandardLayout.h"
#include "platform/posix/Descriptor.h"
#include "platform/posix/Drives.h"

#include <Poco/Exception.h>
#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace platform {
namespace {

constexpr char kSystemDrive[] = "C:";

/// Goes on after what it may not change, as the files of other users are. Other users can write these folders, so it
/// works on open files and passes over both kinds of link: neither may lead it to a file that is not the machine's.
/// In a folder where each user may remove only their own entries, no mode would let another user remove one, and each
/// is somebody's work in progress (an unpacked package, say), which stays as its owner made it.
///
/// Every user may make, rename and remove entries in the folders, and read the files. A file below a folder is
/// written by its owner alone, since the library believes what it kept there only as long as nobody else can change
/// it; a file that every user has to write in place (the catalogue) is opened by its own name (`isNamed`).
void openToAll(int folder, const char* name, bool isNamed)
{
    posix::Descriptor entry(::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info;
    if (!entry || ::fstat(entry.get(), &info) != 0)
        return;
    const bool isFolder = S_ISDIR(info.st_mode);
    const bool isSticky = isFolder && (info.st_mode & S_ISVTX) != 0;
    // A file that others could write stays so: what they may have written meanwhile would pass for the owner's.
    const mode_t wanted = isFolder ? 0777 : isNamed ? 0666 : 0444;
    if ((info.st_mode & wanted) != wanted && (isFolder || (S_ISREG(info.st_mode) && info.st_nlink == 1)))
        ::fchmod(entry.get(), (info.st_mode & 07777) | wanted);

    const std::unique_ptr<DIR, int (*)(DIR*)> listing(isFolder && !isSticky ? ::fdopendir(entry.get()) : nullptr,
                                                      ::closedir);
    if (!listing)
        return;
    const int opened = entry.release();
    while (const dirent* child = ::readdir(listing.get())) {
        if (const std::string_view childName = child->d_name; childName != "." && childName != "..")
            openToAll(opened, child->d_name, false);
    }
}

} // namespace

long knownFolder(KnownFolder id, std::string& path)
{
    path = standardFolder(kSystemDrive, posix::userName(), id);
    return 0;
}

std::string temporaryFolder()
{
    return standardTemporaryFolder(kSystemDrive, posix::userName());
}

std::string environmentHomeFolder()
{
    return standardFolder(kSystemDrive, posix::userName(), KnownFolder::Profile);
}

long universalName(const std::string&, std::string&)
{
    constexpr long kNotANetworkDrive = 2250; // as Windows answers for a local disk, which both drives here are
    return kNotANetworkDrive;
}

long profileFolders(std::vector<std::string>& folders)
{
    return standardProfileFolders(kSystemDrive, folders);
}

VersionResult fileVersion(const std::string& program, unsigned (&numbers)[4])
{
    return versionFromTextFile(program, numbers);
}

GrantResult grantAllUsers(const std::string& path)
{
    try {
        openToAll(AT_FDCWD, nativePath(path).c_str(), true);
        return GrantResult::Started;
    } catch (const Poco::PathSyntaxException&) {
        return GrantResult::PathNotConvertible;
    }
}

bool addTrustedRoots(x509_store_st* store)
{
    // OpenSSL passes over a file that it cannot read, or that holds no certificate in PEM (one in DER, say), and every
    // signer would then look untrusted.
    const auto file = environmentVariable("SSL_CERT_FILE");
    const bool isRead =
        !file || (::access(file->c_str(), R_OK) == 0 && X509_STORE_load_file(store, file->c_str()) == 1);
    ERR_clear_error();
    return isRead && X509_STORE_set_default_paths(store) == 1;
}

std::string placeForTrustedRoots()
{
    return "in SSL_CERT_FILE, or in SSL_CERT_DIR and run openssl rehash there";
}

std::vector<std::string> unreadTrustedRootFiles()
{
    const auto isHex = [](std::string_view text) {
        return text.size() == 8 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    };
    // What openssl rehash makes: the hash, a dot, and a number, with an "r" before it for a revocation list.
    const auto isHashName = [&](std::string_view name) {
        const size_t dot = name.find('.');
        std::string_view number = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
        if (number.starts_with('r'))
            number.remove_prefix(1);
        return isHex(name.substr(0, dot)) && !number.empty() &&
               number.find_first_not_of("0123456789") == std::string_view::npos;
    };
    std::vector<std::string> unread;
    const std::string folders = environmentVariable("SSL_CERT_DIR").value_or("");
    for (size_t begin = 0; begin < folders.size();) {
        const size_t end = std::min(folders.find(':', begin), folders.size());
        const std::string folder = folders.substr(begin, end - begin);
        begin = end + 1;
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
        if (!listing)
            continue;
        std::vector<std::string> files;
        bool holdsHashName = false;
        while (const dirent* entry = ::readdir(listing.get())) {
            const std::string_view name = entry->d_name;
            struct stat status = {};
            if (::fstatat(::dirfd(listing.get()), entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode))
                continue;
            holdsHashName = holdsHashName || isHashName(name);
            if (!isHashName(name))
                files.emplace_back(name);
        }
        for (const std::string& file : files) {
            if (!holdsHashName || isHex(std::string_view(file).substr(0, file.find('.'))))
                unread.push_back(file);
        }
    }
    std::sort(unread.begin(), unread.end());
    return unread;
}

std::optional<std::string> environmentVariable(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

// Linux redirects nothing.
void withSystemLibraries(const std::function<void()>& work)
{
    work();
}

RedirectionOff::RedirectionOff() = default;
RedirectionOff::~RedirectionOff() = default;

bool RedirectionOff::isOnThisThread()
{
    return false;
}

} // namespace platform

// What the library asks about the machine and its users. Any thread may call; nothing here throws unless it says so.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct x509_store_st;

namespace platform {

enum class KnownFolder {
    SystemX86,
    System,
    Fonts,
    Profile,
    RoamingAppData,
    ProgramData,
    Desktop,
    Public,
    Downloads,
    ProgramFilesX86,
    ProgramFilesCommonX86,
};

/// Gives 0 and the folder, which need not exist, or the system's error number.
long knownFolder(KnownFolder id, std::string& path);

/// The system's folder for temporary files, without a separator at the end. It need not exist.
std::string temporaryFolder();

/// The home folder as the environment names it. With a roaming home it differs from KnownFolder::Profile.
std::string environmentHomeFolder();

/// Gives 0 and the `\\server\share` form of a path on a network drive, or the system's error number.
long universalName(const std::string& path, std::string& name);

/// Gives 0 and the profile folders of the user accounts, which need not exist, or the system's error number.
long profileFolders(std::vector<std::string>& folders);

enum class VersionResult { Found, NoInformation, Unreadable, NoFixedPart };

/// The four numbers of a program's file version; those it does not have are 0.
VersionResult fileVersion(const std::string& program, unsigned (&numbers)[4]);

enum class GrantResult { Started, PathNotConvertible, Failed };

/// Gives all local users full control of a file, or of a folder and all below it, but the files below a folder: those
/// all users may read, and they stay writable by their owners alone.
GrantResult grantAllUsers(const std::string& path);

/// Adds the system's trusted root certificates to an OpenSSL store. False when they cannot be read.
bool addTrustedRoots(x509_store_st* store);

/// The files of the folders that SSL_CERT_DIR names that OpenSSL does not read as roots, since only a root under its
/// hash name is: one named so but for the ending, and, in a folder that holds no hash name at all, every file. Linux
/// only; Windows reads its own store, and gives none.
std::vector<std::string> unreadTrustedRootFiles();

/// Where a user puts a root certificate so that it is trusted, as advice that follows "put its root ".
std::string placeForTrustedRoots();

/// UTF-8. Nothing when the variable is unset or empty.
std::optional<std::string> environmentVariable(const std::string& name);

/// Runs work that may load system libraries, as the first use of the network or of random numbers does, whether or not
/// this thread's redirection is off. It may run on another thread meanwhile; what it throws comes out here.
void withSystemLibraries(const std::function<void()>& work);

/// While it lives, a 32-bit thread on 64-bit Windows reaches the system folders that its paths name.
class RedirectionOff {
public:
    RedirectionOff();
    ~RedirectionOff();
    /// Whether one lives on the calling thread. A thread that does its work has to have one too, since redirection is
    /// a setting of each thread.
    static bool isOnThisThread();
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;

private:
    [[maybe_unused]] void* m_previous = nullptr;
    [[maybe_unused]] bool m_changed = false;
};

} // namespace platform

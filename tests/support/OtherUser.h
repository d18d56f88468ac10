// What another local user, one without any rights of their own, can reach on Linux.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <grp.h>
#include <linux/capability.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelto_test {

/// The first folder on the way to `path` that lets no other user pass, or nothing when every one does. A test that acts
/// as another user means nothing where the build lies in such a folder (a home folder closed to others, say).
inline std::string folderClosedToOthers(const std::filesystem::path& path)
{
    for (std::filesystem::path at = std::filesystem::absolute(path);; at = at.parent_path()) {
        struct stat info;
        if (::stat(at.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) == 0)
            return at.string();
        if (at == at.parent_path())
            return {};
    }
}

/// Another local user, without any rights of their own.
inline constexpr uid_t kStranger = 54321;

/// Runs `act` in a child process of the stranger, who may write only what is open to all, and says whether all of it
/// was done.
inline bool asStranger(const std::function<bool()>& act)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const bool done = ::setgroups(0, nullptr) == 0 && ::setresgid(kStranger, kStranger, kStranger) == 0 &&
                          ::setresuid(kStranger, kStranger, kStranger) == 0 && act();
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// For the calling thread alone: whether the mode bits stop it.
inline void setOverride(bool isEffective)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[2];
    ASSERT_EQ(::syscall(SYS_capget, &header, sets), 0);
    constexpr unsigned kOverride = 1u << CAP_DAC_OVERRIDE;
    sets[0].effective = isEffective ? sets[0].effective | kOverride : sets[0].effective & ~kOverride;
    ASSERT_EQ(::syscall(SYS_capset, &header, sets), 0);
}

} // namespace kelto_test

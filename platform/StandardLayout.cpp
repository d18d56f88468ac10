#include "platform/StandardLayout.h"

#include "platform/Files.h"
#include "platform/Path.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cstdio>

namespace platform {

std::string standardFolder(const std::string& root, const std::string& user, KnownFolder id)
{
    const std::string home = joinPath(root, "Users\\" + user);
    switch (id) {
    case KnownFolder::SystemX86:
        return joinPath(root, "Windows\\SysWOW64");
    case KnownFolder::System:
        return joinPath(root, "Windows\\System32");
    case KnownFolder::Fonts:
        return joinPath(root, "Windows\\Fonts");
    case KnownFolder::Profile:
        return home;
    case KnownFolder::RoamingAppData:
        return joinPath(home, "AppData\\Roaming");
    case KnownFolder::ProgramData:
        return joinPath(root, "ProgramData");
    case KnownFolder::Desktop:
        return joinPath(home, "Desktop");
    case KnownFolder::Public:
        return joinPath(root, "Users\\Public");
    case KnownFolder::Downloads:
        return joinPath(home, "Downloads");
    case KnownFolder::ProgramFilesX86:
        return joinPath(root, "Program Files (x86)");
    case KnownFolder::ProgramFilesCommonX86:
        return joinPath(root, "Program Files (x86)\\Common Files");
    }
    return {};
}

std::string standardTemporaryFolder(const std::string& root, const std::string& user)
{
    return joinPath(standardFolder(root, user, KnownFolder::Profile), "AppData\\Local\\Temp");
}

long standardProfileFolders(const std::string& root, std::vector<std::string>& folders)
{
    const std::string users = joinPath(root, "Users");
    try {
        for (const FolderEntry& entry : fileSystem().list(users)) {
            if (entry.kind == EntryKind::Folder && foldCase(entry.name) != "public")
                folders.push_back(joinPath(users, entry.name));
        }
        return 0;
    } catch (const Poco::Exception& error) {
        return std::max(error.code(), 1);
    }
}

VersionResult versionFromTextFile(const std::string& program, unsigned (&numbers)[4])
{
    try {
        if (program.empty() || !fileSystem().status(program).exists() ||
            !fileSystem().status(program + ".version").exists())
            return VersionResult::NoInformation;
        std::fill(std::begin(numbers), std::end(numbers), 0);
        const std::string text = readFile(program + ".version");
        const int found = std::sscanf(text.c_str(), "%5u.%5u.%5u.%5u", numbers, numbers + 1, numbers + 2, numbers + 3);
        return found > 0 ? VersionResult::Found : VersionResult::NoFixedPart;
    } catch (const Poco::Exception&) {
        return VersionResult::Unreadable;
    }
}

} // namespace platform

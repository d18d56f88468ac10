// What the store of kept copies (ReplacedFiles.cpp) and the settling of its places at a start (Settling.cpp) share.
#pragma once

#include "platform/FileSystem.h"

#include <string>
#include <type_traits>
#include <vector>

namespace CORVANE_KELTO::kept {

inline constexpr char kReplacedFolder[] = "Replaced";
inline constexpr char kPathFile[] = "path";
inline constexpr char kLockFile[] = "operations.lock";
/// The owner of what no extension placed.
inline constexpr int kHost = 0;

std::string folded(const std::string& path);

/// The same place whatever the spelling of its path.
std::string keyOf(const std::string& path);

bool isIn(const std::vector<int>& list, int item);

/// The lock of the user's own operations, which nobody else can open, and so nobody else can hold.
std::string userLock();

/// What is left of a copy is found again, and deleted, by settleAll().
void deleteLogged(const std::string& path);

/// What a folder holds; nothing when it is not there or is no folder.
int listFolder(const std::string& folder, std::vector<platform::FolderEntry>& entries);

void deleteIfHoldingNothingBut(const std::string& folder, const std::string& spare);

/// Says what was refused, and that nothing is done for it.
void logRefused(const std::string& path, const std::string& why);

/// The one with the highest number among those that `pick` accepts, or none.
template <class Pick>
const auto* latest(const auto& copies, Pick pick)
{
    const typename std::remove_reference_t<decltype(copies)>::value_type* found = nullptr;
    for (const auto& copy : copies) {
        if (pick(copy) && (!found || copy.number > found->number))
            found = &copy;
    }
    return found;
}

} // namespace CORVANE_KELTO::kept

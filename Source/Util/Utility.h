#pragma once

#include "Util/TempPath.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CORVANE_KELTO {

/// -1, 0 or 1 as `a` ranks below, equal to or above `b`. A version that ends in ".trial" ranks below all others.
int compareVersion(const std::string& a, const std::string& b);
/// The number that a part of a version counts as, as "05" counts as 5; none for a part that is compared letter by
/// letter.
std::optional<int> versionPartNumber(const std::string& component);

/// Letter case counts.
bool isStringInList(const std::vector<std::string>& list, const std::string& text);

class CUtility {
public:
    // Texts (UtilityText.cpp)

    /// Letter case does not count.
    static bool containsString(const std::vector<std::string>& list, const std::string& text);
    static bool endsWith(const std::string& text, const std::string& suffix);
    static void replaceAll(std::string& text, const std::string& search, const std::string& replacement);
    /// The one of `known` that `name` most likely misspells: two letters or fewer apart. Empty when there is none.
    static std::string closestName(std::string_view name, const std::vector<std::string_view>& known);
    /// Escapes backslashes and double quotes, and encloses the text in double quotes.
    static void quoteString(std::string& text);

    // The hosts' XML (UtilityXml.cpp)

    /// Appends `input` with the liberties taken out that the hosts allow themselves in their XML files: an attribute
    /// value in one of `literalQuotes` is escaped so that a parser gives it as it is spelt, and the attribute "dynamic"
    /// gets a value. Only tags are touched.
    static void sanitizeXmlContent(const std::string& input, std::string& output,
                                   std::string_view literalQuotes = "\"");
    /// Writes each of `characters` as a reference.
    static std::string escapeXmlText(std::string_view text, std::string_view characters);
    static void unescapeXmlText(const std::string& input, std::string& output);

    // Files (UtilityFiles.cpp)

    /// What an unpacked package holds. Each gives an empty path when there is no such file.
    static std::string findLbdFile(const std::string& folder);
    static std::string findManifestFile(const std::string& folder);
    static std::string findSignatureFile(const std::string& folder);
    static std::string findMetaInfoFile(const std::string& folder);

    static int makeWritableForAllUsers(const std::string& path);
    /// A file that does not exist leaves `content` as it is and is no failure; one that cannot be read is, and so is
    /// one that holds more than `limit` bytes, which is not read.
    [[nodiscard]] static int readContentFromFile(const std::string& path, std::string& content,
                                                 uint64_t limit = UINT64_MAX);
    /// Replaces the file in one step, or fails and leaves it as it was.
    static int writeContentTofile(const std::string& path, const std::string& content);
    /// A path in the machine's temporary folder that names nothing and was never given out before, or an empty one.
    static std::string getTempFolder();
    /// A new folder for the work of one operation (an unpacked package, drafts for the elevated route, what it sets
    /// aside), below the user's own application data, that only the calling user and administrators can read, list
    /// or change, or none when that folder is not known. Throws what the platform layer throws, and
    /// FileAccessDeniedException where another user could rename a folder on the way to it. With `home`, among the
    /// application data of the user of that home, and his.
    /// With `name`, which is the caller's alone, the folder has that name, and `beforeMaking` is called with its
    /// path first: a journal notes it there, so that a start finds it whatever instant the process is killed at.
    static CTempPath createPrivateTempFolder(const std::optional<std::string>& home = std::nullopt,
                                             const std::string& name = {},
                                             const std::function<int(const std::string&)>& beforeMaking = {});
    /// Gives `path`, and each folder between it and the home folder `home`, to the owner of that home, as if he had
    /// made them: what an operation for all users makes in a user's home is his to change and take back. A failure is
    /// only logged.
    static void giveToOwnerOfHome(const std::string& path, const std::string& home);
    /// The first three numbers.
    static bool getFileVersion(const std::string& modulePath, std::string& version);
    /// The version of a product configuration, given as a path or as its text. Empty when it cannot be read.
    static std::string getOndriConfigVersion(const std::string& source, bool isFile);

    // Home folders (UtilityUsers.cpp)

    /// True when `path` is `home` or lies below it. Letter case counts.
    static bool isInHomeFolder(const std::string& path, const std::string& home);
    /// True when `path` is `folder` or lies below it, letter case aside, and has no "." or ".." part that could lead
    /// out of it.
    static bool isBelowFolder(const std::string& path, const std::string& folder);
    /// Replaces `folder` where it stands whole in a text: followed by a separator, the end, or what no name may hold
    /// (a quote, say). So `C:\Users\al` is not found in `C:\Users\alice`.
    static void replaceFolder(std::string& text, const std::string& folder, const std::string& replacement);
    /// Rewrites a path of the current user for the user whose home is `otherHome`.
    static void replaceUserHomeFolder(std::string& path, const std::string& otherHome);
    /// The home folders that exist, in the order of the system's list.
    static int fetchAllUserHomeFolder(std::vector<std::string>& folders);
};

} // namespace CORVANE_KELTO

// The names under which an operation leaves details for KeltoGetReturnData.
#pragma once

namespace CORVANE_KELTO {

constexpr char kKeySourcePath[] = "msgfilepathsource";
constexpr char kKeyDestinationPath[] = "msgfilepathdest";
constexpr char kKeyToken[] = "msgtoken";
constexpr char kKeyDbError[] = "msgdberrormsg";
constexpr char kKeyProductName[] = "productName";
constexpr char kKeyProductVersion[] = "productVersion";
constexpr char kKeyProductDisplayName[] = "productDisplayName";
constexpr char kKeyExtensionDisplayName[] = "extensionDisplayName";
/// Why a refusal came about, in words that name what the author or the user has to change.
constexpr char kKeyCause[] = "msgcause";
/// Followed by 0, 1 and so on: what an install accepted but most likely was not meant as it was written.
constexpr char kKeyWarning[] = "msgwarning";
/// Followed by 0, 1 and so on: the users for whom an operation for all users was done.
constexpr char kKeyDoneForUser[] = "doneForUser";
/// Followed by 0, 1 and so on: the other users who still have an extension that the current user removed.
constexpr char kKeyKeptForUser[] = "keptForUser";
/// Followed by 0, 1 and so on: the files that a removal left on the disk because the package marks them systemfile.
constexpr char kKeyKeptSystemFile[] = "keptSystemFile";

} // namespace CORVANE_KELTO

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

} // namespace CORVANE_KELTO

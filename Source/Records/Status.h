// The statuses under the names that the library's own code uses. kelto/status.h says what each means.
#pragma once

#include <kelto/status.h>

namespace CORVANE_KELTO {

constexpr int kOk = KELTO_OK;
constexpr int kRestartNeeded = KELTO_RESTART_NEEDED;
constexpr int kNoUpdateInfo = KELTO_NO_UPDATE_INFO;
constexpr int kFailed = KELTO_E_FAILED;

constexpr int kPackageUnreadable = KELTO_E_PACKAGE_UNREADABLE;
constexpr int kOpenFailed = KELTO_E_OPEN_FAILED;
constexpr int kReadFailed = KELTO_E_READ_FAILED;
constexpr int kWriteFailed = KELTO_E_WRITE_FAILED;
constexpr int kCopyFailed = KELTO_E_COPY_FAILED;
constexpr int kDeleteFailed = KELTO_E_DELETE_FAILED;
constexpr int kCreateFailed = KELTO_E_CREATE_FAILED;
constexpr int kNotAPackage = KELTO_E_NOT_A_PACKAGE;
constexpr int kFileNotFound = KELTO_E_FILE_NOT_FOUND;
constexpr int kListFailed = KELTO_E_LIST_FAILED;
constexpr int kFileExists = KELTO_E_FILE_EXISTS;
constexpr int kGrantFailed = KELTO_E_GRANT_FAILED;
constexpr int kMakeFolderFailed = KELTO_E_MAKE_FOLDER_FAILED;
constexpr int kFolderInTheWay = KELTO_E_FOLDER_IN_THE_WAY;
constexpr int kNotAFolder = KELTO_E_NOT_A_FOLDER;
constexpr int kNotAFile = KELTO_E_NOT_A_FILE;
constexpr int kBadPath = KELTO_E_BAD_PATH;
constexpr int kPathNotFound = KELTO_E_PATH_NOT_FOUND;
constexpr int kReadOnly = KELTO_E_READ_ONLY;
constexpr int kLockViolation = KELTO_E_LOCK_VIOLATION;
constexpr int kSharingViolation = KELTO_E_SHARING_VIOLATION;
constexpr int kInspectFailed = KELTO_E_INSPECT_FAILED;
constexpr int kBadPluginConfig = KELTO_E_BAD_PLUGIN_CONFIG;
constexpr int kElevationUnavailable = KELTO_E_ELEVATION_UNAVAILABLE;
constexpr int kElevatedDeleteFailed = KELTO_E_ELEVATED_DELETE_FAILED;
constexpr int kElevatedCopyFailed = KELTO_E_ELEVATED_COPY_FAILED;
constexpr int kElevatedMakeFolderFailed = KELTO_E_ELEVATED_MAKE_FOLDER_FAILED;
constexpr int kNotALink = KELTO_E_NOT_A_LINK;
constexpr int kUnpackFailed = KELTO_E_UNPACK_FAILED;

constexpr int kBadProductConfig = KELTO_E_BAD_PRODUCT_CONFIG;
constexpr int kBadDescriptor = KELTO_E_BAD_DESCRIPTOR;
constexpr int kDestinationWithoutToken = KELTO_E_DESTINATION_WITHOUT_TOKEN;
constexpr int kDestinationGoesUp = KELTO_E_DESTINATION_GOES_UP;
constexpr int kSourceNotAFolder = KELTO_E_SOURCE_NOT_A_FOLDER;
constexpr int kUnknownDestinationToken = KELTO_E_UNKNOWN_DESTINATION_TOKEN;
constexpr int kManifestIncomplete = KELTO_E_MANIFEST_INCOMPLETE;
constexpr int kManifestNotFound = KELTO_E_MANIFEST_NOT_FOUND;
constexpr int kNodeNotFound = KELTO_E_NODE_NOT_FOUND;
constexpr int kUnknownExtensionKind = KELTO_E_UNKNOWN_EXTENSION_KIND;
constexpr int kConfigDownloadFailed = KELTO_E_CONFIG_DOWNLOAD_FAILED;
constexpr int kConfigDownloadNotStored = KELTO_E_CONFIG_DOWNLOAD_NOT_STORED;
constexpr int kBadXml = KELTO_E_BAD_XML;
constexpr int kConfigNotWritten = KELTO_E_CONFIG_NOT_WRITTEN;
constexpr int kManifestWithoutRoot = KELTO_E_MANIFEST_WITHOUT_ROOT;
constexpr int kManifestVersion = KELTO_E_MANIFEST_VERSION;
constexpr int kManifestBundleId = KELTO_E_MANIFEST_BUNDLE_ID;
constexpr int kManifestBundleVersion = KELTO_E_MANIFEST_BUNDLE_VERSION;
constexpr int kBadManifest = KELTO_E_BAD_MANIFEST;
constexpr int kBadResourceFile = KELTO_E_BAD_RESOURCE_FILE;

constexpr int kUnexpected = KELTO_E_UNEXPECTED;
constexpr int kNullArgument = KELTO_E_NULL_ARGUMENT;
constexpr int kBufferTooSmall = KELTO_E_BUFFER_TOO_SMALL;
constexpr int kInCallback = KELTO_E_IN_CALLBACK;

constexpr int kNothingPlaced = KELTO_E_NOTHING_PLACED;
constexpr int kLicenseRefused = KELTO_E_LICENSE_REFUSED;
constexpr int kBadSignature = KELTO_E_BAD_SIGNATURE;
constexpr int kNoHostForManifest = KELTO_E_NO_HOST_FOR_MANIFEST;
constexpr int kHtmlExtensionUnsigned = KELTO_E_HTML_EXTENSION_UNSIGNED;
constexpr int kSignatureRefused = KELTO_E_SIGNATURE_REFUSED;
constexpr int kNoSuchExtension = KELTO_E_NO_SUCH_EXTENSION;
constexpr int kRequiredMissing = KELTO_E_REQUIRED_MISSING;
constexpr int kRequiredDisabled = KELTO_E_REQUIRED_DISABLED;
constexpr int kBlocked = KELTO_E_BLOCKED;
constexpr int kNoDescriptor = KELTO_E_NO_DESCRIPTOR;
constexpr int kNoSupportedProduct = KELTO_E_NO_SUPPORTED_PRODUCT;
constexpr int kNameConflict = KELTO_E_NAME_CONFLICT;
constexpr int kNestedWithoutManifest = KELTO_E_NESTED_WITHOUT_MANIFEST;
constexpr int kNestedUnsigned = KELTO_E_NESTED_UNSIGNED;
constexpr int kResourcesMissing = KELTO_E_RESOURCES_MISSING;
constexpr int kExtensionUnreadable = KELTO_E_EXTENSION_UNREADABLE;
constexpr int kDependencyScope = KELTO_E_DEPENDENCY_SCOPE;
constexpr int kDowngrade = KELTO_E_DOWNGRADE;
constexpr int kRequirementsChanged = KELTO_E_REQUIREMENTS_CHANGED;
constexpr int kOldPackageFormat = KELTO_E_OLD_PACKAGE_FORMAT;
constexpr int kDownloadFailed = KELTO_E_DOWNLOAD_FAILED;
constexpr int kOverwriteRefused = KELTO_E_OVERWRITE_REFUSED;
constexpr int kDownloadCancelled = KELTO_E_DOWNLOAD_CANCELLED;
constexpr int kNotForAllUsers = KELTO_E_NOT_FOR_ALL_USERS;

constexpr int kProductNotFound = KELTO_E_PRODUCT_NOT_FOUND;
constexpr int kTokenNotFound = KELTO_E_TOKEN_NOT_FOUND;
constexpr int kLibraryTooOld = KELTO_E_LIBRARY_TOO_OLD;
constexpr int kTokenNotExpanded = KELTO_E_TOKEN_NOT_EXPANDED;
constexpr int kHostRunning = KELTO_E_HOST_RUNNING;
constexpr int kRequiredProductMissing = KELTO_E_REQUIRED_PRODUCT_MISSING;
constexpr int kRequiredProductVersion = KELTO_E_REQUIRED_PRODUCT_VERSION;

constexpr int kDbOpenFailed = KELTO_E_DB_OPEN_FAILED;
constexpr int kDbCloseFailed = KELTO_E_DB_CLOSE_FAILED;
constexpr int kDbError = KELTO_E_DB_ERROR;
constexpr int kDbNotOpen = KELTO_E_DB_NOT_OPEN;
constexpr int kDbAlreadyOpen = KELTO_E_DB_ALREADY_OPEN;
constexpr int kDbNoRow = KELTO_E_DB_NO_ROW;
constexpr int kDbSchemaFailed = KELTO_E_DB_SCHEMA_FAILED;
constexpr int kDbRecordFailed = KELTO_E_DB_RECORD_FAILED;

constexpr int kPathNotConvertible = KELTO_E_PATH_NOT_CONVERTIBLE;
constexpr int kNoUserName = KELTO_E_NO_USER_NAME;
constexpr int kNoUsers = KELTO_E_NO_USERS;
constexpr int kProfilesUnreadable = KELTO_E_PROFILES_UNREADABLE;

/// The product configuration is no newer than the one last read. Never leaves the library.
constexpr int kConfigUnchanged = 5;

} // namespace CORVANE_KELTO

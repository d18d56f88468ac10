/* What the functions of kelto.h return: 0 or more for success, a negative number for a failure.
 * A name in double quotes is a key for KeltoGetReturnData, under which the failing call has left a detail. */
#ifndef KELTO_STATUS_H
#define KELTO_STATUS_H

enum KeltoStatus {
    /* ---- General ---- */

    /** Done. */
    KELTO_OK = 0,
    /** Enabled; a running host has to be started again to notice. */
    KELTO_RESTART_NEEDED = 1,
    /** No update is known for the product. Nothing was written. */
    KELTO_NO_UPDATE_INFO = 3,
    /** Any failure of a failed-installation function; no update is known for the extension. */
    KELTO_E_FAILED = -1,

    /* ---- Files and folders. "msgfilepathsource" holds the path ---- */

    /** The package file cannot be read. */
    KELTO_E_PACKAGE_UNREADABLE = -151,
    /** A file cannot be opened. */
    KELTO_E_OPEN_FAILED = -152,
    /** A file cannot be read. */
    KELTO_E_READ_FAILED = -154,
    /** A file cannot be written. */
    KELTO_E_WRITE_FAILED = -155,
    /** A copy failed. "msgfilepathdest" holds its destination. */
    KELTO_E_COPY_FAILED = -156,
    /** A file or folder cannot be deleted. */
    KELTO_E_DELETE_FAILED = -157,
    /** A file cannot be created. */
    KELTO_E_CREATE_FAILED = -158,
    /** The file's name does not end in ".qbk". */
    KELTO_E_NOT_A_PACKAGE = -159,
    /** Nothing is at the path. */
    KELTO_E_FILE_NOT_FOUND = -160,
    /** A folder cannot be listed. */
    KELTO_E_LIST_FAILED = -161,
    /** Something else is at the path already. */
    KELTO_E_FILE_EXISTS = -162,
    /** A shared folder cannot be opened to all users. */
    KELTO_E_GRANT_FAILED = -163,
    /** A folder cannot be made, or a file stands in its place. */
    KELTO_E_MAKE_FOLDER_FAILED = -164,
    /** A folder stands where a file is to be placed. */
    KELTO_E_FOLDER_IN_THE_WAY = -165,
    /** The path is not a folder. */
    KELTO_E_NOT_A_FOLDER = -166,
    /** The path is not a regular file. */
    KELTO_E_NOT_A_FILE = -167,
    /** The path is empty or has a name that Windows refuses. */
    KELTO_E_BAD_PATH = -168,
    /** A folder on the way to the path is missing. */
    KELTO_E_PATH_NOT_FOUND = -169,
    /** The destination is read-only. */
    KELTO_E_READ_ONLY = -170,
    /** Another program has locked the file. */
    KELTO_E_LOCK_VIOLATION = -171,
    /** Another program has the file open. */
    KELTO_E_SHARING_VIOLATION = -172,
    /** It cannot be told what is at the path. */
    KELTO_E_INSPECT_FAILED = -173,
    /** A host's plug-in configuration file lacks its sections. */
    KELTO_E_BAD_PLUGIN_CONFIG = -174,
    /** Access is denied, and raised rights were not to be had. No path is left. */
    KELTO_E_ELEVATION_UNAVAILABLE = -175,
    /** A deletion failed even with raised rights. */
    KELTO_E_ELEVATED_DELETE_FAILED = -176,
    /** A copy failed even with raised rights. See also "msgfilepathdest". */
    KELTO_E_ELEVATED_COPY_FAILED = -178,
    /** A folder cannot be made even with raised rights. */
    KELTO_E_ELEVATED_MAKE_FOLDER_FAILED = -179,
    /** The path is not a link. */
    KELTO_E_NOT_A_LINK = -183,
    /** The package is no sound zip archive, an entry would leave its folder, or its files cannot be written. */
    KELTO_E_UNPACK_FAILED = -201,

    /* ---- Descriptors, manifests, host files and the product configuration ---- */

    /** The product configuration cannot be read. */
    KELTO_E_BAD_PRODUCT_CONFIG = -251,
    /** The descriptor is invalid, or one of its paths would leave its folder. */
    KELTO_E_BAD_DESCRIPTOR = -252,
    /** A destination does not begin with the token of a folder. */
    KELTO_E_DESTINATION_WITHOUT_TOKEN = -253,
    /** A destination holds "..", or lies among the library's own files. */
    KELTO_E_DESTINATION_GOES_UP = -254,
    /** A source ends in "/" and is no folder. */
    KELTO_E_SOURCE_NOT_A_FOLDER = -255,
    /** The host does not know the token in "msgtoken". */
    KELTO_E_UNKNOWN_DESTINATION_TOKEN = -256,
    /** The manifest lacks its hosts or the name of a dependency. */
    KELTO_E_MANIFEST_INCOMPLETE = -257,
    /** The manifest is missing. */
    KELTO_E_MANIFEST_NOT_FOUND = -259,
    /** A host's file ("msgfilepathsource") lacks the anchor "msgtoken", or the list of hosts lacks its root. */
    KELTO_E_NODE_NOT_FOUND = -260,
    /** The extension is of a kind that this library does not know. */
    KELTO_E_UNKNOWN_EXTENSION_KIND = -261,
    /** The product configuration cannot be downloaded. */
    KELTO_E_CONFIG_DOWNLOAD_FAILED = -262,
    /** The downloaded product configuration cannot be stored. */
    KELTO_E_CONFIG_DOWNLOAD_NOT_STORED = -263,
    /** A host's file ("msgfilepathsource") or the list of hosts is not XML. */
    KELTO_E_BAD_XML = -265,
    /** The local product configuration cannot be written. */
    KELTO_E_CONFIG_NOT_WRITTEN = -266,
    /** The manifest's root is not "ExtensionManifest". */
    KELTO_E_MANIFEST_WITHOUT_ROOT = -267,
    /** The manifest's version is missing or below 2.0. */
    KELTO_E_MANIFEST_VERSION = -268,
    /** The bundle id is missing or cannot be a folder's name. */
    KELTO_E_MANIFEST_BUNDLE_ID = -269,
    /** The bundle version is missing. */
    KELTO_E_MANIFEST_BUNDLE_VERSION = -270,
    /** The manifest cannot be read or converted. */
    KELTO_E_BAD_MANIFEST = -271,
    /** A file of localised strings is not XML. */
    KELTO_E_BAD_RESOURCE_FILE = -272,

    /* ---- The call itself ---- */

    /** An unforeseen failure, which the log describes; also a second KeltoInit. */
    KELTO_E_UNEXPECTED = -180,
    /** A pointer that is needed is NULL. */
    KELTO_E_NULL_ARGUMENT = -351,
    /** The answer does not fit the buffer, the array or the record. */
    KELTO_E_BUFFER_TOO_SMALL = -352,
    /** A function that changes the machine was called from a callback of an operation that is still running, which
     *  would have worked under that operation's feet. Nothing was done; kelto.h lists what a callback may call. */
    KELTO_E_IN_CALLBACK = -353,

    /* ---- Extensions ---- */

    /** No folder is recorded for the HTML extension. */
    KELTO_E_NOTHING_PLACED = -181,
    /** The user refused the licence. */
    KELTO_E_LICENSE_REFUSED = -401,
    /** The signature fails or is revoked, or an update is not its publisher's. */
    KELTO_E_BAD_SIGNATURE = -402,
    /** No host of the HTML extension "extensionDisplayName" is installed. */
    KELTO_E_NO_HOST_FOR_MANIFEST = -403,
    /** An HTML extension has to be signed. */
    KELTO_E_HTML_EXTENSION_UNSIGNED = -404,
    /** The user refused an unsigned or untrusted package. */
    KELTO_E_SIGNATURE_REFUSED = -405,
    /** The extension is not installed. */
    KELTO_E_NO_SUCH_EXTENSION = -406,
    /** Required extensions are missing: "toBeProcessedExtensionName0" and on. */
    KELTO_E_REQUIRED_MISSING = -407,
    /** Required extensions are disabled: "toBeProcessedExtensionName0" and on. */
    KELTO_E_REQUIRED_DISABLED = -408,
    /** The host "productDisplayName" blocks the extension. */
    KELTO_E_BLOCKED = -409,
    /** The package has neither a descriptor nor a manifest. */
    KELTO_E_NO_DESCRIPTOR = -410,
    /** None of its hosts, the first being "productName", is installed. */
    KELTO_E_NO_SUPPORTED_PRODUCT = -411,
    /** An extension of another kind has that name: "productDisplayName0" and on. */
    KELTO_E_NAME_CONFLICT = -412,
    /** A nested HTML extension has no manifest. */
    KELTO_E_NESTED_WITHOUT_MANIFEST = -413,
    /** A nested HTML extension is not signed. */
    KELTO_E_NESTED_UNSIGNED = -414,
    /** A multilingual package lacks its folder of localised strings. */
    KELTO_E_RESOURCES_MISSING = -415,
    /** The extension's catalogue record cannot be read. */
    KELTO_E_EXTENSION_UNREADABLE = -416,
    /** It has files outside the home folder, and requires an extension that other users may lack. */
    KELTO_E_DEPENDENCY_SCOPE = -417,
    /** A newer version is installed: "productDisplayName0" and on. */
    KELTO_E_DOWNGRADE = -418,
    /** An update requires other extensions than the installed version: "productDisplayName0" and on. */
    KELTO_E_REQUIREMENTS_CHANGED = -419,
    /** The update is an ".lbk" package. */
    KELTO_E_OLD_PACKAGE_FORMAT = -420,
    /** The update cannot be downloaded. */
    KELTO_E_DOWNLOAD_FAILED = -421,
    /** The user refused to replace the installed version: "productDisplayName0" and on. */
    KELTO_E_OVERWRITE_REFUSED = -422,
    /** The user cancelled the download. */
    KELTO_E_DOWNLOAD_CANCELLED = -423,
    /** Only ordinary extensions that lie wholly in the home folder install for all users. */
    KELTO_E_NOT_FOR_ALL_USERS = -424,

    /* ---- Hosts ---- */

    /** No such host or extension, none of the extension's hosts is left, or the hosts cannot be listed. */
    KELTO_E_PRODUCT_NOT_FOUND = -451,
    /** The token in "msgtoken" has no value. */
    KELTO_E_TOKEN_NOT_FOUND = -453,
    /** The host "productName" needs the library version "productVersion". */
    KELTO_E_LIBRARY_TOO_OLD = -454,
    /** A host's token refers to an unknown one ("msgtoken") or to itself. */
    KELTO_E_TOKEN_NOT_EXPANDED = -455,
    /** A host has to be closed first. */
    KELTO_E_HOST_RUNNING = -456,
    /** The required host "productName" is not installed. */
    KELTO_E_REQUIRED_PRODUCT_MISSING = -458,
    /** "productName" is not between "productVersion" and "productMaxVersion". */
    KELTO_E_REQUIRED_PRODUCT_VERSION = -459,

    /* ---- The catalogue ---- */

    /** The catalogue cannot be opened. */
    KELTO_E_DB_OPEN_FAILED = -501,
    /** The catalogue cannot be closed. */
    KELTO_E_DB_CLOSE_FAILED = -502,
    /** A query failed. "msgdberrormsg" holds the reason. */
    KELTO_E_DB_ERROR = -503,
    /** KeltoInit has not run. */
    KELTO_E_DB_NOT_OPEN = -504,
    /** The catalogue is open already. */
    KELTO_E_DB_ALREADY_OPEN = -505,
    /** The catalogue has no such record. */
    KELTO_E_DB_NO_ROW = -506,
    /** The catalogue's tables cannot be created. */
    KELTO_E_DB_SCHEMA_FAILED = -507,
    /** The install cannot be recorded. "msgdberrormsg" holds the reason. */
    KELTO_E_DB_RECORD_FAILED = -509,

    /* ---- Users and the system ---- */

    /** The path in "msgtoken" is too long for the system. */
    KELTO_E_PATH_NOT_CONVERTIBLE = -901,
    /** A home folder does not end in a user's name. */
    KELTO_E_NO_USER_NAME = -902,
    /** The machine has no user with a home folder. */
    KELTO_E_NO_USERS = -903,
    /** The list of user profiles cannot be read. */
    KELTO_E_PROFILES_UNREADABLE = -904,
};

#endif

/*
 * Turns a negative status of the library into a Failure whose text a user can read. check passes
 * other results through; for a negative one, describe picks the sentence for the status and fills
 * each name in braces through valueOf. The values come from the library's return data, which is
 * looked up by key, or from the subject that the caller handed in. For a host that did not fit,
 * askedProduct and installedProduct word what the package wants and what the machine has.
 * returnedList and joined serve the keys that hold several values, and warnings reads such a list
 * too.
 */
#include "Failure.h"

#include <kelto/kelto.h>

#include <algorithm>
#include <map>
#include <string_view>

namespace keltoctl {
namespace {

/// Braces hold "subject", "path", "askedProduct", "installedProduct", or a key of the return data, which "..." after it
/// makes a list.
const std::map<int, const char*> kSentences = {
    {KELTO_E_PACKAGE_UNREADABLE, "{path} cannot be read"},
    {KELTO_E_OPEN_FAILED, "{path} cannot be opened"},
    {KELTO_E_READ_FAILED, "{path} cannot be read"},
    {KELTO_E_WRITE_FAILED, "{path} cannot be written"},
    {KELTO_E_COPY_FAILED, "{path} cannot be copied to {msgfilepathdest}"},
    {KELTO_E_DELETE_FAILED, "{path} cannot be deleted"},
    {KELTO_E_CREATE_FAILED, "{path} cannot be created"},
    {KELTO_E_NOT_A_PACKAGE, "{path} is no package: its name does not end in .qbk"},
    {KELTO_E_FILE_NOT_FOUND, "{path} does not exist"},
    {KELTO_E_LIST_FAILED, "the folder {path} cannot be listed"},
    {KELTO_E_FILE_EXISTS, "something else is in the place of {path}"},
    {KELTO_E_GRANT_FAILED, "{path} cannot be opened to all users"},
    {KELTO_E_MAKE_FOLDER_FAILED, "the folder {path} cannot be made"},
    {KELTO_E_FOLDER_IN_THE_WAY, "a folder is in the place of the file {path}"},
    {KELTO_E_NOT_A_FOLDER, "{path} is not a folder"},
    {KELTO_E_NOT_A_FILE, "{path} is not a file"},
    {KELTO_E_BAD_PATH, "{path} is not a valid path"},
    {KELTO_E_PATH_NOT_FOUND, "a folder on the way to {path} is missing"},
    {KELTO_E_READ_ONLY, "{path} or its destination is read-only"},
    {KELTO_E_LOCK_VIOLATION, "another program has locked {path}"},
    {KELTO_E_SHARING_VIOLATION, "another program is using {path}"},
    {KELTO_E_INSPECT_FAILED, "{path} cannot be examined"},
    {KELTO_E_BAD_PLUGIN_CONFIG, "the host's plug-in list {path} is damaged"},
    {KELTO_E_ELEVATION_UNAVAILABLE, "this needs an administrator's rights, which were not given"},
    {KELTO_E_ELEVATED_DELETE_FAILED, "not even an administrator can delete {path}"},
    {KELTO_E_ELEVATED_COPY_FAILED, "not even an administrator can copy {path} to {msgfilepathdest}"},
    {KELTO_E_ELEVATED_MAKE_FOLDER_FAILED, "not even an administrator can make the folder {path}"},
    {KELTO_E_UNPACK_FAILED, "{path} cannot be unpacked"},
    {KELTO_E_BAD_PRODUCT_CONFIG, "the product configuration is damaged"},
    {KELTO_E_BAD_DESCRIPTOR, "the descriptor in {subject} is invalid"},
    {KELTO_E_DESTINATION_WITHOUT_TOKEN, "a destination in {subject} does not begin with a token"},
    {KELTO_E_DESTINATION_GOES_UP, "a destination in {subject} leads out of its folder"},
    {KELTO_E_SOURCE_NOT_A_FOLDER, "{subject} names a folder that it does not hold"},
    {KELTO_E_UNKNOWN_DESTINATION_TOKEN, "the host does not know the folder {msgtoken}"},
    {KELTO_E_MANIFEST_INCOMPLETE, "the manifest in {subject} is incomplete"},
    {KELTO_E_MANIFEST_NOT_FOUND, "{subject} has no manifest"},
    {KELTO_E_NODE_NOT_FOUND, "{path} lacks the entry {msgtoken}, which is to be changed"},
    {KELTO_E_UNKNOWN_EXTENSION_KIND, "{subject} is of an unknown kind"},
    {KELTO_E_BAD_XML, "{path} is not well-formed XML"},
    {KELTO_E_CONFIG_NOT_WRITTEN, "the product configuration cannot be written"},
    {KELTO_E_MANIFEST_WITHOUT_ROOT, "the manifest in {subject} is invalid"},
    {KELTO_E_MANIFEST_VERSION, "the manifest in {subject} is too old"},
    {KELTO_E_MANIFEST_BUNDLE_ID, "the manifest in {subject} has no usable bundle id"},
    {KELTO_E_MANIFEST_BUNDLE_VERSION, "the manifest in {subject} has no bundle version"},
    {KELTO_E_BAD_MANIFEST, "the manifest in {subject} is invalid"},
    {KELTO_E_BAD_RESOURCE_FILE, "the translations in {subject} are damaged"},
    {KELTO_E_NOTHING_PLACED, "no folder is recorded for {subject}"},
    {KELTO_E_LICENSE_REFUSED, "the licence of {extensionDisplayName} was not accepted"},
    {KELTO_E_BAD_SIGNATURE, "the signature of {subject} is broken, revoked or not its publisher's"},
    {KELTO_E_NO_HOST_FOR_MANIFEST, "no host of {extensionDisplayName} is installed"},
    {KELTO_E_HTML_EXTENSION_UNSIGNED, "{subject} is an HTML extension and has to be signed"},
    {KELTO_E_SIGNATURE_REFUSED, "{extensionDisplayName} has no trusted signature and was not accepted"},
    {KELTO_E_NO_SUCH_EXTENSION, "{subject} is not installed"},
    {KELTO_E_REQUIRED_MISSING, "{extensionDisplayName} needs {toBeProcessedExtensionName...} to be installed first"},
    {KELTO_E_REQUIRED_DISABLED, "{extensionDisplayName} needs {toBeProcessedExtensionName...} to be enabled first"},
    {KELTO_E_BLOCKED, "{productDisplayName} does not allow {extensionDisplayName}"},
    {KELTO_E_NO_DESCRIPTOR, "{subject} has neither a descriptor nor a manifest"},
    {KELTO_E_NO_SUPPORTED_PRODUCT, "{extensionDisplayName} asks for {askedProduct}; {installedProduct}"},
    {KELTO_E_NAME_CONFLICT, "{extensionDisplayName} is installed for {productDisplayName...} as another kind of "
                            "extension, which an update cannot change; remove it first"},
    {KELTO_E_NESTED_WITHOUT_MANIFEST, "an HTML extension inside {subject} has no manifest"},
    {KELTO_E_NESTED_UNSIGNED, "an HTML extension inside {subject} is not signed"},
    {KELTO_E_RESOURCES_MISSING, "{extensionDisplayName} lacks its translations"},
    {KELTO_E_EXTENSION_UNREADABLE, "the record of {subject} cannot be read"},
    {KELTO_E_DEPENDENCY_SCOPE, "{extensionDisplayName} is shared by all users, but needs one that is not"},
    {KELTO_E_DOWNGRADE, "a newer version of {extensionDisplayName} is installed"},
    {KELTO_E_REQUIREMENTS_CHANGED, "this version of {extensionDisplayName} needs other extensions; remove the old one"},
    {KELTO_E_OLD_PACKAGE_FORMAT, "the update of {subject} has a format that is no longer supported"},
    {KELTO_E_DOWNLOAD_FAILED, "the update of {subject} cannot be downloaded"},
    {KELTO_E_OVERWRITE_REFUSED, "the installed version of {extensionDisplayName} was kept"},
    {KELTO_E_NOT_FOR_ALL_USERS, "{subject} cannot be installed for each user in turn; leave out --all-users"},
    {KELTO_E_PRODUCT_NOT_FOUND, "a host that {subject} needs is not among its hosts, or the hosts cannot be listed"},
    {KELTO_E_TOKEN_NOT_FOUND, "the folder {msgtoken} is not known"},
    {KELTO_E_TOKEN_NOT_EXPANDED, "the product configuration describes a folder wrongly"},
    {KELTO_E_HOST_RUNNING, "the hosts of {extensionDisplayName} have to be closed first"},
    {KELTO_E_REQUIRED_PRODUCT_MISSING, "{extensionDisplayName} asks for {askedProduct}; {installedProduct}"},
    {KELTO_E_REQUIRED_PRODUCT_VERSION, "{extensionDisplayName} asks for {askedProduct}; {installedProduct}"},
    {KELTO_E_DB_OPEN_FAILED, "the catalogue cannot be opened"},
    {KELTO_E_DB_ERROR, "the catalogue failed: {msgdberrormsg}"},
    {KELTO_E_DB_SCHEMA_FAILED, "the catalogue cannot be set up"},
    {KELTO_E_DB_RECORD_FAILED, "the catalogue cannot record {subject}"},
    {KELTO_E_NO_USERS, "this machine has no user with a home folder"},
    {KELTO_E_PROFILES_UNREADABLE, "the list of users cannot be read"},
};

// A key without a value gives an empty string, so callers test for emptiness and never meet a null
// pointer.
std::string returned(const char* key)
{
    const char* value = KeltoGetReturnData(key);
    return value ? value : "";
}

/// The host and the versions that the package asks for, as "Brontel 21 or later, 64-bit".
std::string askedProduct()
{
    const std::string lowest = returned("productVersion");
    const std::string highest = returned("productMaxVersion");
    std::string text = returned("productName");
    // Without a name the versions would hang in the air, so they are left out. In the sentence
    // this is followed by the hint that installedProduct gives in the same case.
    if (text.empty())
        return "a host without naming it";
    // With 21 as the lowest and 23 as the highest version this adds " 21 to 23", with 21 alone "
    // 21 or later", with 23 alone " up to 23", and with neither nothing.
    if (!lowest.empty() && !highest.empty())
        text += ' ' + lowest + " to " + highest;
    else if (!lowest.empty())
        text += ' ' + lowest + " or later";
    else if (!highest.empty())
        text += " up to " + highest;
    // Only "1" and "2" say something about the bits; with another value, or none, the text stays
    // silent about them.
    const std::string bit = returned("productBit");
    if (bit == "1" || bit == "2")
        text += bit == "1" ? ", 32-bit" : ", 64-bit";
    return text;
}

/// As the library compares the names of hosts: without regard to the case of ASCII letters.
bool sameName(const std::string& name, const char* other)
{
    // Taking the character as unsigned keeps the bytes of a UTF-8 sequence above the range A to Z,
    // so they are compared as they are: "BRONTEL" equals "Brontel", but "É" does not equal "é".
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    const std::string_view second(other);
    // The sizes have to be compared first, because std::equal gets no end for the second text and
    // would read past it if that one were shorter.
    return name.size() == second.size() &&
           std::equal(name.begin(), name.end(), second.begin(), [&](char a, char b) { return lower(a) == lower(b); });
}

/// The versions of that host that are installed, which the package did not take.
std::string installedProduct()
{
    const std::string name = returned("productName");
    // There is no name to look for among the installed hosts, so the sentence ends with how a
    // package names one.
    if (name.empty())
        return "a product is named by \"name\" or \"familyname\"";
    int32_t count = 0;
    std::vector<KeltoStoreProductInfo> products;
    // The count comes first because the caller provides the array that the second call fills. If
    // either call fails, or the count is zero, the list stays empty and the answer is that no host
    // goes by the name; a failure here does not replace the one being described.
    if (KeltoGetCountOfProduct(&count) == KELTO_OK && count > 0) {
        products.resize(static_cast<size_t>(count));
        // After a failed call the records may be filled in part or not at all, so none of them is
        // read.
        if (KeltoGetALLProductInfo(static_cast<uint32_t>(count), products.data()) != KELTO_OK)
            products.clear();
    }
    std::vector<std::string> versions;
    // A host matches by its own name or by that of its family, but is listed under its own name,
    // so a family name can bring up several differently named hosts.
    for (const KeltoStoreProductInfo& product : products) {
        if (sameName(name, product.productName) || sameName(name, product.familyName))
            versions.push_back(std::string(product.productName) + ' ' + product.productVersion);
    }
    return versions.empty() ? "no installed host goes by the name " + name : "installed is " + joined(versions);
}

// Finds the text for one name in braces. The two computed names and the lists have to be dealt
// with before the plain lookup, which would take them for keys of the return data.
std::string valueOf(const std::string& name, const std::string& subject)
{
    if (name == "askedProduct")
        return askedProduct();
    if (name == "installedProduct")
        return installedProduct();
    // "productDisplayName..." is cut at its first dot to "productDisplayName", whose numbered
    // values are then joined. A list without values gives an empty text here, not the subject.
    if (name.ends_with("..."))
        return joined(returnedList(name.substr(0, name.find('.'))));
    // "path" stands for the key msgfilepathsource; other names are keys themselves. Where the
    // library has no value, the subject steps in, which is also how {subject} is filled when no
    // such key is set. A value that is present but empty is kept.
    const char* value = KeltoGetReturnData(name == "path" ? "msgfilepathsource" : name.c_str());
    return value ? value : subject;
}

std::string describe(int status, const std::string& subject)
{
    // A status without a sentence of its own still gets a general one, and its number at the end
    // tells it apart.
    const auto found = kSentences.find(status);
    std::string_view rest = found == kSentences.end() ? "something went wrong; the log says more" : found->second;
    // A change that names no place at all is missing no entry.
    if (status == KELTO_E_NODE_NOT_FOUND && returned("msgtoken").empty())
        rest = "a change names no place in {path}";
    // Moves the sentence over piece by piece. "{path} cannot be read" first yields the value of
    // path, then leaves " cannot be read" for the final append. Values go into the result and not
    // back into the rest, so a brace in a file name is not taken for a placeholder.
    std::string sentence;
    for (size_t open; (open = rest.find('{')) != std::string_view::npos;) {
        // Each opening brace in a sentence needs its closing one: without it close would be npos,
        // the prefix removed would have length 0, and the loop would not end.
        const size_t close = rest.find('}');
        sentence.append(rest.substr(0, open)) += valueOf(std::string(rest.substr(open + 1, close - open - 1)), subject);
        rest.remove_prefix(close + 1);
    }
    return sentence.append(rest) + " (status " + std::to_string(status) + ')';
}

} // namespace

// Wraps a library call whose result tells failure by its sign. Zero and positive results come back
// unchanged, so the caller can go on using them.
int check(int status, const std::string& subject)
{
    // The cause that the library returned travels beside the sentence, and is empty when there is
    // none.
    if (status < 0)
        throw Failure(describe(status, subject), returned("msgcause"));
    return status;
}

// Reads what the return data holds at the moment of the call; without warnings the list is empty.
std::vector<std::string> warnings()
{
    return returnedList("msgwarning");
}

std::vector<std::string> returnedList(const std::string& key)
{
    // The number of values found so far is the number of the next key: for "msgwarning" these are
    // msgwarning0, msgwarning1 and so on. The first key without a value ends the list, so
    // numbering has to start at 0 and have no gaps.
    std::vector<std::string> values;
    while (const char* value = KeltoGetReturnData((key + std::to_string(values.size())).c_str()))
        values.emplace_back(value);
    return values;
}

std::string joined(const std::vector<std::string>& texts)
{
    // The separator is put before a text once the line holds something, so "a" and "b" give "a,
    // b", a single text stands alone, and no texts give an empty line.
    std::string line;
    for (const std::string& text : texts)
        line += (line.empty() ? "" : ", ") + text;
    return line;
}

} // namespace keltoctl

/*
 * Writes, reads and applies a text record of the paths that an extension's install placed.
 * record() composes the text in memory and writes it unchanged to up to three copies; of() goes
 * through those copies in a fixed order and takes the first that was made for the given name.
 * Without a record, a derivation can fill the same map from a signed package, and confine()
 * filters and corrects the catalogue's rows by that map. So of() has to run first, then a
 * derivation, then confine(). The map's keys are folded paths, so each lookup must fold its path
 * too.
 */
#include "Extension/PackagePlaces.h"

#include "Extension/CounterSign.h"
#include "Extension/ExtensionFactory.h"
#include "Extension/FileCopyAnalyzer.h"
#include "Package/SignatureValidator.h"
#include "Package/Unpackager.h"
#include "Product/Product.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "platform/Parallel.h"
#include "platform/Path.h"

#include <Poco/Crypto/DigestEngine.h>
#include <Poco/Exception.h>

#include <algorithm>

namespace CORVANE_KELTO {
namespace {

// read() compares the first line with this exactly, so another text here makes it refuse every
// record already on disk.
constexpr char kHeader[] = "kelto-placed 1";
// Each tag starts a line, with a tab after it. read() takes the lines below the header in whatever
// order they come, but refuses the whole record at a tag it does not know.
constexpr char kExtension[] = "extension";
constexpr char kDigest[] = "digest";
constexpr char kPackage[] = "package";
constexpr char kPlace[] = "place";
/// As large as a journal may grow: a package of a hundred thousand files with long paths.
constexpr size_t kLargest = size_t{64} << 20;

std::string recordFolder()
{
    std::string data;
    // The empty result carries on through recordPath(): record() then writes nothing and still
    // returns kOk, and of() finds no record.
    if (context().tokens.getTokenValue("$userdatafolder", data) < 0)
        return {};
    return platform::joinPath(platform::joinPath(data, kLibraryFolder), "Installed");
}

std::string recordPath(int extId)
{
    const std::string folder = recordFolder();
    return folder.empty() ? folder : platform::joinPath(folder, std::to_string(extId) + ".placed");
}

/// For an install in the machine's places, which every user's operations then act on: in the library's folder among
/// the common program files, where only administrators write. Empty where the machine has no such folder.
std::string machineRecordPath(int extId)
{
    std::string common;
    const CMutedReturnData muted; // a token that this machine lacks is no failure
    if (context().tokens.getTokenValue("$corvanecommon", common) != kOk || common.empty())
        return {};
    // The common folder is the maker's already.
    return platform::joinPath(
        platform::joinPath(platform::joinPath(common, platform::fileName(kLibraryFolder)), "Installed"),
        std::to_string(extId) + ".placed");
}

/// Every file and folder below `folder`, by its path relative to it, in one order whatever the listing's.
void listTree(const std::string& folder, const std::string& relative, std::vector<std::pair<std::string, bool>>& items)
{
    std::vector<platform::FolderEntry> entries = platform::fileSystem().list(platform::joinPath(folder, relative));
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const platform::FolderEntry& entry : entries) {
        const std::string name = relative.empty() ? entry.name : relative + '\\' + entry.name;
        // A folder goes in before what it holds: "a", then "a\b". An empty folder is listed too,
        // and so counts in the digest.
        items.emplace_back(name, entry.isRealFolder());
        if (entry.isRealFolder())
            listTree(folder, name, items);
    }
}

/// The digest of one file's content.
std::string hashFile(const std::string& path)
{
    const std::unique_ptr<platform::ReadableFile> file = platform::fileSystem().openFile(path);
    const uint64_t size = file->size();
    // The extra byte keeps the buffer from being empty for an empty file. Larger files are read in
    // steps of at most 1 MiB and one byte.
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(size, uint64_t{1} << 20)) + 1);
    Poco::Crypto::DigestEngine engine("SHA256");
    uint64_t offset = 0;
    for (size_t count; (count = file->read(offset, buffer.data(), buffer.size())) > 0; offset += count)
        engine.update(buffer.data(), static_cast<unsigned>(count));
    // The length is what was really read, not the size asked for at the start, so it always
    // belongs to the content that was hashed.
    return std::to_string(offset) + '\t' + Poco::DigestEngine::digestToHex(engine.digest());
}

/// Each name in order, with each file's digest, taken on several threads: a package of many small files is mostly
/// the opening of each.
void hashTree(Poco::Crypto::DigestEngine& engine, const std::string& folder)
{
    std::vector<std::pair<std::string, bool>> items;
    listTree(folder, {}, items);
    // One slot for each item, made before the threads start: each call writes only its own, and
    // the loop below takes them in list order, so the digest does not depend on which thread ends
    // first.
    std::vector<std::string> digests(items.size());
    platform::runInParallel(items.size(), [&](size_t, size_t i) {
        if (!items[i].second)
            digests[i] = hashFile(platform::joinPath(folder, items[i].first));
        return true;
    });
    // A file "a.txt" of 5 bytes adds "file", "a.txt", "5" and its hex digest, with tabs between
    // them. A folder's digest stays empty, and the first word tells it from a file of the same
    // name.
    for (size_t i = 0; i < items.size(); ++i)
        engine.update((items[i].second ? "folder\t" : "file\t") + items[i].first + '\t' + digests[i] + '\n');
}

/// The caller's record, and for an operation in another user's home that user's too: the caller's counts for what
/// the caller does there, the user's for what the user then does himself, and neither finds a record left by
/// another extension of the same number. Last, the machine's, for an install in the machine's places.
std::vector<std::string> copiesOf(int extId, const std::string& path, const std::optional<std::string>& otherHome)
{
    std::vector<std::string> copies;
    // Without the caller's path there are no copies at all, not even the machine's.
    if (path.empty())
        return copies;
    copies.push_back(path);
    if (otherHome) {
        std::string users = path;
        CUtility::replaceUserHomeFolder(users, *otherHome);
        // Where the replacement changes nothing but case, both paths mean one file, which must not
        // be listed twice.
        if (platform::foldCase(users) != platform::foldCase(path))
            copies.push_back(users);
    }
    // The order of the list is the order of precedence, since of() stops at the first record that
    // counts.
    if (const std::string machine = machineRecordPath(extId); !machine.empty())
        copies.push_back(machine);
    return copies;
}

// Missing means that the file system said so. On an error the answer is false, so of() goes on to
// read the file and does not take an unreadable record for none.
bool isMissing(const std::string& path)
{
    try {
        return platform::fileSystem().status(path).kind == platform::EntryKind::Missing;
    } catch (const Poco::Exception&) {
        return false; // for the reading to refuse, with its reason
    }
}

// The callers test the result for empty before they compare paths with it.
std::string libraryFolder()
{
    std::string library;
    if (context().tokens.getTokenValue("$shareddatafolder", library) == kOk)
        library = platform::joinPath(library, kLibraryFolder);
    return library;
}

} // namespace

std::string CPackagePlaces::digestOf(const std::string& folder)
{
    if (folder.empty())
        return {};
    try {
        Poco::Crypto::DigestEngine engine("SHA256");
        if (const std::string signature = CUtility::findSignatureFile(folder); !signature.empty()) {
            // The leading word keeps the two kinds of digest apart: the content of a signature
            // file can never stand for the listing of an unsigned package, or the reverse.
            engine.update(std::string("signed\n"));
            engine.update(platform::readFile(signature, kLargest));
        } else {
            engine.update(std::string("unsigned\n"));
            hashTree(engine, folder);
        }
        return Poco::DigestEngine::digestToHex(engine.digest());
    } catch (const Poco::Exception& error) {
        KELTO_WARNING("CPackagePlaces::digestOf: cannot read the package in \"%s\": %s", folder, error.displayText());
        return {};
    }
}

int CPackagePlaces::record(IFileChanges& files, int extId, const std::string& name, const std::string& digest,
                           const std::string& storePath, const std::vector<SInstalledFileInfo>& placed, bool keepsOlder,
                           bool forTheMachine, const std::optional<std::string>& otherHome)
{
    const std::string path = recordPath(extId);
    // No place for a record is no failure of the install.
    if (path.empty())
        return kOk;
    std::string text = std::string(kHeader) + '\n' + kExtension + '\t' + name + '\n' + kDigest + '\t' + digest + '\n' +
                       kPackage + '\t' + storePath + '\n';
    // Writes one line that read() can split: the folder flag, the type, a tab, the path, a tab,
    // the source. The reader takes the type from a single character, so it has to stay one digit.
    const auto addPlace = [&](const std::string& placedPath, bool isFolder, int fileType, const std::string& source) {
        text += std::string(kPlace) + '\t' + (isFolder ? '1' : '0') + std::to_string(fileType) + '\t' + placedPath +
                '\t' + source + '\n';
    };
    // The older places come first because read() lets a later line replace an earlier one of the
    // same path: a file that both versions placed ends up with the new version's type and source.
    // The older paths are written folded, as the map holds them, which lookups do not notice.
    if (CPackagePlaces older; keepsOlder && of(extId, name, older) == kOk) {
        for (const auto& [olderPath, place] : older.m_places)
            addPlace(olderPath, place.isFolder, place.fileType, place.source);
    }
    for (const SInstalledFileInfo& file : placed)
        addPlace(file.FilePath, file.IsFolder, file.FileType, file.FileSrc);
    std::vector<std::string> copies = copiesOf(extId, path, otherHome);
    const std::string machine = machineRecordPath(extId);
    // Taken off the list, the machine's copy is neither written below nor deleted when another
    // write fails.
    if (!forTheMachine)
        std::erase(copies, machine);
    for (const std::string& copy : copies) {
        // Each copy's folder is treated differently: the machine's is made through `files`, the
        // other user's is never made here, and the caller's is made directly. A folder that cannot
        // be made is only logged, since the write that follows decides.
        if (copy == machine) {
            if (files.makeDirectory(platform::parentPath(copy)) < 0)
                KELTO_ERROR("CPackagePlaces::record: failed to make the folder of \"%s\"!", copy);
        } else if (copy != path && isMissing(platform::parentPath(copy))) {
            // The user's own start makes the user's folder: made here, it would be the caller's.
            continue;
        }
        if (copy == path) {
            try {
                platform::createFolders(platform::parentPath(copy));
            } catch (const Poco::Exception& error) {
                KELTO_ERROR("CPackagePlaces::record: failed to make the folder of \"%s\": %s!", copy,
                            error.displayText());
            }
        }
        if (files.writeContentTofile(copy, text) >= 0)
            continue;
        KELTO_ERROR("CPackagePlaces::record: failed to write \"%s\", and takes the records of the extension away",
                    copy);
        // One failed write takes back all the copies: if the first was written and the second
        // fails, the first goes as well, so that no two copies tell different things.
        for (const std::string& stale : copies)
            KELTO_PASS(files.deleteFile(stale));
        return kOk;
    }
    return kOk;
}

void CPackagePlaces::forget(IFileChanges& files, int extId, const std::optional<std::string>& otherHome)
{
    // Takes each copy by itself, so a failure at one does not keep the others from being deleted.
    for (const std::string& copy : copiesOf(extId, recordPath(extId), otherHome)) {
        if (!isMissing(copy) && files.deleteFile(copy) < 0)
            KELTO_WARNING("CPackagePlaces::forget: failed to delete \"%s\"", copy);
    }
}

int CPackagePlaces::of(int extId, const std::string& name, CPackagePlaces& places,
                       const std::optional<std::string>& otherHome)
{
    const std::vector<std::string> copies = copiesOf(extId, recordPath(extId), otherHome);
    places = CPackagePlaces();
    // A copy made for another extension leaves m_exists false, and the search goes on to the next.
    // One that cannot be read ends the search with its error, and no later copy stands in for it.
    for (const std::string& copy : copies) {
        KELTO_PASS(read(copy, name, places));
        if (places.m_exists)
            break;
    }
    // Set only after the loop, because read() resets the whole object each time.
    places.m_home = otherHome;
    return kOk;
}

int CPackagePlaces::read(const std::string& path, const std::string& name, CPackagePlaces& places)
{
    places = CPackagePlaces();
    if (path.empty() || isMissing(path)) {
        KELTO_TRACE("CPackagePlaces: there is no record \"%s\" of what a package placed", path);
        return kOk;
    }
    std::string text;
    KELTO_PASS(readOwnFile(path, kLargest, text));
    size_t at = 0;
    // Gives only lines that end in a newline. A last line without one stays unread, with `at` in
    // front of it, for the check after the loop.
    const auto nextLine = [&](std::string& line) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return false;
        line = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string line;
    const auto refuse = [&] {
        KELTO_WARNING("CPackagePlaces: refused \"%s\": not a record of placed files", path);
        places = CPackagePlaces();
        return failWithPath(kReadFailed, path);
    };
    if (!nextLine(line) || line != kHeader)
        return refuse();
    while (nextLine(line)) {
        const size_t tab = line.find('\t');
        // Without a tab the whole line is the tag and the rest is empty.
        const std::string tag = line.substr(0, tab);
        const std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (tag == kExtension) {
            places.m_name = rest;
        } else if (tag == kDigest) {
            places.m_digest = rest;
        } else if (tag == kPackage) {
            // For the rest "02", tab, "C:\a", tab, "src": character 0 says file, character 1 gives
            // type 2, the path runs from index 3 to the tab at 7, and "src" is the source. A line
            // without that second tab is taken too, with an empty source.
            places.m_packageCopy = rest;
        } else if (tag == kPlace && rest.size() > 3 && rest.find('\t', 2) != std::string::npos) {
            const size_t pathEnd = rest.find('\t', 3);
            SPlace place{.isFolder = rest[0] == '1', .fileType = rest[1] - '0'};
            const std::string placed = rest.substr(3, pathEnd == std::string::npos ? std::string::npos : pathEnd - 3);
            if (pathEnd != std::string::npos)
                place.source = rest.substr(pathEnd + 1);
            places.m_places.insert_or_assign(platform::foldCase(placed), std::move(place));
        } else {
            return refuse();
        }
    }
    // Anything left over is a line that was cut off, so the record may lack places: it is refused
    // as a whole, since confine() would drop the rows of the places it lacks.
    if (at != text.size())
        return refuse();
    // Numbers are used again once their extension is gone, also when another user removed it.
    if (platform::foldCase(places.m_name) != platform::foldCase(name)) {
        // This is no error, unlike a malformed record: the caller goes on as if there were none,
        // and may derive the places.
        KELTO_NOTICE("CPackagePlaces: \"%s\" was made for \"%s\", which is gone", path, places.m_name);
        places = CPackagePlaces();
        return kOk;
    }
    // Set last, so that no earlier return leaves a half-read record that counts.
    places.m_exists = true;
    return kOk;
}

// Goes by m_exists alone: places derived from a stored copy say nothing of which copy the install
// made, so the row stands then.
std::string CPackagePlaces::packageCopy(const std::string& row) const
{
    if (!m_exists || platform::foldCase(row) == platform::foldCase(m_packageCopy))
        return row;
    KELTO_WARNING("CPackagePlaces: refused the catalogue's copy of the package \"%s\": the install made \"%s\"", row,
                  m_packageCopy);
    return m_packageCopy;
}

void CPackagePlaces::deriveFromStoredCopy(const std::string& copy, const std::string& name,
                                          const std::vector<CProduct*>& hosts, CVirtualProduct* virtualProduct,
                                          const std::vector<CProduct*>& installedProducts)
{
    // A record always comes before a derivation, so m_exists and m_derived are never both set.
    if (m_exists || copy.empty())
        return;
    if (derive(copy, name, [&] { return takePlacesOfCopy(copy, name, hosts, virtualProduct, installedProducts); }))
        KELTO_TRACE("CPackagePlaces: what the stored copy \"%s\" of %s places stands for its record", copy, name);
}

// `take` answers with the reason why the package does not count, and an empty string means
// success. Exceptions are turned into such a reason, so a bad package never ends the caller's
// operation.
bool CPackagePlaces::derive(const std::string& copy, const std::string& name, const std::function<std::string()>& take)
{
    const CMutedReturnData muted; // what the package would tell its author is not this operation's answer
    std::string whyNot;
    // Poco::Exception is itself a std::exception, so its handler has to come first for
    // displayText() to be used.
    try {
        whyNot = take();
    } catch (const Poco::Exception& error) {
        whyNot = error.displayText();
    } catch (const std::exception& error) {
        whyNot = error.what();
    }
    if (whyNot.empty())
        return true;
    KELTO_NOTICE("CPackagePlaces: the stored copy %sof %s does not say what its package placed: %s",
                 copy.empty() ? std::string() : "\"" + copy + "\" ", name, whyNot);
    // `take` may have thrown with part of the map filled. Emptied, the object is again one without
    // known places, and confine() falls back to the user's own folders.
    m_places.clear();
    m_derived = false;
    return false;
}

std::string CPackagePlaces::takePlacesOfCopy(const std::string& copy, const std::string& name,
                                             const std::vector<CProduct*>& hosts, CVirtualProduct* virtualProduct,
                                             const std::vector<CProduct*>& installedProducts)
{
    // Has to live until the return, since takePlacesOfPackage() reads the package from this
    // folder.
    CTempPath folder;
    if (CExtensionUnpackager::decompressQbkFile(copy, nullptr, 0, 0, nullptr, KELTO_PHASE_INIT, folder) != kOk)
        return "it cannot be unpacked";
    // Has to come before the signature is verified, which should judge the package's own signature
    // and not the one that the store added.
    if (removeCounterSign(folder.path()) != kOk)
        return "its signature cannot be told from the store's";
    return takePlacesOfPackage(folder.path(), name, hosts, virtualProduct, installedProducts);
}

void CPackagePlaces::deriveFromUnpacked(const std::string& folder, const std::string& name,
                                        const std::vector<CProduct*>& hosts, CVirtualProduct* virtualProduct,
                                        const std::vector<CProduct*>& installedProducts)
{
    // The empty copy name only leaves the path out of the log line.
    if (!m_exists && !folder.empty())
        derive({}, name, [&] { return takePlacesOfPackage(folder, name, hosts, virtualProduct, installedProducts); });
}

std::string CPackagePlaces::takePlacesOfPackage(const std::string& folder, const std::string& name,
                                                const std::vector<CProduct*>& hosts, CVirtualProduct* virtualProduct,
                                                const std::vector<CProduct*>& installedProducts)
{
    // Another user can put any package there; only a signer whom the machine trusts vouches for where it places.
    SSignerCertInfo signer;
    int type = KELTO_SIGNATURE_NONE;
    // A signature that verifies is not enough: its type must be one of these two. This comes
    // before the package is opened as an extension, so nothing is taken from one that fails here.
    if (CSignatureValidator::verifySignature(folder, signer, type) != kOk ||
        (type != KELTO_SIGNATURE_MAKER && type != KELTO_SIGNATURE_TRUSTED))
        return "no signer whom the machine trusts signed it";
    std::unique_ptr<CExtensionBase> package;
    // The name must match as well, or a well-signed package of another extension could lend its
    // places to this one.
    if (CExtensionFactory::getInstance().createExtension(folder, package, false) != kOk ||
        platform::foldCase(package->getExtName()) != platform::foldCase(name))
        return "it is no package of that extension";
    const PlacedFiles none;
    int destType = kDestUndetermined;
    PlacedFiles placed;
    // m_home is set by of(), so of() must have run for destinations in another user's home to be
    // resolved for that user. The empty list `none` stands for files placed before.
    const SAnalysisInput input{package->descriptor(), virtualProduct, hosts, folder, m_home, none, nullptr,
                               installedProducts};
    // Only works out the destinations for the map below; the rows in `placed` are kept nowhere
    // else.
    if (CFileCopyAnalyzer(input).analyzeFileDestination(0, destType, placed) != kOk)
        return "its files' destinations cannot be resolved";
    for (const SInstalledFileInfo& row : placed)
        m_places.insert_or_assign(platform::foldCase(row.FilePath),
                                  SPlace{.source = row.FileSrc, .isFolder = row.IsFolder, .fileType = row.FileType});
    m_derived = true;
    return {};
}

// The fallback when nothing tells what was placed. The home counts only when m_home is unset, thus
// for the caller's own operation. If neither folder can be found, `below` stays empty and every
// row is dropped.
void CPackagePlaces::confineToOwnFolders(const char* step, std::vector<SInstalledFileInfo>& rows) const
{
    // Which of its deletes and writes the elevated server would do is not known before: a row is kept only where
    // the rights of the user whose operation it is decide.
    std::vector<std::string> below;
    if (const std::string library = libraryFolder(); !library.empty())
        below.push_back(library);
    if (!m_home) {
        const CMutedReturnData muted; // a token that this machine lacks is no failure
        if (std::string home; context().tokens.getTokenValue("$userhomefolder", home) == kOk && !home.empty())
            below.push_back(home);
    }
    std::erase_if(rows, [&](const SInstalledFileInfo& row) {
        const auto isBelow = [&](const std::string& folder) { return CUtility::isBelowFolder(row.FilePath, folder); };
        if (std::any_of(below.begin(), below.end(), isBelow))
            return false;
        KELTO_WARNING("CExtensionBase::%s: refused \"%s\": no record and no trusted copy of the package says that it "
                      "placed this",
                      step, row.FilePath);
        return true;
    });
}

int CPackagePlaces::confine(const char* step, std::vector<SInstalledFileInfo>& rows) const
{
    // Looks at all the rows before any is dropped, so a failure leaves `rows` as they were. It
    // applies even where a record names the path: with the home "C:\Users\b", a row in
    // "C:\Users\b\x" passes, and one in "C:\Tools" fails the whole call.
    if (m_home) {
        const std::string library = libraryFolder();
        for (const SInstalledFileInfo& row : rows) {
            if (CUtility::isBelowFolder(row.FilePath, *m_home) ||
                (!library.empty() && CUtility::isBelowFolder(row.FilePath, library)))
                continue;
            KELTO_WARNING("CExtensionBase::%s: refused \"%s\": it lies outside the home folder \"%s\" of the user for "
                          "whom the operation runs, who may change it himself",
                          step, row.FilePath, *m_home);
            return failWithPath(kNotForAllUsers, row.FilePath);
        }
    }
    // From here on a refused row is only dropped, and the result is kOk even if none is left.
    if (!m_exists && !m_derived) {
        confineToOwnFolders(step, rows);
        return kOk;
    }
    // Stays empty with a record, so that a row in the library's folder must then be named like any
    // other. Only derived places let such rows through unnamed, and these keep the catalogue's
    // kind and source.
    const std::string library = m_derived ? libraryFolder() : std::string();
    std::erase_if(rows, [&](SInstalledFileInfo& row) {
        const auto found = m_places.find(platform::foldCase(row.FilePath));
        if (found == m_places.end()) {
            if (!library.empty() && CUtility::isBelowFolder(row.FilePath, library))
                return false;
            KELTO_WARNING("CExtensionBase::%s: refused \"%s\": the extension's package %s nothing there", step,
                          row.FilePath, m_derived ? "(as its stored copy tells) places" : "placed");
            return true;
        }
        const SPlace& place = found->second;
        // Extensions that place one path share its row, which has the source of the first of them.
        row.FileSrc = place.source;
        // The row is kept but corrected: if the catalogue says folder and the map says file of
        // type 2, the caller gets a file of type 2.
        if (row.IsFolder != place.isFolder || row.FileType != place.fileType) {
            KELTO_WARNING("CExtensionBase::%s: the catalogue's row of \"%s\" is not what the package placed there, "
                          "which counts",
                          step, row.FilePath);
            row.IsFolder = place.isFolder;
            row.FileType = static_cast<decltype(row.FileType)>(place.fileType);
        }
        return false;
    });
    return kOk;
}

} // namespace CORVANE_KELTO

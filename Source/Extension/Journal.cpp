#include "Extension/Journal.h"

#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "platform/HeldFile.h"
#include "platform/Path.h"
#include "platform/Process.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <unordered_set>

namespace CORVANE_KELTO {
namespace {

constexpr char kHeader[] = "kelto-journal 1";
constexpr char kEnd[] = ".journal";

std::string uniqueName()
{
    static std::atomic<unsigned> count = 0;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(platform::processId()) + '-' +
           std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + '-' +
           std::to_string(count++) + kEnd;
}

bool isOneOf(const std::string& tag, std::initializer_list<const char*> tags)
{
    return std::any_of(tags.begin(), tags.end(), [&](const char* each) { return tag == each; });
}

bool isStagedPrefix(const std::string& text)
{
    constexpr std::string_view kStart = "~kelto";
    return text.size() == kStart.size() + 8 && text.starts_with(kStart) &&
           std::all_of(text.begin() + kStart.size(), text.end(), [](char c) { return std::isxdigit(c) != 0; });
}

bool isWellFormed(const CJournal::SRecord& record)
{
    using J = CJournal;
    if (record.path.size() > J::kLongestPath || record.aside.size() > J::kLongestPath)
        return false;
    if (record.tag == J::kCommit)
        return record.path.empty() && record.aside.empty();
    if (record.tag == J::kUndone)
        return !record.path.empty() && record.path.size() < 10 && record.aside.empty() &&
               std::all_of(record.path.begin(), record.path.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (record.tag == J::kStaging)
        return isStagedPrefix(record.path) && record.aside.empty();
    if (!platform::isAbsolutePath(record.path))
        return false;
    if (isOneOf(record.tag, {J::kMoved, J::kCopied, J::kPart}))
        return platform::isAbsolutePath(record.aside);
    return isOneOf(record.tag,
                   {J::kPlacing, J::kKept, J::kAside, J::kStages, J::kMade, J::kCreated, J::kRemoved, J::kHome}) &&
           record.aside.empty();
}

/// False, with the reason, for anything that the library does not write.
bool parse(const std::string& text, std::vector<CJournal::SRecord>& records, std::string& why)
{
    records.clear();
    // Killed as it made the journal, before any step: nothing to take back.
    if (std::string_view(kHeader).starts_with(text) || text == std::string(kHeader) + '\n')
        return true;
    size_t start = text.find('\n');
    if (start == std::string::npos || text.compare(0, start, kHeader) != 0) {
        why = "no journal";
        return false;
    }
    for (++start; start < text.size();) {
        const size_t end = text.find('\n', start);
        // A last line without its end was being written when the operation stopped: it did not act yet.
        if (end == std::string::npos)
            break;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        const size_t second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
        CJournal::SRecord record{line.substr(0, tab),
                                 tab == std::string::npos ? "" : line.substr(tab + 1, second - tab - 1),
                                 second == std::string::npos ? "" : line.substr(second + 1)};
        if (!isWellFormed(record)) {
            why = "a record that the library does not write";
            return false;
        }
        records.push_back(std::move(record));
    }
    return true;
}

} // namespace

CJournal::CJournal(std::string path, std::unique_ptr<platform::HeldFile> file)
    : m_path(std::move(path)), m_name(platform::fileName(m_path)), m_file(std::move(file))
{}

std::string CJournal::committedName(const std::string& journalName)
{
    return "CommittedJournal " + journalName;
}

std::vector<std::string> CJournal::committedNames() const
{
    std::vector<std::string> names{committedName(m_name)};
    if (m_part)
        names.push_back(committedName(m_part->m_name));
    return names;
}

CJournal::CLeft::CLeft(std::string path, std::vector<SRecord> records, platform::HeldFile& file)
    : m_path(std::move(path)), m_name(platform::fileName(m_path)), m_records(std::move(records)), m_file(file)
{}

void CJournal::CLeft::noteUndone(size_t index) const
{
    // The step that it notes is on the disk first: a power loss would otherwise keep the note without the step.
    platform::syncChangesHolding(m_file, m_path);
    platform::fileSystem().appendDurably(m_file, m_path, std::string(kUndone) + '\t' + std::to_string(index) + '\n');
}

void CJournal::CLeft::noteCommitted() const
{
    platform::fileSystem().appendDurably(m_file, m_path, std::string(kCommit) + "\t\n");
}

std::string CJournal::folder()
{
    std::string data;
    if (context().tokens.getTokenValue("$userdatafolder", data) < 0)
        return {};
    return platform::joinPath(platform::joinPath(data, kLibraryFolder), "Journal");
}

int CJournal::begin(std::unique_ptr<CJournal>& journal)
{
    const std::string where = folder();
    if (where.empty())
        return kTokenNotFound;
    return make(where, std::string(kHeader) + '\n' + kStaging + '\t' + platform::stagedNamePrefix() + '\n', journal);
}

int CJournal::beginPart(const std::string& home)
{
    std::string where = folder();
    if (where.empty())
        return kTokenNotFound;
    CUtility::replaceUserHomeFolder(where, home);
    // Named here before it is made, so that a start of this journal's finds it, whenever this process stops.
    std::unique_ptr<CJournal> part;
    KELTO_PASS(make(where,
                    std::string(kHeader) + '\n' + kStaging + '\t' + platform::stagedNamePrefix() + '\n' + kHome + '\t' +
                        home + '\n',
                    part, [&](const std::string& path) {
                        return append(std::string(kPart) + '\t' + path + '\t' + home + '\n', true);
                    }));
    // His to hold, read and take back; the lock that this process holds on it stays.
    CUtility::giveToOwnerOfHome(part->m_path, home);
    part->m_count = 2;
    m_part = std::move(part);
    m_partHome = home;
    m_partLibrary = platform::parentPath(where);
    return kOk;
}

bool CJournal::isInPart(const std::string& path) const
{
    return m_partHome && isInPart(path, *m_partHome, m_partLibrary);
}

bool CJournal::isInPart(const std::string& path, const std::string& home, const std::string& libraryFolder)
{
    return CUtility::isBelowFolder(path, home) && !CUtility::isBelowFolder(path, libraryFolder);
}

int CJournal::make(const std::string& where, const std::string& firstLines, std::unique_ptr<CJournal>& journal,
                   const std::function<int(const std::string&)>& naming)
{
    for (int attempt = 0;; ++attempt) {
        const std::string path = platform::joinPath(where, uniqueName());
        if (naming)
            KELTO_PASS(naming(path));
        try {
            // The journal's name has to be on the disk before any step counts on it, and so have the folders that
            // are new with it.
            std::vector<std::string> gainers{where};
            while (!platform::fileSystem().status(gainers.back()).exists() &&
                   platform::isAbsolutePath(platform::parentPath(gainers.back())))
                gainers.push_back(platform::parentPath(gainers.back()));
            platform::createFolders(where);
            std::unique_ptr<platform::HeldFile> file = platform::createHeldFile(path);
            platform::fileSystem().appendDurably(*file, path, firstLines);
            platform::fileSystem().syncFolders(gainers);
            journal.reset(new CJournal(path, std::move(file)));
            return kOk;
        } catch (const Poco::FileExistsException&) {
            if (attempt < 3)
                continue;
            KELTO_ERROR("CJournal: failed to make \"%s\": the name is taken!", path);
            return failWithPath(kCreateFailed, path);
        } catch (const Poco::Exception& error) {
            KELTO_ERROR("CJournal: failed to make \"%s\": %s!", path, error.displayText());
            return failWithPath(kCreateFailed, path);
        }
    }
}

CJournal::~CJournal()
{
    if (m_keeps) {
        KELTO_WARNING("CJournal: \"%s\" stays for a start to settle", m_path);
        return;
    }
    // What the operation did, and deleted as it ended, has to be on the disk before the journal that names it goes:
    // a power loss after the journal's deletion, and before theirs, would leave them with nothing that names them.
    try {
        platform::syncChanges();
    } catch (const Poco::Exception& error) {
        KELTO_WARNING("CJournal: \"%s\" stays for a start to settle, as its work is not on the disk: %s", m_path,
                      error.displayText());
        keep();
        return;
    }
    // The part first: this journal names it, and a start of this journal's finds it gone.
    m_part.reset();
    // A scanner that still holds a new file has mostly let go of it by the second try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            platform::fileSystem().removeFile(m_path);
            return;
        } catch (const Poco::Exception& error) {
            if (attempt > 0)
                KELTO_WARNING("CJournal: failed to delete \"%s\", which a start settles: %s", m_path,
                              error.displayText());
        }
    }
}

int CJournal::add(const char* tag, const std::vector<std::string>& paths)
{
    std::string lines;
    std::string partLines;
    size_t index = m_count;
    for (const std::string& path : paths) {
        const std::string line = std::string(tag) + '\t' + path + '\n';
        lines += line;
        if (isInPart(path)) {
            m_inPart.emplace_back(index, m_part->m_count +
                                             static_cast<size_t>(std::count(partLines.begin(), partLines.end(), '\n')));
            partLines += line;
        }
        ++index;
    }
    // In the part first: a step that it names and that did not act is nothing to take back.
    if (!partLines.empty())
        KELTO_PASS(m_part->append(partLines, true));
    return append(lines, true);
}

int CJournal::addAside(const char* tag, const std::string& path, const std::string& aside)
{
    const std::string line = std::string(tag) + '\t' + path + '\t' + aside + '\n';
    if (isInPart(path)) {
        m_inPart.emplace_back(m_count, m_part->m_count);
        KELTO_PASS(m_part->append(line, true));
    }
    return append(line, true);
}

int CJournal::commit()
{
    if (m_part)
        KELTO_PASS(m_part->add(kCommit, {""}));
    return add(kCommit, {""});
}

void CJournal::keep()
{
    m_keeps = true;
    if (m_part)
        m_part->keep();
}

void CJournal::noteUndone(size_t index)
{
    // Every step of the part from the first of those from the index on.
    const auto first =
        std::find_if(m_inPart.begin(), m_inPart.end(), [&](const auto& each) { return each.first >= index; });
    if (first != m_inPart.end())
        m_part->noteUndone(first->second);
    if (append(std::string(kUndone) + '\t' + std::to_string(index) + '\n', true) < 0)
        keep();
}

int CJournal::append(const std::string& lines, bool durably)
{
    m_count += static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n'));
    try {
        // A record is on the disk before the steps that it describes act, since a power loss keeps only that; and
        // only after the steps before it: a record of a file put where nothing stood, on the disk while the move
        // that took the older file away from there is not, would have the way back delete that older file.
        if (durably) {
            platform::syncChanges();
            platform::fileSystem().appendDurably(*m_file, m_path, lines);
        } else
            m_file->append(lines);
        return kOk;
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("CJournal: failed to write \"%s\": %s!", m_path, error.displayText());
        return failWithPath(kWriteFailed, m_path);
    }
}

void CJournal::forEachLeft(const std::function<bool(const CLeft&)>& settle)
{
    const std::string where = folder();
    std::vector<platform::FolderEntry> entries;
    try {
        if (where.empty() || !platform::fileSystem().status(where).exists())
            return;
        std::string why;
        if (!platform::isOwnFolder(where, why)) {
            KELTO_WARNING("CJournal: refused the journals in \"%s\": %s", where, why);
            return;
        }
        entries = platform::fileSystem().list(where);
    } catch (const Poco::Exception& error) {
        KELTO_WARNING("CJournal: failed to list \"%s\": %s", where, error.displayText());
        return;
    }
    for (const platform::FolderEntry& entry : entries) {
        if (entry.name.ends_with(kEnd))
            settleOne(platform::joinPath(where, entry.name), settle);
    }
}

CJournal::EPart CJournal::settleOne(const std::string& path, const std::function<bool(const CLeft&)>& settle)
{
    std::unique_ptr<platform::HeldFile> file;
    std::string why;
    std::vector<SRecord> records;
    try {
        const platform::HoldResult held = platform::holdFile(path, file, why);
        if (held == platform::HoldResult::InUse) {
            KELTO_TRACE("CJournal: \"%s\" belongs to an operation that runs", path);
            return EPart::InUse;
        }
        const std::string text = held == platform::HoldResult::Held ? file->read(kLargest) : std::string();
        if (held == platform::HoldResult::Held && parse(text, records, why)) {
            // A last line without its end was being written when the operation stopped, and is no record: what
            // a start notes must not join it, which could make a record of another path of it.
            // Killed as it made the journal, the header too is cut short, and is written again whole.
            if (!text.ends_with('\n')) {
                const size_t kept = text.find('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
                file->truncate(kept);
                if (kept == 0)
                    file->append(std::string(kHeader) + '\n');
            }
            if (settle(CLeft(path, std::move(records), *file))) {
                // What the settling changed is on the disk before the journal that names it goes.
                platform::syncChangesHolding(*file, path);
                platform::fileSystem().removeFile(path);
            }
            return EPart::Held;
        }
    } catch (const Poco::Exception& error) {
        why = error.displayText();
    }
    KELTO_WARNING("CJournal: refused \"%s\", which is left as it is: %s", path, why);
    return EPart::Refused;
}

CJournal::EPart CJournal::holdPart(const std::string& path, const std::string& home,
                                   const std::function<bool(const CLeft&)>& settle)
{
    try {
        if (!platform::fileSystem().status(path).exists())
            return EPart::Gone;
    } catch (const Poco::Exception& error) {
        KELTO_WARNING("CJournal: cannot look at \"%s\": %s", path, error.displayText());
        return EPart::Refused;
    }
    // Made for the user of the home, and his.
    const platform::AlsoTrusted trusted(home);
    return settleOne(path, settle);
}

CJournal::SNoters CJournal::temporariesNoters()
{
    struct STemporaries {
        std::mutex mutex;
        std::unique_ptr<CJournal> journal;
        std::unordered_set<std::string> stagingFolders;

        void note(const char* tag, const std::string& path)
        {
            const std::lock_guard lock(mutex);
            if (tag == kStages && !stagingFolders.insert(platform::foldCase(path)).second)
                return;
            // Without a journal the work goes on all the same: only a killed process would leave its files.
            if (!journal && begin(journal) < 0)
                return;
            journal->add(tag, {path});
        }

        void end()
        {
            const std::lock_guard lock(mutex);
            journal.reset();
            stagingFolders.clear();
        }
    };
    auto temporaries = std::make_shared<STemporaries>();
    return {[temporaries](const std::string& path) { temporaries->note(kAside, path); },
            [temporaries](const std::string& folder) { temporaries->note(kStages, folder); },
            [temporaries] { temporaries->end(); }};
}

bool CJournal::namesOnlyTemporaries(const std::vector<SRecord>& records)
{
    return std::all_of(records.begin(), records.end(), [](const SRecord& record) {
        return isOneOf(record.tag, {kStaging, kAside, kStages});
    });
}

} // namespace CORVANE_KELTO

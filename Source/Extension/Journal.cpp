#include "Extension/Journal.h"

#include "Util/Context.h"
#include "Util/Log.h"
#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "platform/HeldFile.h"
#include "platform/Path.h"
#include "platform/Process.h"

#include <Poco/Exception.h>

#include <atomic>
#include <chrono>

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

bool isKnownTag(const std::string& tag)
{
    return tag == CJournal::kPlacing || tag == CJournal::kKept || tag == CJournal::kCommit;
}

/// False, with the reason, for anything that the library does not write.
bool parse(const std::string& text, std::vector<CJournal::SRecord>& records, std::string& why)
{
    records.clear();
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
        CJournal::SRecord record{line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)};
        if (!isKnownTag(record.tag) || record.path.size() > CJournal::kLongestPath ||
            (record.tag != CJournal::kCommit && !platform::isAbsolutePath(record.path))) {
            why = "a record that the library does not write";
            return false;
        }
        records.push_back(std::move(record));
    }
    return true;
}

} // namespace

CJournal::CJournal(std::string path, std::unique_ptr<platform::HeldFile> file)
    : m_path(std::move(path)), m_file(std::move(file))
{}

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
    for (int attempt = 0;; ++attempt) {
        const std::string path = platform::joinPath(where, uniqueName());
        try {
            platform::createFolders(where);
            std::unique_ptr<platform::HeldFile> file = platform::createHeldFile(path);
            file->append(std::string(kHeader) + '\n');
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
    for (const std::string& path : paths)
        lines += std::string(tag) + '\t' + path + '\n';
    try {
        m_file->append(lines, std::string_view(tag) == kCommit);
        return kOk;
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("CJournal: failed to write \"%s\": %s!", m_path, error.displayText());
        return failWithPath(kWriteFailed, m_path);
    }
}

void CJournal::forEachLeft(const std::function<bool(const std::vector<SRecord>&)>& settle)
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
        if (!entry.name.ends_with(kEnd))
            continue;
        const std::string path = platform::joinPath(where, entry.name);
        std::unique_ptr<platform::HeldFile> file;
        std::string why;
        std::vector<SRecord> records;
        try {
            const platform::HoldResult held = platform::holdFile(path, file, why);
            if (held == platform::HoldResult::InUse) {
                KELTO_TRACE("CJournal: \"%s\" belongs to an operation that runs", path);
                continue;
            }
            if (held == platform::HoldResult::Held && parse(file->read(kLargest), records, why)) {
                if (settle(records))
                    platform::fileSystem().removeFile(path);
                continue;
            }
        } catch (const Poco::Exception& error) {
            why = error.displayText();
        }
        KELTO_WARNING("CJournal: refused \"%s\", which is left as it is: %s", path, why);
    }
}

int readOwnFile(const std::string& path, size_t limit, std::string& content)
{
    content.clear();
    std::string why;
    try {
        if (platform::isOwnFile(path, why)) {
            const std::unique_ptr<platform::ReadableFile> file = platform::fileSystem().openFile(path);
            if (file->size() <= limit) {
                content.resize(static_cast<size_t>(file->size()));
                content.resize(file->read(0, content.data(), content.size()));
                // What grew after the size was taken is not read.
                char more = 0;
                if (file->read(content.size(), &more, 1) == 0)
                    return kOk;
            }
            why = "larger than " + std::to_string(limit) + " bytes";
        }
    } catch (const Poco::Exception& error) {
        why = error.displayText();
    }
    content.clear();
    KELTO_WARNING("readOwnFile: refused \"%s\": %s", path, why);
    return failWithPath(kReadFailed, path);
}

} // namespace CORVANE_KELTO

// The input is a journal that an operation of the user left, as a start finds it.
#include "Extension/Journal.h"
#include "Records/Status.h"
#include "fuzz/Harness.h"
#include "platform/Files.h"
#include "platform/Path.h"

#include <algorithm>
#include <memory>

using namespace CORVANE_KELTO;
using namespace kelto_test;

namespace {

bool isKnownTag(const std::string& tag)
{
    using J = CJournal;
    const char* const tags[] = {J::kStaging, J::kPlacing, J::kKept,   J::kAside,  J::kStages, J::kMade, J::kCreated,
                                J::kRemoved, J::kMoved,   J::kCopied, J::kUndone, J::kCommit, J::kPart, J::kHome};
    return std::any_of(std::begin(tags), std::end(tags), [&](const char* known) { return tag == known; });
}

bool isSame(const std::vector<CJournal::SRecord>& a, const std::vector<CJournal::SRecord>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.tag == y.tag && x.path == y.path && x.aside == y.aside;
    });
}

class Fixture final : public FuzzFixture<> {
public:
    Fixture()
    {
        // The library makes the folder of the journals as it makes them.
        std::unique_ptr<CJournal> journal;
        holds(CJournal::begin(journal) == kOk, "a journal begins");
    }

    void run(const std::string& input)
    {
        const std::string path = platform::joinPath(CJournal::folder(), "1-2-3.journal");
        writeFile(path, input);
        std::vector<CJournal::SRecord> records;
        bool isGiven = false;
        size_t undone = 0;
        CJournal::forEachLeft([&](const CJournal::CLeft& left) {
            holds(!isGiven, "a journal is given once");
            isGiven = true;
            records = left.records();
            for (const CJournal::SRecord& record : records)
                holds(isKnownTag(record.tag) && record.path.size() <= CJournal::kLongestPath &&
                          record.aside.size() <= CJournal::kLongestPath,
                      "a record has a known tag and paths within their bound");
            undone = records.size() / 2;
            left.noteUndone(undone);
            return false;
        });
        holds(platform::fileSystem().status(path).exists(), "a journal that is not settled stays");
        // A start that is killed after it took back some steps finds the journal as it left it, and what it noted, also
        // where the last line was being written when the operation stopped.
        if (isGiven) {
            records.push_back({CJournal::kUndone, std::to_string(undone), ""});
            bool isGivenAgain = false;
            CJournal::forEachLeft([&](const CJournal::CLeft& left) {
                holds(isSame(left.records(), records), "a journal reads back with what a start noted in it");
                isGivenAgain = true;
                return true;
            });
            holds(isGivenAgain, "a journal that a start noted in is read again");
            holds(!platform::fileSystem().status(path).exists(), "a journal that is settled goes");
        }
        platform::removeTree(path);
    }

private:
    SandboxWall m_wall;
};

} // namespace

void fuzzOne(const std::string& input)
{
    static Fixture fixture;
    fixture.run(input);
}

// What a start reads of the journal that a stopped operation left, and what it writes into it.
#include "Extension/LifeTest.h"

#include "Extension/Journal.h"
#include "platform/Files.h"
#include "platform/Path.h"

using namespace kelto_test;
using CORVANE_KELTO::CJournal;

namespace {

class Journals : public LifeTest {};

/// The records of each left journal that a start is given, which settles none of them.
std::vector<std::vector<std::string>> readLeft()
{
    std::vector<std::vector<std::string>> journals;
    CJournal::forEachLeft([&](const CJournal::CLeft& left) {
        std::vector<std::string> records;
        for (const CJournal::SRecord& record : left.records())
            records.push_back(record.tag + ' ' + record.path);
        journals.push_back(records);
        left.noteUndone(0);
        return false;
    });
    return journals;
}

// The operation stopped while it wrote its last record, which never acted: a start that notes what it took back
// must not join that line, or the next start would refuse the whole journal, or take it for a record of another path.
TEST_F(Journals, WhatAStartNotesDoesNotJoinALastRecordThatWasCutShort)
{
    const std::string path = platform::joinPath(CJournal::folder(), "1-2-3.journal");
    writeFile(path, "kelto-journal 1\nplacing\tC:\\a\ncreated\tC:\\b");

    using Records = std::vector<std::vector<std::string>>;
    EXPECT_EQ(readLeft(), (Records{{"placing C:\\a"}}));
    EXPECT_EQ(readLeft(), (Records{{"placing C:\\a", "undone 0"}}));
    EXPECT_EQ(readFile(path), "kelto-journal 1\nplacing\tC:\\a\nundone\t0\nundone\t0\n");
}

// Killed as it made the journal: nothing acted, and what a start notes goes below a header made whole again.
TEST_F(Journals, WhatAStartNotesInAJournalWhoseHeaderWasCutShortCanBeReadAgain)
{
    const std::string path = platform::joinPath(CJournal::folder(), "1-2-3.journal");
    for (const std::string torn : {"", "kelto-jour"}) {
        SCOPED_TRACE('"' + torn + '"');
        writeFile(path, torn);
        using Records = std::vector<std::vector<std::string>>;
        EXPECT_EQ(readLeft(), (Records{{}}));
        EXPECT_EQ(readLeft(), (Records{{"undone 0"}}));
        platform::removeTree(path);
    }
}

} // namespace

// Tb_FailedExtensions: the caller's notes on store installations that failed. The library only keeps them.
#include "Catalogue/Connection.h"
#include "Catalogue/KeltoDBWrapper.h"

#include <kelto/failed_installations.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace CORVANE_KELTO {
namespace {

/// In the order of the table's columns.
template <class List, class Record>
List columnsOf(Record& record)
{
    // The two key fields come first, which the numbered marks in saveFailedExtension and the
    // column order in getFailedExtensions depend on.
    return {record.CorvaneId,     record.ExtensionId,         record.Reason, record.RetryTimePrevious,
            record.RetryTimeLast, record.InstallationFailure, record.PPQuit};
}

Values keyOf(const SFailedExtension& record)
{
    return {record.CorvaneId, record.ExtensionId};
}

/// As atoi, with a defined answer for a number that is too large.
int leadingNumber(const std::string& text)
{
    // Reads digits up to the first other character: "12ab" gives 12, "abc" gives 0, and
    // "3000000000" is cut to INT_MAX, 2147483647. strtoll itself stops at the limits of long long,
    // so even longer numbers end there too.
    return static_cast<int>(std::clamp<long long>(std::strtoll(text.c_str(), nullptr, 10), INT_MIN, INT_MAX));
}

} // namespace

int CKeltoDBWrapper::saveFailedExtension(const SFailedExtension& record)
{
    return write("saveFailedExtension failed", [&](CConnection& db) {
        // The count and the statement it selects run in one transaction, so the choice still holds
        // when the row is written.
        const bool isNew =
            db.selectNumber("select count(*) from Tb_FailedExtensions where CorvaneId=? AND ExtensionId=?",
                            keyOf(record)) == 0;
        // Both statements take the same seven values in the same order. The update numbers its
        // marks because its key stands at the end of the text but at the front of the values;
        // plain marks would put CorvaneId into Reason.
        db.execute(isNew ? "INSERT INTO Tb_FailedExtensions(CorvaneId,ExtensionId,Reason,RetryTimePrevious,"
                           "RetryTimeLast,InstallationFailure,PPQuit) VALUES(?,?,?,?,?,?,?)"
                         : "UPDATE Tb_FailedExtensions SET Reason=?3,RetryTimePrevious=?4,RetryTimeLast=?5,"
                           "InstallationFailure=?6,PPQuit=?7 where CorvaneId=?1 AND ExtensionId=?2",
                   columnsOf<Values>(record));
    });
}

int CKeltoDBWrapper::removeFailedExtension(const SFailedExtension& key)
{
    return write("removeFailedExtension failed", [&](CConnection& db) {
        // Only the two key fields of the record matter, and a key that is not stored is no error.
        db.execute("DELETE FROM Tb_FailedExtensions WHERE CorvaneId=? AND ExtensionId=?", keyOf(key));
    });
}

int CKeltoDBWrapper::getFailedExtensions(const SFailedExtension& key, SFailedExtension& record)
{
    return find("getFailedExtensions failed", [&](CConnection& db) {
        // An aggregate without GROUP BY always gives one row, with NULL in the other columns when
        // nothing matches. That is how a missing record gets emptied, and the leading count, which
        // has no field in the outputs, tells the two cases apart.
        return db.selectCounted("SELECT COUNT(*),CorvaneId,ExtensionId,Reason,RetryTimePrevious,RetryTimeLast,"
                                "InstallationFailure,PPQuit FROM Tb_FailedExtensions "
                                "WHERE CorvaneId=? and ExtensionId=?",
                                keyOf(key), columnsOf<Outputs>(record));
    });
}

int CKeltoDBWrapper::getFailedExtensionList(std::vector<int>& extensionIds, const std::string& corvaneId)
{
    return read("getFailedExtensionList failed", [&](CConnection& db) {
        std::vector<std::string> texts;
        db.appendColumn("SELECT ExtensionId FROM Tb_FailedExtensions WHERE CorvaneId=?", {corvaneId}, texts);
        // transform writes into places that exist already, so the list needs its size first. A
        // text without a leading number still takes its place, as 0.
        extensionIds.resize(texts.size());
        std::transform(texts.begin(), texts.end(), extensionIds.begin(), leadingNumber);
    });
}

int CKeltoDBWrapper::getCountFailedExtensions(int& count, const std::string& corvaneId)
{
    return find("getCountFailedExtensions failed", [&](CConnection& db) {
        // Held in a local first, so that `count` keeps its value when there are no rows and
        // kDbNoRow is returned.
        const int rows = db.selectNumber("SELECT COUNT(*) FROM Tb_FailedExtensions WHERE CorvaneId=?", {corvaneId});
        if (rows > 0)
            count = rows;
        return rows > 0;
    });
}

} // namespace CORVANE_KELTO

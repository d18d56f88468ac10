#include "support/Sql.h"

#include "platform/FileSystem.h"

#include <Poco/Data/RecordSet.h>
#include <Poco/Data/SQLite/Connector.h>
#include <Poco/Data/Session.h>

namespace kelto_test {

namespace {

Poco::Data::Session open(const std::string& file)
{
    return Poco::Data::SQLite::Connector().createSession(platform::nativePath(file));
}

std::vector<std::string> run(Poco::Data::Session& session, const std::string& statement, const std::string& prefix = {})
{
    Poco::Data::Statement query(session);
    query << statement;
    query.execute();

    std::vector<std::string> lines;
    Poco::Data::RecordSet rows(query);
    for (size_t row = 0; rows.columnCount() > 0 && row < rows.rowCount(); ++row) {
        std::string& line = lines.emplace_back(prefix);
        for (size_t column = 0; column < rows.columnCount(); ++column)
            line += (column > 0 ? "|" : "") + rows.value(column, row).toString();
    }
    return lines;
}

} // namespace

std::vector<std::string> runSql(const std::string& file, const std::string& statement)
{
    Poco::Data::Session session = open(file);
    return run(session, statement);
}

std::vector<std::string> allRows(const std::string& file)
{
    Poco::Data::Session session = open(file);
    session.begin();
    std::vector<std::string> all;
    for (const std::string& table : run(session, "SELECT name FROM sqlite_master WHERE type='table'")) {
        for (std::string& row : run(session, "SELECT * FROM " + table, table + ": "))
            all.push_back(std::move(row));
    }
    session.rollback();
    return all;
}

} // namespace kelto_test

#include "support/Sql.h"

#include "platform/FileSystem.h"

#include <Poco/Data/RecordSet.h>
#include <Poco/Data/SQLite/Connector.h>
#include <Poco/Data/Session.h>

namespace kelto_test {

std::vector<std::string> runSql(const std::string& file, const std::string& statement)
{
    Poco::Data::Session session(Poco::Data::SQLite::Connector().createSession(platform::nativePath(file)));
    Poco::Data::Statement query(session);
    query << statement;
    query.execute();

    std::vector<std::string> lines;
    Poco::Data::RecordSet rows(query);
    for (size_t row = 0; rows.columnCount() > 0 && row < rows.rowCount(); ++row) {
        std::string& line = lines.emplace_back();
        for (size_t column = 0; column < rows.columnCount(); ++column)
            line += (column > 0 ? "|" : "") + rows.value(column, row).toString();
    }
    return lines;
}

} // namespace kelto_test

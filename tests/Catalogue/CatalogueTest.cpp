#include "CatalogueTest.h"

#include "platform/FileSystem.h"

#include <Poco/Data/RecordSet.h>
#include <Poco/Data/SQLite/Connector.h>
#include <Poco/Data/Session.h>

namespace kelto_test {

CatalogueTest::CatalogueTest()
{
    Poco::Data::SQLite::Connector::registerConnector();
    context().userId = kAnn;
    EXPECT_EQ(db.startup(file), kOk);
}

CatalogueTest::~CatalogueTest()
{
    CKeltoDBWrapper::destroyInstance();
    Poco::Data::SQLite::Connector::unregisterConnector();
}

std::vector<std::string> CatalogueTest::sql(const std::string& statement) const
{
    Poco::Data::Session session("SQLite", platform::nativePath(file));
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

int CatalogueTest::restart()
{
    db.shutdown();
    context().isNewDB = false;
    return db.startup(file);
}

int CatalogueTest::addExtension(const std::string& name, const std::vector<int>& users)
{
    int extId = 0;
    EXPECT_EQ(db.saveExtBasicInfo({.FilePath = name + ".qbk", .ExtName = name, .ExtVersion = "1.0"}, extId), kOk);
    for (const int user : users)
        EXPECT_EQ(db.saveExtStatus(extId, user), kOk);
    return extId;
}

SProductInfo CatalogueTest::addProduct(int id, KeltoSuiteID suite)
{
    const std::string n = std::to_string(id);
    SProductInfo product{id, "name" + n, "Host " + n, "family", n + ".0", "host-" + n, "D:\\host" + n, "en_US", suite};
    EXPECT_EQ(db.saveProduct(product), kOk);
    return product;
}

} // namespace kelto_test

#include "CatalogueTest.h"

#include "support/Sql.h"

namespace kelto_test {

CatalogueTest::CatalogueTest()
{
    context().userId = kAnn;
    EXPECT_EQ(db.startup(file), kOk);
}

CatalogueTest::~CatalogueTest()
{
    CKeltoDBWrapper::destroyInstance();
}

std::vector<std::string> CatalogueTest::sql(const std::string& statement) const
{
    return runSql(file, statement);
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

/*
 * Opens the catalogue for each test and builds products on demand from the built-in configuration.
 * product() installs the host if needed, writes the configuration to a file, parses it for that
 * one host and keeps the finished product for later calls.
 */
#include "support/products/ProductTest.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Product/OndriConfig.h"

#include <algorithm>

namespace kelto_test {

using namespace CORVANE_KELTO;

ProductTest::ProductTest()
{
    EXPECT_EQ(catalogue().startup(machine.libraryData("Kelto.db")), kOk);
}

ProductTest::~ProductTest()
{
    CKeltoDBWrapper::destroyInstance();
}

CProduct& ProductTest::product(const SampleHost& host)
{
    // A reference into the map, so the assignment further down stores the product. If an exception
    // comes first, the slot stays null and the next call tries again.
    std::unique_ptr<CProduct>& known = m_products[host.specifier];
    if (known)
        return *known;
    if (!exists(machine.path(host.program)))
        hosts.addHost(host);
    SHostProductEntry installed{.specifier = host.specifier, .path = hosts.hostPath(host), .version = host.version};
    installed.setLocales(host.locales);

    std::string text;
    EXPECT_EQ(loadOndriConfigFromResource(text), kOk);
    const std::string path = machine.libraryData("OndriConfigV2.xml");
    writeFile(path, text);
    std::vector<SProductConfigEntry> entries;
    EXPECT_EQ(CWebOndriConfigParser(true).parse(path, "en_US", {installed}, entries), kOk);
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](auto& each) { return each.id == host.id; });
    if (entry == entries.end())
        throw std::runtime_error("not in the built-in configuration: " + host.specifier);

    // The test itself is passed on as the source of extensions, and its overrides offer none.
    known = std::make_unique<CProduct>(*this, installed, entry->data, entry->id);
    EXPECT_EQ(known->initFromOndriConfig("en_US"), kOk);
    return *known;
}

int ProductTest::openDescriptor(const std::string&, std::unique_ptr<IExtension>&)
{
    return kBadDescriptor;
}

int ProductTest::readDescriptor(const std::string&, SLbdInfo&)
{
    return kBadDescriptor;
}

} // namespace kelto_test

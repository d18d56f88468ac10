#pragma once

#include "Product/Product.h"
#include "support/SampleMachine.h"

namespace kelto_test {

/// For tests of the layers between the products and the manager: a ContextTest with the sample hosts and an open
/// catalogue. Link kelto_test_products.
class ProductTest : public ContextTest, public CORVANE_KELTO::IExtensionSource {
protected:
    ProductTest();
    ~ProductTest() override;

    /// The host as the built-in configuration describes it. One that is not on the machine is installed first.
    CORVANE_KELTO::CProduct& product(const SampleHost& host);

    // There are no extensions at these layers.
    std::unique_ptr<CORVANE_KELTO::IExtension> openInstalled(int) override { return nullptr; }
    int openDescriptor(const std::string&, std::unique_ptr<CORVANE_KELTO::IExtension>&) override;
    int readDescriptor(const std::string&, CORVANE_KELTO::SLbdInfo&) override;

    SampleHosts hosts{machine};

private:
    std::map<std::string, std::unique_ptr<CORVANE_KELTO::CProduct>> m_products;
};

} // namespace kelto_test

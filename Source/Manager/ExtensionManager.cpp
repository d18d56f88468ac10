#include "Manager/ExtensionManager.h"

#include "Extension/ExtensionFactory.h"
#include "Product/Product.h"
#include "Product/VirtualProduct.h"
#include "Util/Context.h"
#include "platform/Files.h"

#include <utility>

namespace CORVANE_KELTO {
namespace {

std::mutex g_instanceMutex;
/// Not a smart pointer: a program may end without KeltoTerminate, while a background thread still uses the manager.
CExtensionManager* g_instance = nullptr;

} // namespace

CExtensionManager& CExtensionManager::getInstance()
{
    const std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new CExtensionManager;
    return *g_instance;
}

void CExtensionManager::destroyInstance()
{
    const std::lock_guard lock(g_instanceMutex);
    delete std::exchange(g_instance, nullptr);
    platform::setStagingListener(nullptr);
    context().reset();
}

CExtensionManager::CExtensionManager() : m_extensions(CExtensionFactory::getInstance())
{
    CExtensionFactory::getInstance().setHost(this);
}

CExtensionManager::~CExtensionManager()
{
    CExtensionFactory::getInstance().setHost(nullptr);
}

std::vector<CProduct*> CExtensionManager::getProductList() const
{
    std::vector<CProduct*> products;
    for (const auto& product : m_products)
        products.push_back(product.get());
    return products;
}

std::shared_ptr<const CProduct> CExtensionManager::findHostProduct(int productId) const
{
    const std::lock_guard lock(m_productsMutex);
    for (const auto& product : m_products) {
        if (product->ProdID == productId)
            return product;
    }
    return nullptr;
}

void CExtensionManager::setProducts(ProductList products)
{
    const std::lock_guard lock(m_productsMutex);
    m_formerProducts.insert(m_formerProducts.end(), m_products.begin(), m_products.end());
    m_products = std::move(products);
}

CVirtualProduct* CExtensionManager::getVirtualProduct() const
{
    return m_virtualProduct.get();
}

const NonQbkFileTypes& CExtensionManager::getNonQbkFileTypes() const
{
    return m_nonQbkFileTypes;
}

void CExtensionManager::reportProgress(int percent) const
{
    if (m_initInfo.progress)
        m_initInfo.progress(m_initInfo.context, KELTO_PHASE_INIT, percent);
}

} // namespace CORVANE_KELTO

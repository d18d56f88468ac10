#pragma once

#include "Product/ProductBase.h"

namespace CORVANE_KELTO {

/// The specifier of the virtual product, which no installer database lists.
constexpr char kVirtualProductSpecifier[] = "VProduct";

/// Owns the extensions and files that belong to no particular host. It knows the shared tokens only.
class CVirtualProduct final : public CProductBase {
public:
    explicit CVirtualProduct(IExtensionSource& extensions);

    /// Makes the store folders, and the catalogue row unless there is one.
    int init();

    int saveToDB() override;
    int getTokenValue(const std::string& name, std::string& value) const override;
    int disableExtension(int extId, const KeltoStateCallbacks* callbacks) override;
    int uninstallExtension(int extId, const KeltoStateCallbacks* callbacks, const SUserHomeInfo* user) override;
    bool isInBlackList(const std::string&) const override { return false; }
    bool isProductMatched(const SExtProductInfo&) const override { return false; }
    bool isRunning() const override { return false; }
};

} // namespace CORVANE_KELTO

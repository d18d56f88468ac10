#pragma once

#include "Records/Product.h"

#include <kelto/types.h>

#include <vector>

namespace CORVANE_KELTO {

class CProduct;
class CVirtualProduct;

/// What extensions need of the manager, which stands above them and implements this. It owns the products.
class IExtensionHost {
public:
    virtual std::vector<CProduct*> getProductList() const = 0;
    /// Null before the initialisation.
    virtual CVirtualProduct* getVirtualProduct() const = 0;
    virtual const NonQbkFileTypes& getNonQbkFileTypes() const = 0;
    virtual int enableRequiredExtension(int extId, const KeltoStateCallbacks* callbacks, int base, int range) = 0;

protected:
    ~IExtensionHost() = default;
};

} // namespace CORVANE_KELTO

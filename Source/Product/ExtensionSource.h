// What a product needs of extensions. They stand above the products, so they implement these interfaces.
#pragma once

#include "Records/Descriptor.h"
#include "Records/Extension.h"

#include <memory>
#include <string>

namespace CORVANE_KELTO {

class CProduct;

/// Bits that say on whose behalf an operation runs.
enum EOperationFlag : unsigned {
    /// One step of an install for all users.
    kOpInstallForAll = 1,
    /// One step of a removal for all users.
    kOpRemoveForUser = 2,
    /// An earlier step has verified the signature.
    kOpSignatureVerified = 8,
};

/// One extension, for one operation.
class IExtension {
public:
    virtual ~IExtension() = default;

    virtual SLbdInfo& descriptor() = 0;
    virtual void setUserContext(unsigned flags, const SUserHomeInfo& user) = 0;
    /// The extension came with this host, which becomes its only target.
    virtual void setPreinstalledFor(CProduct& product) = 0;

    /// Succeeds completely or changes nothing, provided that no catalogue transaction is open.
    virtual int install(const std::string& packagePath, const std::string& folder, const KeltoCallbacks* callbacks,
                        int base, int weight, int* extId) = 0;
    /// With `recursive`, the extensions that require this one go first.
    virtual int disable(const KeltoStateCallbacks* callbacks, int base, int weight, bool recursive) = 0;
    virtual int uninstall(const KeltoStateCallbacks* callbacks, int base, int weight, bool recursive) = 0;
};

class IExtensionSource {
public:
    /// Null when the catalogue has no readable record.
    virtual std::unique_ptr<IExtension> openInstalled(int extId) = 0;
    virtual int openDescriptor(const std::string& lbdPath, std::unique_ptr<IExtension>& extension) = 0;
    virtual int readDescriptor(const std::string& lbdPath, SLbdInfo& info) = 0;

protected:
    ~IExtensionSource() = default;
};

} // namespace CORVANE_KELTO

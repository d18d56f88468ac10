// The questions about running hosts and about an installed version.
#include "Extension/ExtensionBase.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Product/Product.h"
#include "Util/Context.h"
#include "Util/Log.h"

#include <Poco/String.h>

namespace CORVANE_KELTO {

int CExtensionBase::processForceQuit(void* callerContext, KeltoForceQuitFn forceQuit, KeltoOperation operation) const
{
    if (!m_lbdInfo.ForceQuit && !m_lbdInfo.NeedRestart)
        return kOk;
    for (;;) {
        std::vector<std::string> running;
        for (const CProduct* product : m_targetProducts) {
            if (product->isRunning())
                running.push_back(product->getDisplayName());
        }
        if (running.empty())
            return kOk;

        const std::string names = Poco::cat(std::string(", "), running.begin(), running.end());
        if (!forceQuit || forceQuit(callerContext, operation, names.c_str()) != 0)
            return kHostRunning;
        // The user cannot be asked to close what has no name.
        if (names.empty())
            return kOk;
    }
}

int CExtensionBase::processForceQuit(const KeltoStateCallbacks* callbacks, KeltoOperation operation) const
{
    const KeltoStateCallbacks table = callbacks ? *callbacks : KeltoStateCallbacks{};
    return processForceQuit(table.context, table.forceQuit, operation);
}

int CExtensionBase::processConflictExtension(const KeltoCallbacks* callbacks) const
{
    if (!callbacks || !callbacks->confirmConflict)
        return kOk;

    // An extension without localised texts has a row whose name is empty.
    std::string displayName;
    if (catalogue().getDisplayNameOfExtension(m_extId, context().locale, displayName) < 0 || displayName.empty())
        displayName = getExtName();
    if (m_targetProducts.empty())
        publishList(kKeyProductDisplayName, {kVirtualProductDisplayName});
    publishTargetNames();

    if (callbacks->confirmConflict(callbacks->context, displayName.c_str()))
        return kOk;
    KELTO_ERROR("CExtensionBase::processConflictExtension: the user rejected overwriting conflicted files!");
    context().tellCause(formatText("%s is installed already, and the user did not accept that this package replaces "
                                   "it: answer yes to replace it, or remove %s first.",
                                   {displayName, displayName}));
    return kOverwriteRefused;
}

} // namespace CORVANE_KELTO

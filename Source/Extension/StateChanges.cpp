// Enabling, disabling and removing an installed extension, together with those it requires or that require it.
#include "Extension/ExtensionBase.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Extension/CounterSign.h"
#include "Extension/DependencyGraph.h"
#include "Extension/ExtensionFactory.h"
#include "Extension/KeptHostEntries.h"
#include "Extension/PackagePlaces.h"
#include "Product/Product.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Utility.h"

#include <algorithm>
#include <utility>

namespace CORVANE_KELTO {
namespace {

/// Marks an extension as being enabled by this thread, so that a cycle of requirements ends.
class CBeingEnabled {
public:
    // The constructor puts this object at the head of the thread's chain and keeps the former head
    // in m_outer, which the destructor puts back. Objects therefore have to go in the reverse
    // order of their making, on the thread that made them, as local variables do.
    explicit CBeingEnabled(int extId) : m_extId(extId), m_outer(std::exchange(t_innermost, this)) {}
    ~CBeingEnabled() { t_innermost = m_outer; }

    // Walks outwards from this object through every enable that is still under way on this thread,
    // and ends at the outermost, whose m_outer is null.
    bool includes(int extId) const { return m_extId == extId || (m_outer && m_outer->includes(extId)); }

private:
    // Shared by all extension objects of a thread, since a nested enable runs on another object
    // and could not see a member of the outer one. Another thread has a chain of its own.
    static inline thread_local const CBeingEnabled* t_innermost = nullptr;
    int m_extId;
    const CBeingEnabled* m_outer;
};

/// Gives each extension of the graph a fresh object and an equal slice of the progress, dependents first.
template <class Operation>
int forEachInOrder(const CExtensionListWrapper& graph, const char* step, const KeltoStateCallbacks* callbacks,
                   KeltoPhase phase, int base, int weight, Operation operation)
{
    const std::vector<int> extIds = graph.dependentsFirst();
    // The size is the divisor, so the graph has to hold at least one extension. The division
    // rounds down: a weight of 100 over three extensions gives slices of 33 at 0, 33 and 66, which
    // end at 99, and the finish() after the loop covers the rest.
    const int slice = weight / static_cast<int>(extIds.size());
    int position = base;
    for (const int extId : extIds) {
        // An extension that cannot be created ends the loop, and so does a failed operation.
        // Nothing here takes back what was done to the extensions before it.
        const auto extension = CExtensionFactory::getInstance().createExtension(extId);
        if (!extension) {
            KELTO_ERROR("CProduct::%s: createExtenion( extId %d ) failed!", step, extId);
            return kExtensionUnreadable;
        }
        KELTO_PASS(operation(*extension, position, slice));
        CProgress(callbacks, phase, position, slice).finish();
        position += slice;
    }
    CProgress(callbacks, phase, base, weight).finish();
    return kOk;
}

} // namespace

// An empty folder means that no files are placed: only the host changes and the recorded state
// follow. The result is negative on failure, kOk, or a positive status such as kRestartNeeded,
// with which the extension is enabled all the same.
int CExtensionBase::enable(const std::string& folder, const KeltoStateCallbacks* callbacks, int base, int weight)
{
    context().setReturnData(kKeyExtensionDisplayName, getExtName());
    // The same files as at the install, which went on whatever came of this. Nothing is asked or changed for a copy
    // that is not.
    removeCounterSign(folder);
    KELTO_PASS(checkStoredCopy(folder));
    // The rows serve only as a check here and are dropped after it. Reading them this early
    // refuses a copy that cannot be placed before processForceQuit() runs and before any required
    // extension is enabled.
    if (PlacedFiles records; !folder.empty())
        KELTO_PASS(readRowsForEnable(folder, records));
    KELTO_PASS(processForceQuit(callbacks, KELTO_OPERATION_ENABLE));

    // Moves base and weight past the share that the required extensions used, so the progress
    // object below has to be made after it. A failure is held back until that object has reported
    // 0.
    int result = enableRequiredExtensions(callbacks, base, weight);
    const CProgress progress(callbacks, KELTO_PHASE_ENABLE, base, weight);
    progress.report(0);
    KELTO_PASS(result);

    // The catalogue is told last, so that the extension counts as enabled only once its files and
    // host changes are in place. A positive status of postProcessForEnable() gives way to that of
    // the catalogue.
    const auto restoreAndRecord = [&] {
        if (!folder.empty())
            KELTO_PASS(copyTargetFilesForEnable(folder, progress.part(0, 70)));
        progress.report(80);
        const int status = postProcessForEnable();
        progress.report(90);
        return status < 0 ? status : catalogue().setExtensionStateById(m_extId, true);
    };
    // The required extensions were enabled before this and outside of it, so a failure here does
    // not reach back to them.
    KELTO_PASS(allOrNothing(restoreAndRecord));

    const auto isRunning = [](const CProduct* product) { return product->isRunning(); };
    // A status other than kOk that came from a required extension is kept, and the products are
    // then not asked whether they run.
    if (result == kOk && m_lbdInfo.NeedRestart &&
        std::any_of(m_targetProducts.begin(), m_targetProducts.end(), isRunning))
        result = kRestartNeeded;
    progress.finish();
    if (result == kOk)
        publishHandle();
    return result;
}

// Fills records with the catalogue's rows for this extension, less those that confine() takes out.
int CExtensionBase::readRowsForEnable(const std::string& folder, PlacedFiles& records) const
{
    KELTO_PASS(catalogue().getInstalledFiles(m_extId, false, records));
    CPackagePlaces places;
    KELTO_PASS(CPackagePlaces::of(m_extId, getExtName(), places));
    // With no recorded places but some rows to place, the places are worked out from the unpacked
    // copy in the folder.
    if (!places.exists() && !records.empty())
        places.deriveFromUnpacked(folder, getExtName(), m_targetProducts, m_host.getVirtualProduct(),
                                  m_host.getProductList());
    // Taken before confine(), which may shorten the list. If 12 rows become 11, the copy is
    // refused unless the places are known, in which case the shorter list is accepted.
    const size_t count = records.size();
    KELTO_PASS(places.confine("copyTargetFilesForEnable", records));
    // Placing only some of the files would leave an extension that is enabled and does not work.
    if (records.size() != count && !places.knowsPlaces()) {
        KELTO_ERROR("CExtensionBase::enable: nothing that counts says where the stored copy \"%s\" of %s places its "
                    "files!",
                    m_packageFilePath, getExtName());
        return kBadSignature;
    }
    return kOk;
}

// Divides the progress into one share for each required extension and a last one for the caller,
// which start and width describe on success. With a width of 100 and three required, each gets 25,
// and the caller is left with start + 75 and 25. On failure both stay unchanged.
int CExtensionBase::enableRequiredExtensions(const KeltoStateCallbacks* callbacks, int& start, int& width) const
{
    std::vector<int> required;
    KELTO_PASS(catalogue().getRequiredExtensions(m_extId, required));
    const int count = static_cast<int>(required.size());

    // Has to live as long as the loop, because enables nested in it look for this extension in the
    // chain.
    const CBeingEnabled beingEnabled(m_extId);
    int result = kOk;
    for (int i = 0; i < count; ++i) {
        bool isEnabled = false;
        KELTO_PASS(catalogue().getExtensionStateById(required[i], isEnabled));
        // If A requires B and B requires A, the catalogue does not yet show A as enabled while B
        // is being enabled; the chain is what makes B skip A. A skipped extension still uses up
        // its share of the progress.
        if (isEnabled || beingEnabled.includes(required[i]))
            continue;
        const int status = m_host.enableRequiredExtension(required[i], callbacks, start + width * i / (count + 1),
                                                          width / (count + 1));
        KELTO_PASS(status);
        // Keeps a positive status such as kRestartNeeded when a later extension returns kOk.
        result = std::max(result, status);
    }
    // Multiplying first leaves the rounding to the caller: a width of 100 with two required uses
    // 66 and leaves 34.
    const int used = width * count / (count + 1);
    start += used;
    width -= used;
    return result;
}

int CExtensionBase::disable(const KeltoStateCallbacks* callbacks, int base, int weight, bool recursive)
{
    const CProgress progress(callbacks, KELTO_PHASE_DISABLE, base, weight);
    context().setReturnData(kKeyExtensionDisplayName, getExtName());
    bool isEnabled = false;
    KELTO_TRY(catalogue().getExtensionStateById(m_extId, isEnabled),
              "CExtensionBase::disable: getExtensionStateById() failed for extension %s, extId %d, status = %d!",
              getExtName(), m_extId);
    // Returns before the recursive branch, so the dependents of an extension that is already
    // disabled are not looked at.
    if (!isEnabled) {
        KELTO_TRACE("CExtensionBase::disable: extension %s is disabled already, update progress to %d...", getExtName(),
                    base + weight);
        progress.finish();
        publishHandle();
        return kOk;
    }

    KELTO_TRY(processForceQuit(callbacks, KELTO_OPERATION_DISABLE),
              "CExtensionBase::disable: processForceQuit() failed for extension %s, status = %d!", getExtName());
    // The recursive branch does nothing more with this object, so the graph has to include this
    // extension too. It comes back through disable() with recursive false, on a fresh object.
    if (recursive)
        return disableRecursiveImpl(callbacks, base, weight);

    // The state is recorded last, so a failure in the files or the host changes comes before the
    // catalogue is touched.
    const auto takeAwayAndRecord = [&] {
        KELTO_TRY(processFileOperationForDisable(progress.part(0, 70)),
                  "CExtensionBase::disable: processFileOperationForDisable() failed for extension %s, status = %d!",
                  getExtName());
        progress.report(80);
        KELTO_TRY(postProcessForDisable(),
                  "CExtensionBase::disable: postProcessForDisable() failed for extId %d, status = %d!", m_extId);
        progress.report(90);
        KELTO_TRY(catalogue().setExtensionStateById(m_extId, false),
                  "CExtensionBase::disable: updateDBOnDisable() failed for extId %d, status = %d!", m_extId);
        return kOk;
    };
    KELTO_PASS(allOrNothing(takeAwayAndRecord));
    publishHandle();
    progress.finish();
    return kOk;
}

int CExtensionBase::disableRecursiveImpl(const KeltoStateCallbacks* callbacks, int base, int weight) const
{
    CExtensionListWrapper graph;
    KELTO_TRY(
        graph.build(m_extId),
        "CExtensionBase::disableRecursiveImpl: getAllDependentExtIdList() failed for extension %s, extId %d, status = %d!",
        getExtName(), m_extId);
    // The name and id in the message are those of the extension the call began with, not of the
    // dependent being disabled.
    const auto disableOne = [&](CExtensionBase& extension, int position, int slice) {
        KELTO_TRY(extension.disable(callbacks, position, slice, false),
                  "CExtensionBase::disableRecursiveImpl: disable() failed for extension %s, extId %d, status = %d!",
                  getExtName(), m_extId);
        return kOk;
    };
    return forEachInOrder(graph, "disableRecursiveImpl", callbacks, KELTO_PHASE_DISABLE, base, weight, disableOne);
}

int CExtensionBase::uninstall(const KeltoStateCallbacks* callbacks, int base, int weight, bool recursive)
{
    context().setReturnData(kKeyExtensionDisplayName, getExtName());
    // A preinstalled extension is left alone and counts as success, with no handle published and
    // its dependents untouched.
    if (m_isPreinstalled)
        return kOk;
    KELTO_TRY(processForceQuit(callbacks, KELTO_OPERATION_UNINSTALL),
              "CExtensionBase::uninstall: processForceQuit() failed for extension %s, status = %d!", getExtName());
    if (recursive)
        return uninstallRecursiveImpl(callbacks, base, weight);

    const CProgress progress(callbacks, KELTO_PHASE_UNINSTALL, base, weight);
    // Turns an exception into a status, so that a removal that throws publishes no handle and
    // reports no finish. In a recursive removal each extension passes through here on its own.
    try {
        KELTO_PASS(uninstallAlone(progress));
    } catch (const std::exception& error) {
        KELTO_ERROR("CExtensionBase::uninstall: unhandled exception for extension %s: %s!", getExtName(), error.what());
        return kUnexpected;
    }
    publishHandle();
    progress.finish();
    return kOk;
}

/// All or nothing, as an install is: a failed or a killed removal leaves the extension as it was.
int CExtensionBase::uninstallAlone(const CProgress& progress)
{
    return allOrNothing([&] { return takeAwayAndForget(progress); });
}

int CExtensionBase::takeAwayAndForget(const CProgress& progress)
{
    KELTO_TRY(processFileOperationForUninstall(progress.part(0, 70)),
              "CExtensionBase::uninstall: processFileOperationForUninstall() failed for extension %s, status = %d!",
              getExtName());
    progress.report(80);
    KELTO_TRY(revertHostChanges(),
              "CExtensionBase::uninstall: postProcessForUninstall() failed for extId %d, status = %d!", m_extId);
    progress.report(90);
    // Only now: taking the changes out asks whether the copy is there, to tell an extension whose kept entries are
    // missing from one that kept none.
    if (m_packageCopyGoes) {
        KELTO_PASS(removePackageFile());
        CPackagePlaces::forget(files(), m_extId, otherHome());
    }
    KELTO_TRY(updateDBOnUninstall(),
              "CExtensionBase::uninstall: updateDBOnUninstall() failed for extId %d, status = %d!", m_extId);
    // Only once the changes are out. A run that stops after this finds the package copy gone as well, and with it
    // nothing to give back.
    return CKeptHostEntries::drop(m_packageFilePath, getExtName(), m_lbdInfo.ExtVersion, files());
}

/// A removal for all users meets an extension that is everybody's only once, whereas its changes are in the home folder
/// of whoever installed or enabled it.
int CExtensionBase::revertHostChanges()
{
    // Both conditions are needed for the walk through the homes; otherwise one pass with the
    // present m_userInfo is enough.
    if (!m_isEverybodys || !(m_operationFlags & kOpRemoveForUser))
        return postProcessForUninstall();
    std::vector<std::string> homes;
    KELTO_PASS(CUtility::fetchAllUserHomeFolder(homes));
    for (const std::string& home : homes) {
        // postProcessForUninstall() takes no argument, so the home is handed over through this
        // member, which keeps the last one after the loop. The first home that fails ends the
        // walk.
        m_userInfo.HomeFolder = home;
        KELTO_PASS(postProcessForUninstall());
    }
    return kOk;
}

int CExtensionBase::updateDBOnUninstall()
{
    return catalogue().removeExtension(m_extId);
}

int CExtensionBase::uninstallRecursiveImpl(const KeltoStateCallbacks* callbacks, int base, int weight) const
{
    CExtensionListWrapper graph;
    KELTO_TRY(
        graph.build(m_extId),
        "CExtensionBase::uninstallRecursiveImpl: getAllDependency() failed for extension %s, extId %d, status = %d!",
        getExtName(), m_extId);
    const auto uninstallOne = [&](CExtensionBase& extension, int position, int slice) {
        // The factory makes these objects from the id alone. Without the flags and the user handed
        // on, revertHostChanges() of a dependent would not go through the homes of all users.
        if (m_operationFlags & kOpRemoveForUser)
            extension.setUserContext(m_operationFlags, m_userInfo);
        KELTO_TRY(extension.uninstall(callbacks, position, slice, false),
                  "CExtensionBase::uninstallRecursiveImpl: uninstall() failed for extension %s, extId %d, status = %d!",
                  getExtName(), m_extId);
        return kOk;
    };
    return forEachInOrder(graph, "uninstallRecursiveImpl", callbacks, KELTO_PHASE_UNINSTALL, base, weight,
                          uninstallOne);
}

} // namespace CORVANE_KELTO

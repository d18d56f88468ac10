#include "Extension/ExtensionBase.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Catalogue/Transaction.h"
#include "Extension/Journal.h"
#include "Extension/UndoLog.h"
#include "Product/Product.h"
#include "Util/Context.h"
#include "Util/LaterRemovals.h"
#include "Util/Log.h"
#include "Util/ProcessMutex.h"
#include "platform/Path.h"

#include <Poco/Exception.h>

#include <memory>
#include <utility>

namespace CORVANE_KELTO {

CExtensionBase::CExtensionBase(IExtensionHost& host, SLbdInfo lbdInfo) : m_host(host), m_lbdInfo(std::move(lbdInfo)) {}

int CExtensionBase::loadInstalled(int extId, const SExtBasicInfo& basicInfo, const std::vector<int>& productIds)
{
    m_extId = extId;
    m_extDestType = basicInfo.ExtDestType;
    m_isPreinstalled = basicInfo.PreInstalled == 1;
    m_packageFilePath = basicInfo.FilePath;
    m_isEverybodys = basicInfo.UserID == kAllUsers;
    for (const int productId : productIds) {
        if (productId == kVirtualProductId)
            KELTO_TRACE("CExtensionBase::CExtensionBase: extension %s is for virtual product", getExtName());
        else if (CProduct* product = findProduct(productId))
            m_targetProducts.push_back(product);
        else
            KELTO_ERROR("CExtensionBase::CExtensionBase: Failed to get product whose ID is %d", productId);
    }
    return kOk;
}

void CExtensionBase::setUserContext(unsigned flags, const SUserHomeInfo& user)
{
    m_operationFlags = flags;
    m_userInfo = user;
}

void CExtensionBase::setPreinstalledFor(CProduct& product)
{
    m_isPreinstalled = true;
    m_targetProducts = {&product};
}

std::optional<std::string> CExtensionBase::otherHome() const
{
    if (m_operationFlags & (kOpInstallForAll | kOpRemoveForUser))
        return m_userInfo.HomeFolder;
    return std::nullopt;
}

std::optional<std::string> CExtensionBase::recordsHome() const
{
    std::optional<std::string> home = otherHome();
    std::string own;
    if (!home || m_lbdInfo.PluginManagerType != KELTO_KIND_ORDINARY || m_isEverybodys ||
        (context().tokens.getTokenValue("$userhomefolder", own) == kOk &&
         platform::foldCase(own) == platform::foldCase(*home)))
        return std::nullopt;
    return home;
}

CProduct* CExtensionBase::findProduct(int productId) const
{
    for (CProduct* product : m_host.getProductList()) {
        if (product->ProdID == productId)
            return product;
    }
    return nullptr;
}

int CExtensionBase::getSupportedProductsForConfigrationChanges(bool fromCatalogue,
                                                               std::vector<CProductBase*>& products) const
{
    products.clear();
    if (!fromCatalogue) {
        products.assign(m_targetProducts.begin(), m_targetProducts.end());
        return kOk;
    }
    std::vector<int> productIds;
    KELTO_TRY(catalogue().getProductIdListByExtId(m_extId, productIds),
              "CExtensionBase::getSupportedProductsForConfigrationChanges: Failed to getProductIdListByExtId:%d");
    for (const int productId : productIds) {
        if (CProduct* product = findProduct(productId))
            products.push_back(product);
    }
    return kOk;
}

namespace {

/// The journal of the operation that runs on this thread, which one inside it shares.
thread_local CJournal* t_operationJournal = nullptr;

} // namespace

int CExtensionBase::allOrNothing(const std::function<int()>& steps)
{
    struct SUsing {
        IFileChanges*& current;
        IFileChanges* previous;
        CJournal* previousJournal;
        std::optional<CReplacedFiles>& replaced;
        ~SUsing()
        {
            current = previous;
            t_operationJournal = previousJournal;
            if (replaced)
                replaced->useJournal(previousJournal);
        }
    };

    // Only the outermost operation commits the catalogue, and so only it has a journal of its own.
    std::unique_ptr<CJournal> ownJournal;
    if (!t_operationJournal) {
        // What a start could not settle without raised rights, or what another process of the user's left since.
        CReplacedFiles::settleBeforeOperation();
        KELTO_PASS(CJournal::begin(ownJournal));
        // The user of another home settles what lies there at his own start, with his own rights.
        std::string own;
        if (const std::optional<std::string> home = otherHome();
            home && (context().tokens.getTokenValue("$userhomefolder", own) < 0 ||
                     platform::foldCase(own) != platform::foldCase(*home)))
            KELTO_PASS(ownJournal->beginPart(*home));
    }
    CJournal* journal = ownJournal ? ownJournal.get() : t_operationJournal;
    CUndoLog undoLog(journal);
    const SUsing usingUndoLog{m_files, std::exchange(m_files, &undoLog), std::exchange(t_operationJournal, journal),
                              m_replaced};
    if (m_replaced)
        m_replaced->useJournal(journal);
    CTransaction transaction;
    KELTO_PASS(transaction.status());
    int status = steps();
    // The catalogue's transaction names the journal, so that a start knows on which side of the commit a process
    // that was killed at it stopped.
    if (status >= 0 && ownJournal) {
        for (const std::string& name : ownJournal->committedNames()) {
            if (status >= 0)
                status = catalogue().updateConfigValueByKey(name, "1");
        }
    }
    // The catalogue goes first, since only its commit can still fail.
    if (status >= 0)
        status = transaction.commit();
    if (status < 0) {
        if (m_replaced)
            m_replaced->keepAll();
        return status;
    }
    // Once the journal's commit is on the disk, the catalogue need not name it any more. It forgets the names as the
    // journal ends, after the call: that write waits for the disk too, and a start that finds the journal still
    // learns from the journal itself that it was committed.
    const bool isJournalCommitted = ownJournal && ownJournal->commit() >= 0;
    undoLog.commit();
    if (m_replaced)
        m_replaced->dropSpent();
    // What was set aside goes after the call. The journal names that folder, and so it ends once the folder is gone;
    // a start after a kill, or after a failure to remove it, takes the folder away.
    if (ownJournal) {
        // It ends with the last of the folders set aside, its own and those in other users' homes; the catalogue
        // forgets its names just before it goes.
        struct SEnding {
            std::unique_ptr<CJournal> journal;
            std::vector<std::string> committedNames;
            ~SEnding()
            {
                if (committedNames.empty())
                    return;
                // Under the process lock, as every write of the catalogue: without it the write would meet another
                // process's operation half-way through its transaction and make it fail.
                try {
                    const CKeltoProcessMutex lock("the end of an operation's journal");
                    for (const std::string& name : committedNames)
                        catalogue().removeConfigValueByKey(name);
                } catch (const Poco::Exception& error) {
                    KELTO_WARNING("CExtensionBase: the catalogue still names an ended journal: %s",
                                  error.displayText());
                }
            }
        };
        auto names = isJournalCommitted ? ownJournal->committedNames() : std::vector<std::string>();
        const std::shared_ptr<SEnding> ending(new SEnding{std::move(ownJournal), std::move(names)});
        for (CTempPath& backups : undoLog.takeAllBackups()) {
            CLaterRemovals::add(std::move(backups), [ending](bool isRemoved) {
                if (!isRemoved)
                    ending->journal->keep();
            });
        }
    }
    return kOk;
}

CReplacedFiles& CExtensionBase::replaced()
{
    if (!m_replaced) {
        m_replaced.emplace(m_extId, otherHome());
        m_replaced->useJournal(t_operationJournal);
    }
    return *m_replaced;
}

void CExtensionBase::publishList(const std::string& key, const std::vector<std::string>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        context().setReturnData(key + std::to_string(i), values[i]);
}

void CExtensionBase::publishTargetNames() const
{
    std::vector<std::string> names;
    for (const CProduct* product : m_targetProducts)
        names.push_back(product->getDisplayName());
    publishList(kKeyProductDisplayName, names);
}

/// One call can handle several extensions, and leaves a key for each.
void CExtensionBase::publishHandle() const
{
    const auto nextExtensionHandleKey = [] {
        for (int i = 0;; ++i) {
            if (std::string key = "extensionHandle" + std::to_string(i); !context().getReturnData(key))
                return key;
        }
    };
    context().setReturnData(nextExtensionHandleKey(), std::to_string(m_extId));
}

} // namespace CORVANE_KELTO

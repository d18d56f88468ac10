#include "Catalogue/KeltoDBWrapper.h"

#include "Catalogue/Connection.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "platform/FileSystem.h"

#include <Poco/Data/SQLite/SQLiteException.h>

namespace CORVANE_KELTO {
namespace {

std::mutex instanceMutex;
/// Never deleted at exit, when the connector that it needs in order to close may be gone already.
CKeltoDBWrapper* instance = nullptr;

/// Once the engine has rolled a transaction back by itself, each further write would be committed on its own, and half
/// of an operation would be kept.
void requireTransaction(const CConnection& db)
{
    if (!db.isInTransaction())
        throw Poco::Data::SQLite::SQLiteException("the transaction was rolled back after an earlier error");
}

} // namespace

CKeltoDBWrapper::CKeltoDBWrapper() = default;

CKeltoDBWrapper::~CKeltoDBWrapper() = default;

CKeltoDBWrapper& CKeltoDBWrapper::getInstance()
{
    const std::lock_guard guard(instanceMutex);
    if (!instance)
        instance = new CKeltoDBWrapper;
    return *instance;
}

void CKeltoDBWrapper::destroyInstance()
{
    std::unique_lock guard(instanceMutex);
    const std::unique_ptr<CKeltoDBWrapper> wrapper(std::exchange(instance, nullptr));
    // A transaction calls getInstance with the wrapper's lock held, so the two are never taken in the other order.
    guard.unlock();
    if (wrapper)
        wrapper->shutdown();
}

int CKeltoDBWrapper::startup(const std::string& path)
{
    const std::lock_guard guard(m_lock);
    if (m_session)
        return kDbAlreadyOpen;
    try {
        m_session = std::make_unique<CConnection>(path);
        return m_session->isConnected() ? prepareTables(path) : kDbOpenFailed;
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("Failed to connectdb:%s", error.displayText());
        return kDbOpenFailed;
    }
}

int CKeltoDBWrapper::shutdown()
{
    const std::lock_guard guard(m_lock);
    if (!m_session)
        return kDbNotOpen;
    m_session->close();
    if (m_session->isConnected())
        return kDbCloseFailed;
    m_session.reset();
    return kOk;
}

int CKeltoDBWrapper::beginTransaction()
{
    std::unique_lock guard(m_lock);
    KELTO_PASS(read("beginTransaction failed", [&](CConnection& db) {
        if (m_transactionRefCnt > 0)
            return requireTransaction(db);
        m_fileLinks.forget();
        db.begin();
    }));
    ++m_transactionRefCnt;
    // The level keeps the lock until closeLevel.
    guard.release();
    return kOk;
}

int CKeltoDBWrapper::endTransaction()
{
    const std::lock_guard guard(m_lock);
    if (m_transactionRefCnt <= 0) {
        KELTO_ERROR("CKeltoDBWrapper::endTransaction: invalid m_transactionRefCnt %d!", m_transactionRefCnt);
        return kDbError;
    }
    const bool wasOutermost = closeLevel();
    return read("endTransaction failed", [&](CConnection& db) {
        requireTransaction(db);
        if (!wasOutermost)
            return;
        // What the transaction records of the disk has to be there first: a power loss keeps only what was synced.
        try {
            platform::syncChanges();
        } catch (...) {
            db.rollback();
            throw;
        }
        db.commit();
    });
}

int CKeltoDBWrapper::rollbackTransaction()
{
    const std::lock_guard guard(m_lock);
    if (m_transactionRefCnt <= 0) {
        KELTO_ERROR("CKeltoDBWrapper::rollbackTransaction: invalid m_transactionRefCnt %d!", m_transactionRefCnt);
        return kDbError;
    }
    return closeLevel() ? read("rollbackTransaction failed", &CConnection::rollback) : kOk;
}

bool CKeltoDBWrapper::closeLevel()
{
    m_lock.unlock();
    return --m_transactionRefCnt == 0;
}

int CKeltoDBWrapper::read(const char* failure, const Work& work)
{
    const std::lock_guard guard(m_lock);
    if (!m_session)
        return kDbNotOpen;
    try {
        work(*m_session);
        return kOk;
    } catch (const Poco::Exception& error) {
        context().setReturnData(kKeyDbError, error.displayText());
        KELTO_ERROR("\"%s\":%s", failure, error.displayText());
        return kDbError;
    }
}

int CKeltoDBWrapper::find(const char* failure, const Question& search)
{
    bool found = false;
    KELTO_PASS(read(failure, [&](CConnection& db) { found = search(db); }));
    return found ? kOk : kDbNoRow;
}

int CKeltoDBWrapper::write(const char* failure, const Work& work)
{
    return read(failure, [&](CConnection& db) {
        if (m_transactionRefCnt > 0) {
            requireTransaction(db);
            work(db);
        } else {
            m_fileLinks.forget();
            db.transact([&] { work(db); });
        }
    });
}

bool CKeltoDBWrapper::ask(bool fallback, const Question& question)
{
    const std::lock_guard guard(m_lock);
    try {
        return m_session ? question(*m_session) : fallback;
    } catch (const Poco::Exception&) {
        return fallback;
    }
}

} // namespace CORVANE_KELTO

#include "Catalogue/Connection.h"

#include "platform/FileSystem.h"

#include <Poco/Data/SQLite/Connector.h>
#include <Poco/Data/Session.h>

#include <span>

namespace CORVANE_KELTO {
namespace {

namespace Data = Poco::Data;

/// The connector tries again and again for this long to open a file that cannot be opened. Nothing comes of waiting.
constexpr size_t kOpenTimeoutSeconds = 0;
/// How long a statement waits for another program's lock on the file. The connector's default, which it would
/// otherwise take from the timeout above.
constexpr size_t kBusyTimeoutSeconds = Data::Session::LOGIN_TIMEOUT_DEFAULT;

/// Hands the statement one row of values for each of its runs.
class CRowsBinding : public Data::AbstractBinding {
public:
    explicit CRowsBinding(std::span<const Values> rows) : m_rows(rows) {}

    size_t numOfColumnsHandled() const override { return m_rows.front().size(); }
    size_t numOfRowsHandled() const override { return m_rows.size(); }
    bool canBind() const override { return m_next < m_rows.size(); }
    void reset() override { m_next = 0; }

    void bind(size_t position) override
    {
        for (const auto& value : m_rows[m_next++])
            std::visit([&](const auto& plain) { getBinder()->bind(position++, plain, getDirection()); }, value);
    }

private:
    std::span<const Values> m_rows;
    size_t m_next = 0;
};

class CRowExtraction : public Data::AbstractExtraction {
public:
    CRowExtraction(const Outputs& outputs, const std::function<void()>& onRow) : m_outputs(outputs), m_onRow(onRow) {}

    size_t numOfColumnsHandled() const override { return m_outputs.size(); }
    size_t numOfRowsHandled() const override { return m_rowCount; }
    size_t numOfRowsAllowed() const override { return getLimit(); }

    size_t extract(size_t position) override
    {
        for (const SOutput& output : m_outputs)
            extractColumn(position++, output);
        ++m_rowCount;
        m_onRow();
        return 1;
    }

    /// SQLite needs no buffers prepared.
    Data::AbstractPreparation::Ptr createPreparation(PreparatorPtr&, size_t) override { return nullptr; }

private:
    void extractColumn(size_t position, const SOutput& output) const
    {
        if (output.setNumber) {
            int number = 0;
            getExtractor()->extract(position, number);
            output.setNumber(output.target, number);
        } else if (auto& text = *static_cast<std::string*>(output.target); !getExtractor()->extract(position, text)) {
            text.clear();
        }
    }

    const Outputs& m_outputs;
    const std::function<void()>& m_onRow;
    size_t m_rowCount = 0;
};

void run(Data::Session& session, const std::string& sql, std::span<const Values> rows,
         const Data::AbstractExtraction::Ptr& extraction = nullptr)
{
    Data::Statement statement(session);
    statement << sql;
    if (!rows.front().empty())
        statement.addBind(new CRowsBinding(rows));
    if (extraction)
        statement.addExtract(extraction);
    statement.execute();
}

} // namespace

CConnection::SConnectorUse::SConnectorUse()
{
    Data::SQLite::Connector::registerConnector();
}

CConnection::SConnectorUse::~SConnectorUse()
{
    Data::SQLite::Connector::unregisterConnector();
}

CConnection::CConnection(const std::string& path)
    : m_session(std::make_unique<Data::Session>("SQLite", platform::nativePath(path), kOpenTimeoutSeconds))
{
    m_session->setConnectionTimeout(kBusyTimeoutSeconds);
}

CConnection::~CConnection() = default;

bool CConnection::isConnected() const
{
    return m_session->isConnected();
}

void CConnection::close()
{
    m_session->close();
}

void CConnection::begin()
{
    // Only a rollback that failed leaves a transaction behind, and its work must not slip into this one.
    rollback();
    m_session->begin();
}

void CConnection::commit()
{
    try {
        m_session->commit();
    } catch (...) {
        rollback();
        throw;
    }
}

void CConnection::rollback()
{
    if (isInTransaction())
        m_session->rollback();
}

bool CConnection::isInTransaction() const
{
    return !m_session->getFeature("autoCommit");
}

void CConnection::transact(const std::function<void()>& work)
{
    begin();
    try {
        work();
    } catch (...) {
        rollback();
        throw;
    }
    commit();
}

void CConnection::execute(const std::string& sql, const Values& values)
{
    run(*m_session, sql, {&values, 1});
}

void CConnection::executeForEach(const std::string& sql, const std::vector<Values>& rows)
{
    if (!rows.empty())
        run(*m_session, sql, rows);
}

void CConnection::select(const std::string& sql, const Values& values, const Outputs& outputs,
                         const std::function<void()>& onRow)
{
    run(*m_session, sql, {&values, 1}, new CRowExtraction(outputs, onRow));
}

bool CConnection::selectRow(const std::string& sql, const Values& values, const Outputs& outputs)
{
    bool found = false;
    select(sql, values, outputs, [&] { found = true; });
    return found;
}

bool CConnection::selectCounted(const std::string& sql, const Values& values, Outputs outputs)
{
    int count = 0;
    outputs.insert(outputs.begin(), count);
    selectRow(sql, values, outputs);
    return count > 0;
}

int CConnection::selectNumber(const std::string& sql, const Values& values)
{
    int number = 0;
    selectRow(sql, values, {number});
    return number;
}

int CConnection::lastInsertedId()
{
    return selectNumber("SELECT last_insert_rowid()");
}

bool CConnection::hasTable(const std::string& name)
{
    return selectNumber("SELECT COUNT(*) FROM sqlite_master where type='table' and name=?", {name}) > 0;
}

} // namespace CORVANE_KELTO

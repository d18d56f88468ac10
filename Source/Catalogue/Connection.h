// SQL on one open database file. Private to this folder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace Poco::Data {
class Session;
}

namespace CORVANE_KELTO {

/// What the "?" of a statement are bound to, in order. Flags and enumerations become their numbers.
using Values = std::vector<std::variant<int, std::string>>;

/// The variable that a selected column is read into. NULL reads as 0, false or the empty text.
struct SOutput {
    SOutput(std::string& variable) : target(&variable) {}

    template <class Number>
    requires std::is_integral_v<Number> || std::is_enum_v<Number> SOutput(Number& variable)
        : target(&variable),
          setNumber([](void* number, int value) { *static_cast<Number*>(number) = static_cast<Number>(value); })
    {}

    void* target;
    /// Null for a text.
    void (*setNumber)(void* target, int value) = nullptr;
};

using Outputs = std::vector<SOutput>;

/// Every failure is a Poco::Exception. Not for two threads at once.
class CConnection {
public:
    /// Makes the file when there is none.
    explicit CConnection(const std::string& path);
    ~CConnection();

    bool isConnected() const;
    void close();

    void begin();
    /// A commit that fails is rolled back, which leaves the connection ready for the next transaction.
    void commit();
    /// Does nothing when the engine has no transaction open.
    void rollback();
    /// The engine's own word: after some errors, a full disk among them, it ends a transaction by itself.
    bool isInTransaction() const;
    /// Runs `work` between a begin and a commit, or rolls it back.
    void transact(const std::function<void()>& work);

    void execute(const std::string& sql, const Values& values = {});
    /// Prepares the statement once and runs it for each of the rows.
    void executeForEach(const std::string& sql, const std::vector<Values>& rows);

    /// Reads row after row into `outputs` and calls `onRow` after each.
    void select(const std::string& sql, const Values& values, const Outputs& outputs,
                const std::function<void()>& onRow);
    /// For a statement that gives at most one row. Without one: false, and the outputs stay as they are.
    bool selectRow(const std::string& sql, const Values& values, const Outputs& outputs);
    /// For "SELECT COUNT(*), ...": reads the columns after the count, and tells whether the count is above 0.
    bool selectCounted(const std::string& sql, const Values& values, Outputs outputs);
    int selectNumber(const std::string& sql, const Values& values = {});

    /// Appends a copy of `row`, into which `outputs` point, for each selected row. A failure appends nothing.
    template <class Row>
    void appendRows(const std::string& sql, const Values& values, const Outputs& outputs, const Row& row,
                    std::vector<Row>& list)
    {
        std::vector<Row> rows;
        select(sql, values, outputs, [&] { rows.push_back(row); });
        list.insert(list.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }

    template <class Value>
    void appendColumn(const std::string& sql, const Values& values, std::vector<Value>& list)
    {
        Value value{};
        appendRows(sql, values, {value}, value, list);
    }

    int lastInsertedId();
    bool hasTable(const std::string& name);

private:
    struct SConnectorUse {
        SConnectorUse();
        ~SConnectorUse();
    };

    SConnectorUse m_connector;
    std::unique_ptr<Poco::Data::Session> m_session;
};

} // namespace CORVANE_KELTO

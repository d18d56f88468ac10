#pragma once

namespace CORVANE_KELTO {

/// One level of the catalogue's nested transaction, closed on every way out. Only the outermost level commits or rolls
/// back: the work of an inner level that is given up stays in the transaction. No other thread uses the catalogue while
/// a level is open.
class CTransaction {
public:
    CTransaction();
    /// Rolls the level back unless it was committed.
    ~CTransaction();
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    /// Whether the level could be begun.
    [[nodiscard]] int status() const;
    /// Ends the level, also when it fails. A failure at any level means that nothing of the whole transaction is kept.
    [[nodiscard]] int commit();

private:
    int m_status;
    bool m_open;
};

} // namespace CORVANE_KELTO

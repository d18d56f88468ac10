/*
 * Checks how CTransaction levels nest on the shared db object. Settings go in through put() and
 * come back through stored(), which shows what has been committed and nothing of an open
 * transaction. The tests rely on two things that the levels share: a count, which makes the
 * outermost level decide, and a lock, which a second thread cannot pass while a level is open.
 * Further tests cover errors raised inside the engine, calls on a closed catalogue, and saves that
 * change nothing.
 */
#include "CatalogueTest.h"

#include <future>

namespace kelto_test {
namespace {

class TransactionTest : public CatalogueTest {
protected:
    int put(const std::string& name) { return db.updateConfigValueByKey(name, "x"); }

    std::vector<std::string> stored() const
    {
        // DBVersion belongs to the catalogue itself. Without it an untouched catalogue gives an
        // empty list, and the sorting lets ElementsAre compare in a fixed order.
        return sql("SELECT ParamName FROM Tb_ConfigParam WHERE ParamName<>'DBVersion' ORDER BY 1");
    }

    /// Makes the setting "bad" fail: ABORT undoes its statement, ROLLBACK the whole transaction, as a full disk may.
    void failWith(const std::string& resolution) const
    {
        // The text 'no room' becomes the engine's error message, which a test looks up again in
        // msgdberrormsg and in the log.
        sql("CREATE TRIGGER Fault BEFORE INSERT ON Tb_ConfigParam WHEN new.ParamName='bad' BEGIN SELECT RAISE(" +
            resolution + ", 'no room'); END");
    }

    /// Would never return while this thread kept the lock.
    int putFromAnotherThread(const std::string& name)
    {
        return std::async(std::launch::async, [&] { return put(name); }).get();
    }
};

TEST_F(TransactionTest, OnlyTheOutermostLevelDecides)
{
    {
        CTransaction outer;
        ASSERT_EQ(outer.status(), kOk);
        put("a");
        {
            // Ends without a commit, yet "b" is kept at the end, because an inner level does not
            // undo its own part.
            const CTransaction inner;
            put("b");
        }
        EXPECT_THAT(stored(), IsEmpty());
        EXPECT_EQ(outer.commit(), kOk);
    }
    EXPECT_THAT(stored(), ElementsAre("a", "b"));
    {
        const CTransaction outer;
        put("c");
        CTransaction inner;
        put("d");
        // kOk says no more than that this level is closed. "c" and "d" are dropped all the same
        // when outer ends without a commit.
        EXPECT_EQ(inner.commit(), kOk);
    }
    EXPECT_THAT(stored(), ElementsAre("a", "b"));
}

TEST_F(TransactionTest, AnExceptionClosesEveryLevel)
{
    try {
        const CTransaction outer;
        const CTransaction inner;
        put("a");
        throw std::runtime_error("out");
    } catch (const std::runtime_error&) {
    }
    // A level that the exception left open would keep the lock, and this call would hang instead
    // of failing.
    EXPECT_EQ(putFromAnotherThread("b"), kOk);
    EXPECT_THAT(stored(), ElementsAre("b"));
}

TEST_F(TransactionTest, ASecondThreadWaitsForTheOutermostLevel)
{
    std::string seen = "nothing";
    // Declared outside the block on purpose: the future of std::async waits for its thread when
    // destroyed. Declared after outer, it would go first and wait for a reader that waits for
    // outer's lock.
    std::future<int> reader;
    {
        const CTransaction outer;
        CTransaction inner;
        put("a");
        reader = std::async(std::launch::async, [&] { return db.getConfigValueByKey("a", seen); });
        EXPECT_EQ(inner.commit(), kOk);
        EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    }
    EXPECT_EQ(reader.get(), kOk);
    // By now outer has rolled back "a". A missing key is no error, and it leaves the caller's
    // string as it was.
    EXPECT_EQ(seen, "nothing");
}

TEST_F(TransactionTest, AFailedQueryIsReportedAndLeavesTheTransactionToItsOwner)
{
    failWith("ABORT");
    CTransaction transaction;
    put("a");
    EXPECT_EQ(put("bad"), kDbError);
    EXPECT_THAT(returnData("msgdberrormsg"), HasSubstr("no room"));
    EXPECT_THAT(logText(), HasSubstr("\"updateConfigValueByKey() failed!\":" + returnData("msgdberrormsg")));
    // The failed statement is undone alone, so the transaction is still open, takes "b" and
    // commits it together with "a".
    put("b");
    EXPECT_EQ(transaction.commit(), kOk);
    EXPECT_THAT(stored(), ElementsAre("a", "b"));
}

TEST_F(TransactionTest, NothingIsKeptOrReportedAsKeptOnceTheEngineHasRolledBack)
{
    failWith("ROLLBACK");
    CTransaction outer;
    CTransaction inner;
    put("a");
    EXPECT_EQ(put("bad"), kDbError);
    // The engine has no transaction open any more, so this write would be committed on its own. It
    // is refused until the outermost level has ended.
    EXPECT_EQ(put("b"), kDbError);
    EXPECT_EQ(CTransaction().status(), kDbError);
    EXPECT_EQ(inner.commit(), kDbError);
    EXPECT_EQ(outer.commit(), kDbError);
    EXPECT_THAT(stored(), IsEmpty());

    // With both levels closed the refusal is over: this one fails through the trigger again, and
    // "c" is stored.
    EXPECT_EQ(put("bad"), kDbError);
    EXPECT_EQ(putFromAnotherThread("c"), kOk);
    EXPECT_THAT(stored(), ElementsAre("c"));
}

TEST_F(TransactionTest, AnEndWithoutABeginIsOnlyLogged)
{
    EXPECT_EQ(db.endTransaction(), kDbError);
    EXPECT_EQ(db.rollbackTransaction(), kDbError);
    EXPECT_THAT(logText(), HasSubstr("CKeltoDBWrapper::endTransaction: invalid m_transactionRefCnt 0!"));
    EXPECT_THAT(logText(), HasSubstr("CKeltoDBWrapper::rollbackTransaction: invalid m_transactionRefCnt 0!"));
    EXPECT_EQ(putFromAnotherThread("a"), kOk);
}

TEST_F(TransactionTest, AClosedCatalogueAnswersNothing)
{
    ASSERT_EQ(db.shutdown(), kOk);
    int number = 7;
    CTransaction transaction;
    EXPECT_EQ(transaction.status(), kDbNotOpen);
    EXPECT_EQ(transaction.commit(), kDbNotOpen);
    EXPECT_EQ(putFromAnotherThread("a"), kDbNotOpen);
    EXPECT_EQ(db.saveProduct({.ProdID = -1}), kDbNotOpen);
    EXPECT_EQ(db.getProductCount(number), kDbNotOpen);
    EXPECT_EQ(db.getUserId("ann", number), kDbNotOpen);
    EXPECT_FALSE(db.getExtensionCountByFileId(1));
    // A call that fails leaves its output parameter alone.
    EXPECT_EQ(number, 7);
    EXPECT_EQ(returnData("msgdberrormsg"), "<unset>");
}

TEST_F(TransactionTest, SavingWhatIsStoredAlreadyDoesNotTouchTheFile)
{
    const int extId = addExtension("a");
    const auto saveAll = [&] {
        addProduct(3);
        EXPECT_EQ(db.writeProductTokensToDB(3, {{"$a", "b"}}), kOk);
        EXPECT_EQ(db.writeBlockListToDB(3, {"x"}), kOk);
        EXPECT_EQ(db.saveNonQbkFileType({{"txt", {{3, "name3", "$a"}}}}), kOk);
        EXPECT_EQ(db.updateKeltoVersion(), kOk);
        EXPECT_EQ(db.saveExtStatus(extId, kAnn), kOk);
        EXPECT_EQ(db.setExtensionStateById(extId, true), kOk);
        EXPECT_EQ(CTransaction().commit(), kOk);
    };
    // The first round brings the catalogue to the state that the second one must find unchanged.
    saveAll();
    // The file counts its commits in its header.
    const std::string before = readFile(file);
    saveAll();
    // EXPECT_EQ would print both whole files on a difference.
    EXPECT_TRUE(readFile(file) == before);
}

} // namespace
} // namespace kelto_test

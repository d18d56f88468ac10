/*
 * Lets commits run into a file size limit, as on a full disk, and checks that the failure is
 * reported with and without a transaction, and that the database is intact and writable once the
 * limit is lifted.
 */
#include "../CatalogueTest.h"

#include <sys/resource.h>

#include <csignal>

namespace kelto_test {
namespace {

/// While it lives, no file of this process grows beyond the size.
class FileSizeLimit {
public:
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
    // engine can report.
    explicit FileSizeLimit(rlim_t size) : m_handler(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        // The hard limit stays, so the destructor may raise the soft one again.
        const rlimit limit{size, m_before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    void (*m_handler)(int);
    rlimit m_before{};
};

using FullDiskTest = CatalogueTest;

TEST_F(FullDiskTest, ACommitThatFailsIsAFailureAndTheNextOneWorks)
{
    const std::string before = readFile(file);
    const std::string large(100'000, 'x');
    {
        const FileSizeLimit limit(before.size());
        EXPECT_EQ(db.updateConfigValueByKey("alone", large), kDbError);

        CTransaction transaction;
        // The update itself succeeds here, and the lack of room shows at the commit.
        EXPECT_EQ(db.updateConfigValueByKey("inside", large), kOk);
        EXPECT_EQ(transaction.commit(), kDbError);
    }
    EXPECT_THAT(logText(), HasSubstr("\"endTransaction failed\":" + returnData("msgdberrormsg")));

    CTransaction transaction;
    EXPECT_EQ(db.updateConfigValueByKey("later", large), kOk);
    EXPECT_EQ(transaction.commit(), kOk);
    EXPECT_THAT(sql("SELECT ParamName FROM Tb_ConfigParam"), UnorderedElementsAre("DBVersion", "later"));
    EXPECT_THAT(sql("PRAGMA integrity_check"), ElementsAre("ok"));
}

} // namespace
} // namespace kelto_test

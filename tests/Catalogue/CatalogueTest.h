#pragma once

#include "Catalogue/KeltoDBWrapper.h"
#include "Catalogue/Transaction.h"
#include "Util/Context.h"
#include "support/TestMachine.h"

#include <string>
#include <vector>

/// The call returns `status` and leaves `expected` in the variable `output`.
#define EXPECT_GIVES(call, status, output, expected)                                                                   \
    do {                                                                                                               \
        EXPECT_EQ(call, status);                                                                                       \
        EXPECT_EQ(output, expected);                                                                                   \
    } while (false)

namespace kelto_test {

using namespace CORVANE_KELTO;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

constexpr int kAnn = 1;
constexpr int kBob = 2;

/// Would break a statement that it was pasted into.
constexpr char kAwkwardText[] =
    "it's \"x\"; DROP TABLE Tb_ConfigParam; -- %s ? :a \xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\n";

/// A new, open catalogue, with ann as the current user.
class CatalogueTest : public ContextTest {
protected:
    CatalogueTest();
    ~CatalogueTest() override;

    /// Runs a statement as another program would, on a connection of its own. Each row is its columns joined by "|".
    std::vector<std::string> sql(const std::string& statement) const;
    /// Closes the catalogue and opens it as a later process would.
    int restart();

    int addExtension(const std::string& name, const std::vector<int>& users = {kAnn});
    /// Named "name<id>", shown as "Host <id>", with the specifier "host-<id>".
    SProductInfo addProduct(int id, KeltoSuiteID suite = 8);

    const std::string file = machine.path("Kelto.db");
    CKeltoDBWrapper& db = catalogue();
};

} // namespace kelto_test

/*
 * Checks the calls about host products: their lists, the translation between their names, icon
 * paths, the extensions of a product and whether it is running. The test machine brings four
 * hosts, and the library adds the entry "Others", whose specifier is "VProduct", for extensions
 * that name no host. Tests install packages with or without hosts, start a host as a real process,
 * or put a product straight into the catalogue, and then compare what the calls wrote with what
 * the caller's buffers held before.
 */
#include "Packages.h"

#include "Catalogue/KeltoDBWrapper.h"

#include <atomic>
#include <thread>

namespace kelto_test {
namespace {

using namespace testing;
using Products = LibraryTest;

// Gives the C interface the array of pointers to writable buffers that it expects. The pointers
// lead into the object itself, so a copy would write into the buffers of the original. The buffers
// start as empty texts, which is how an unwritten entry shows.
struct NameBuffers {
    NameBuffers()
    {
        for (int i = 0; i < 6; ++i)
            names[i] = buffers[i];
    }
    Texts texts() const { return {std::begin(names), std::end(names)}; }

    char buffers[6][KELTO_NAME_SIZE] = {};
    char* names[6];
};

TEST_F(Products, AreListedByNameWithOthersLastAndBySpecifier)
{
    NameBuffers list;
    // Four hosts and "Others" make five entries, so room for four is refused and nothing is
    // written.
    EXPECT_EQ(KeltoGetProductsList(4, list.names), KELTO_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(KeltoGetProductSpecifierList(4, list.names), KELTO_E_BUFFER_TOO_SMALL);
    EXPECT_THAT(list.texts(), Each(""));

    EXPECT_EQ(KeltoGetProductsList(5, list.names), KELTO_OK);
    // "Others" comes last although it would sort before "Strobix". The sixth buffer stays empty
    // because the call was given five.
    EXPECT_THAT(list.texts(),
                ElementsAre("Brontel 2020", "Folvane 2020", "Strobix 2020", "Textorn 2020", "Others", ""));
    EXPECT_EQ(KeltoGetProductSpecifierList(5, list.names), KELTO_OK);
    // The specifiers come in another order than the display names, so an index into one list does
    // not fit the other.
    EXPECT_THAT(list.texts(), ElementsAre("VProduct", kBrontel.specifier, kStrobix.specifier, kFolvane.specifier,
                                          kTextorn.specifier, ""));

    KeltoStoreProductInfo forStore[5];
    EXPECT_EQ(KeltoGetALLProductInfo(4, forStore), KELTO_E_BUFFER_TOO_SMALL);
    ASSERT_EQ(KeltoGetALLProductInfo(5, forStore), KELTO_OK);
    EXPECT_THAT(forStore, Contains(FieldsAre(StrEq("Folvane"), StrEq("Layout"), StrEq(kFolvane.version))));
}

TEST_F(Products, ALongDisplayNameIsRefusedAndALongSpecifierCut)
{
    // Both texts have 64 letters, one more than a buffer holds beside its null.
    CORVANE_KELTO::SProductInfo product{999, "Long", std::string(64, 'C'), "", "1.0", std::string(64, 's')};
    ASSERT_EQ(CORVANE_KELTO::catalogue().saveProduct(product), KELTO_OK);
    NameBuffers list;

    EXPECT_EQ(KeltoGetProductsList(6, list.names), KELTO_E_BUFFER_TOO_SMALL);
    // The entries are written in order up to the one that does not fit: Brontel is there, and the
    // long name, which sorts next, ends the call. A refusal for too few slots, in contrast, writes
    // nothing.
    EXPECT_THAT(list.texts(), ElementsAre("Brontel 2020", "", "", "", "", ""));
    EXPECT_EQ(KeltoGetProductSpecifierList(6, list.names), KELTO_OK);
    EXPECT_EQ(list.texts().back(), std::string(63, 's'));

    // The catalogue knows this product and the manager does not.
    EXPECT_EQ(KeltoGetProductIconPath(product.DisplayName.c_str(), list.names[0], 64), KELTO_E_PRODUCT_NOT_FOUND);
    EXPECT_FALSE(KeltoIsProductRunning(product.DisplayName.c_str()));
}

TEST_F(Products, NamesAreTranslated)
{
    const auto translate = [](int32_t (*function)(const char*, char*), const char* name) {
        // Starts as "?", so the empty answer for an unknown name must have been written; such a
        // name is no error here.
        char answer[KELTO_NAME_SIZE] = "?";
        EXPECT_EQ(function(name, answer), KELTO_OK);
        return std::string(answer);
    };

    EXPECT_EQ(translate(KeltoGetProductNameByProductDisplayName, "Strobix 2020"), kStrobix.specifier);
    EXPECT_EQ(translate(KeltoGetProductNameByProductDisplayName, "Nothing"), "");
    EXPECT_EQ(translate(KeltoGetProductDisplayNameByProductName, "Strobix"), "Strobix 2020");
    EXPECT_EQ(translate(KeltoGetProductDisplayNameByProductName, "Nothing"), "");
}

TEST_F(Products, TheIconPathIsWrittenWholeOrNotAtAll)
{
    const std::string icon = machine.hostPath(kBrontel, "Brontel.ico");
    // Room for the path and three more bytes, to show where writing stops.
    std::string buffer(icon.size() + 3, '?');

    // The size equals the path's length and leaves no byte for the null.
    EXPECT_EQ(KeltoGetProductIconPath("Brontel 2020", buffer.data(), icon.size()), KELTO_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(KeltoGetProductIconPath("Nothing", buffer.data(), buffer.size()), KELTO_E_DB_NO_ROW);
    EXPECT_THAT(buffer, Each('?'));
    EXPECT_EQ(KeltoGetProductIconPath("Brontel 2020", buffer.data(), icon.size() + 2), KELTO_OK);
    // The call was told two bytes more than the path needs and fills both with nulls; the third
    // lies beyond the size and keeps its mark.
    EXPECT_EQ(buffer, icon + std::string("\0\0?", 3));
    EXPECT_EQ(KeltoGetProductIconPath("Others", buffer.data(), buffer.size()), KELTO_OK);
}

TEST_F(Products, KnowTheirExtensionsAndAnExtensionItsProducts)
{
    const int both = installed(tool("Both", forHosts({"Brontel", "Strobix"})));
    const int neither = installed(tool("Neither"));
    int count = -1;
    int handle = 0;

    EXPECT_EQ(KeltoGetExtensionCountOfProduct(kStrobix.specifier.c_str(), &count), KELTO_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(KeltoGetExtensionCountOfProductByDisplayName("Folvane 2020", &count), KELTO_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(KeltoGetExtensionsListOfProduct(kBrontel.specifier.c_str(), 0, &handle), KELTO_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(KeltoGetExtensionsListOfProduct(kBrontel.specifier.c_str(), 1, &handle), KELTO_OK);
    EXPECT_EQ(handle, both);
    // The package that names no host is found under "Others".
    EXPECT_EQ(KeltoGetExtensionsListOfProductByDisplayName("Others", 1, &handle), KELTO_OK);
    EXPECT_EQ(handle, neither);

    KeltoProductInfo products[2] = {};
    EXPECT_EQ(KeltoGetProductCountByExtHandle(both, &count), KELTO_OK);
    // The count is compared only after this failing call, so the 2 also shows that the failure
    // left it alone.
    EXPECT_EQ(KeltoGetProductCountByExtHandle(42, &count), KELTO_E_DB_NO_ROW);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(KeltoGetProductInfoByExtHandle(both, products, 1), KELTO_E_BUFFER_TOO_SMALL);
    // The refused call leaves the zeroed records alone instead of filling the one that would fit.
    EXPECT_EQ(products[0].productId, 0);
    ASSERT_EQ(KeltoGetProductInfoByExtHandle(both, products, 2), KELTO_OK);
    EXPECT_THAT(products[0], FieldsAre(kBrontel.id, StrEq("Brontel"), StrEq("Brontel 2020"), StrEq("Brontel"),
                                       StrEq(kBrontel.version), StrEq(kBrontel.specifier),
                                       StrEq(machine.hostPath(kBrontel)), StrEq(kBrontel.locales)));
    EXPECT_EQ(products[1].productId, kStrobix.id);
}

TEST_F(Products, RunningFollowsARealProcess)
{
    EXPECT_FALSE(KeltoIsProductRunning("Brontel 2020"));
    auto process = machine.run(kBrontel);
    EXPECT_TRUE(KeltoIsProductRunning("Brontel 2020"));
    for (const char* other : {"Strobix 2020", "Others", "Nothing"})
        EXPECT_FALSE(KeltoIsProductRunning(other)) << other;
    process->finish();
    EXPECT_FALSE(KeltoIsProductRunning("Brontel 2020"));
}

TEST_F(Products, RunningCanBeAskedWhileTheListIsRebuiltAndTheLibraryRestarts)
{
    std::atomic<bool> isOver = false;
    // Asks without a pause while the main thread installs, terminates and restarts the library.
    // The answer has to be false in the gap between terminate and start as well.
    std::thread asker([&] {
        while (!isOver)
            EXPECT_FALSE(KeltoIsProductRunning("Brontel 2020"));
    });
    const std::string missing = machine.path("missing.qbk");
    for (int round = 0; round < 3; ++round) {
        // These checks must not become ASSERTs: leaving the test early would destroy a thread that
        // is still joinable, which ends the program.
        EXPECT_EQ(KeltoInstallExtension(missing.c_str(), nullptr, nullptr), KELTO_E_FILE_NOT_FOUND);
        KeltoTerminate();
        EXPECT_EQ(start(), KELTO_OK);
    }
    // Has to come before join, since the thread leaves its loop only when it sees the flag.
    isOver = true;
    asker.join();
}

} // namespace
} // namespace kelto_test

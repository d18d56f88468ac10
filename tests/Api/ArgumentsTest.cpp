// Every export, called too early and called with NULL.
#include "support/library/LibraryTest.h"

#include "Util/Context.h"

#include <kelto/failed_installations.hpp>

#include <optional>

namespace kelto_test {
namespace {

/// An argument that the function can use. Callback tables are optional, and left out.
template <class T>
T usable()
{
    using Target = std::remove_cv_t<std::remove_pointer_t<T>>;
    if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, std::string>) {
        return "x.qbk";
    } else if constexpr (std::is_same_v<T, char**>) {
        static char* names[] = {usable<char*>()};
        return names;
    } else if constexpr (std::is_same_v<Target, KeltoCallbacks> || std::is_same_v<Target, KeltoStateCallbacks>) {
        return nullptr;
    } else if constexpr (std::is_pointer_v<T>) {
        static Target room[std::is_arithmetic_v<Target> ? 1024 : 1];
        return room;
    } else {
        return 1;
    }
}

/// Makes null those pointers whose bit is set in `nulls`, counting the pointers from the left.
template <class T>
T usableOrNull(unsigned& nulls)
{
    if constexpr (std::is_pointer_v<T>) {
        if (std::exchange(nulls, nulls >> 1) & 1)
            return nullptr;
    }
    return usable<T>();
}

struct Export {
    template <class... Parameters>
    Export(const char* exportName, int32_t (*function)(Parameters...), int statusBeforeInit,
           std::vector<unsigned> refusedNullSets, int statusForNull = KELTO_E_NULL_ARGUMENT)
        : name(exportName), beforeInit(statusBeforeInit), refusedNulls(std::move(refusedNullSets)),
          refusal(statusForNull), call([function]([[maybe_unused]] unsigned nulls) {
              return std::apply(function, std::tuple<Parameters...>{usableOrNull<Parameters>(nulls)...});
          })
    {}

    const char* name;
    int beforeInit;
    std::vector<unsigned> refusedNulls;
    int refusal;
    std::function<int(unsigned nulls)> call;
};

constexpr unsigned kFirst = 1;
constexpr unsigned kSecond = 2;
constexpr unsigned kBoth = kFirst | kSecond;
constexpr int kNotOpen = KELTO_E_DB_NOT_OPEN;
constexpr int kNoExtension = KELTO_E_NO_SUCH_EXTENSION;

#define NAMED(function) #function, function

/// All that return a status, but for the first and the last call of a program.
const std::vector<Export> kExports = {
    {NAMED(KeltoInstallExtension), KELTO_E_FILE_NOT_FOUND, {kFirst}},
    {NAMED(KeltoInstallExtensionForAll), kNotOpen, {kFirst}},
    {NAMED(KeltoRemoveExtension), kNotOpen, {}},
    {NAMED(KeltoRemoveExtensionForAll), kNotOpen, {kFirst}},
    {NAMED(KeltoEnableExtension), kNotOpen, {}},
    {NAMED(KeltoDisableExtension), KELTO_E_PRODUCT_NOT_FOUND, {}},
    {NAMED(KeltoMigrationExtensions), kNotOpen, {}},
    {NAMED(KeltoGetExtensionHandleByName), kNotOpen, {kFirst, kSecond}},
    {NAMED(KeltoGetExtensionStatus), kNoExtension, {kFirst}},
    {NAMED(KeltoGetExtensionName), kNoExtension, {kBoth}},
    {NAMED(KeltoGetExtensionVersion), kNoExtension, {kBoth}},
    {NAMED(KeltoGetExtensionSignatureCommonName), kNoExtension, {kBoth}},
    {NAMED(KeltoGetExtensionDisplayName), kNotOpen, {kBoth}},
    {NAMED(KeltoGetExtensionAuthor), kNotOpen, {kBoth}},
    {NAMED(KeltoGetExtensionLicense), kNotOpen, {kBoth}},
    {NAMED(KeltoGetExtensionDescText), kNotOpen, {kBoth}},
    {NAMED(KeltoGetExtensionDescFilePath), kNotOpen, {kBoth}},
    {NAMED(KeltoGetExtensionDescHref), kNotOpen, {kBoth}},
    {NAMED(KeltoGetExtensionUIAccess), kNotOpen, {kBoth}},
    {NAMED(KeltoGetExtensionDescLocalizedText), kNotOpen, {kBoth}},
    {NAMED(KeltoGetExtensionSignatureStatus), kNoExtension, {kFirst}},
    {NAMED(KeltoGetExtensionMetadata), kNoExtension, {kBoth}},
    {NAMED(KeltoGetExtensionMetadataStruct), kNotOpen, {kFirst}},
    {NAMED(KeltoGetInstalledFilesCount), KELTO_OK, {kFirst}},
    {NAMED(KeltoGetNextExtensionInstalledFile), kNotOpen, {kFirst, kSecond}},
    {NAMED(KeltoGetRequiredExtensionsCount), kNotOpen, {kFirst}},
    {NAMED(KeltoGetRequiredExtensionList), kNotOpen, {kFirst}},
    {NAMED(KeltoGetDependentExtensionsCount), kNotOpen, {kFirst}},
    {NAMED(KeltoGetDependentExtensionList), kNotOpen, {kFirst}},
    {NAMED(KeltoGetProductCountByExtHandle), kNotOpen, {kFirst}},
    {NAMED(KeltoGetProductInfoByExtHandle), kNotOpen, {kFirst}},
    {NAMED(KeltoIsEULAUpdated), KELTO_E_FILE_NOT_FOUND, {kFirst, kSecond}},
    {NAMED(KeltoGetCountOfExtensions), kNotOpen, {kFirst}},
    {NAMED(KeltoGetExtensions), kNotOpen, {kFirst}},
    {NAMED(KeltoGetExtensionCountOfProduct), kNotOpen, {kFirst, kSecond}},
    {NAMED(KeltoGetExtensionsListOfProduct), kNotOpen, {kFirst, kSecond}},
    {NAMED(KeltoGetExtensionCountOfProductByDisplayName), kNotOpen, {kFirst, kSecond}},
    {NAMED(KeltoGetExtensionsListOfProductByDisplayName), kNotOpen, {kFirst, kSecond}},
    {NAMED(KeltoGetCountOfProduct), kNotOpen, {kFirst}},
    {NAMED(KeltoGetProductsList), kNotOpen, {kFirst}},
    {NAMED(KeltoGetProductSpecifierList), kNotOpen, {kFirst}},
    {NAMED(KeltoGetALLProductInfo), kNotOpen, {kFirst}},
    {NAMED(KeltoGetProductNameByProductDisplayName), kNotOpen, {kFirst, kSecond}},
    {NAMED(KeltoGetProductDisplayNameByProductName), kNotOpen, {kFirst, kSecond}},
    {NAMED(KeltoGetProductIconPath), kNotOpen, {kFirst, kSecond}},
    {NAMED(KeltoGetCountOfUpdateExtByProduct), kNotOpen, {kFirst, kSecond}},
    {NAMED(KeltoGetUpdateInfoByProduct), kNotOpen, {kFirst, kSecond}},
    {NAMED(KeltoGetUpdateInfoByExtId), KELTO_E_FAILED, {kFirst}},
    {NAMED(KeltoUpdateExtension), KELTO_OK, {}},
    {NAMED(KeltoDownloadUpdateExtension), KELTO_OK, {kSecond}},
    {NAMED(KeltoSaveEntitlementInfo), kNotOpen, {kFirst}},
    {NAMED(KeltoGetEntitlementInfo), kNotOpen, {kFirst, kSecond}},
    {NAMED(KeltoGetBazloExtensionIds), kNotOpen, {kFirst}},
    {NAMED(KeltoGetExtensionHandleByBazloId), kNotOpen, {kFirst}},
    {NAMED(KeltoRemoveBazloExtension), kNotOpen, {}},
    {NAMED(KeltoGetConfigValueByKey), kNotOpen, {kFirst, kSecond}},
    {NAMED(KeltoUpdateConfigValueByKey), kNotOpen, {kFirst, kSecond}},
    {NAMED(KeltoSaveFailedExtensionIntoDB), KELTO_E_FAILED, {kFirst}, KELTO_E_FAILED},
    {NAMED(KeltoGetFailedExtensionFromDB), KELTO_E_FAILED, {kFirst, kSecond}, KELTO_E_FAILED},
    {NAMED(KeltoRemoveFailedExtensionFromDB), KELTO_E_FAILED, {kFirst}, KELTO_E_FAILED},
    {NAMED(KeltoGetCountFailedExtensionFromDB), KELTO_E_FAILED, {kFirst}, KELTO_E_FAILED},
    {NAMED(KeltoGetFailedExtensionListFromDB), KELTO_E_FAILED, {kFirst}, KELTO_E_FAILED},
};

using BeforeInit = UnstartedLibraryTest;
using NullArguments = LibraryTest;

TEST_F(BeforeInit, EveryExportAnswersAndTheLibraryStillStarts)
{
    for (const Export& function : kExports)
        EXPECT_EQ(function.call(0), function.beforeInit) << function.name;
    EXPECT_STREQ(KeltoGetMessage(KELTO_OK), "succeed");
    EXPECT_STREQ(KeltoGetMessage(KELTO_NO_UPDATE_INFO), "succeed");
    EXPECT_STREQ(KeltoGetMessage(KELTO_E_FAILED), "fail");
    EXPECT_EQ(KeltoGetReturnData("extensionHandle0"), nullptr);
    EXPECT_FALSE(KeltoIsProductRunning("Brontel 2020"));
    EXPECT_TRUE(KeltoStartCheckUpdate());
    KeltoWaitUpdateComplete();

    ASSERT_EQ(start(), KELTO_OK);
    EXPECT_EQ(productNames().size(), 5u);

    EXPECT_EQ(KeltoTerminate(), KELTO_OK);
    EXPECT_EQ(KeltoTerminate(), KELTO_OK);
    for (const Export& function : kExports)
        EXPECT_EQ(function.call(0), function.beforeInit) << function.name << " after KeltoTerminate";
}

TEST_F(BeforeInit, ARealPackageChangesNothing)
{
    const std::string package = writePackage(
        PackageBuilder().descriptor(descriptorXml("Tool", "1.0", fileXml("a.txt", "$userdatafolder"))).file("a.txt"));
    const Tree before = readTree(machine.path("Users"));
    bool updated = true;

    EXPECT_LT(KeltoInstallExtension(package.c_str(), nullptr, nullptr), 0);
    EXPECT_LT(KeltoIsEULAUpdated(package.c_str(), 1, &updated), 0);

    EXPECT_FALSE(updated);
    EXPECT_EQ(readTree(machine.path("Users")), before);
    EXPECT_FALSE(exists(machine.libraryData()));
}

TEST_F(NullArguments, AreRefusedAndLeaveTheReturnData)
{
    // With this record in the catalogue, only the NULL can make a failed-installation function fail.
    ASSERT_EQ(KeltoSaveFailedExtensionIntoDB(usable<const SFailedExtension*>()), KELTO_OK);
    const SFailedExtension ofTheAccount{usable<std::string>(), "1"};
    ASSERT_EQ(KeltoSaveFailedExtensionIntoDB(&ofTheAccount), KELTO_OK);
    CORVANE_KELTO::context().setReturnData("msgtoken", "earlier");

    for (const Export& function : kExports) {
        for (const unsigned nulls : function.refusedNulls)
            EXPECT_EQ(function.call(nulls), function.refusal) << function.name << ", pointers " << nulls;
    }
    EXPECT_EQ(KeltoInit(nullptr, nullptr, nullptr), KELTO_E_NULL_ARGUMENT);
    EXPECT_FALSE(KeltoIsProductRunning(nullptr));
    EXPECT_EQ(KeltoGetReturnData(nullptr), nullptr);
    char* noBuffers[8] = {};
    EXPECT_EQ(KeltoGetProductsList(8, noBuffers), KELTO_E_NULL_ARGUMENT);
    EXPECT_EQ(KeltoGetProductSpecifierList(8, noBuffers), KELTO_E_NULL_ARGUMENT);

    EXPECT_STREQ(KeltoGetReturnData("msgtoken"), "earlier");
    EXPECT_THAT(logText(), testing::HasSubstr("getReturnData: NULL pointer!"));
}

} // namespace
} // namespace kelto_test

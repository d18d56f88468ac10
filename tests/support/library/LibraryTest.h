// For tests through the C interface. Link to kelto_library_test_support.
#pragma once

#include "support/PackageBuilder.h"
#include "support/SampleMachine.h"

#include <kelto/kelto.h>

#include <functional>
#include <vector>

namespace kelto_test {

using Texts = std::vector<std::string>;

/// Plays the program with the user interface: notes what the library asks and reports, and answers as it is told.
struct Caller {
    Caller();
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    bool acceptsLicense = true;
    bool acceptsConflict = true;
    bool acceptsSignature = true;
    /// Without it, running hosts end the operation.
    std::function<int()> onRunningHosts;
    /// Runs inside every progress report. True cancels a download.
    std::function<bool(int phase, int percent)> onProgress;

    /// In order: "license <display name>", "signature <type> <common name>", "conflict <display name>" and
    /// "running <operation> <hosts>". An empty common name adds no blank.
    Texts questions;
    /// The six texts of the last licence question, in the order of its arguments.
    Texts license;
    std::string signerDistinguishedName;
    /// The percentages, by phase.
    std::map<int, std::vector<int>> progress;

    KeltoInitInfo initInfo;
    KeltoCallbacks callbacks;
    KeltoStateCallbacks stateCallbacks;
};

using TextGetter = int32_t (*)(int32_t handle, uint32_t size, char* buffer, uint32_t* length);

/// What a text getter gives, or "<status -406>" and the like.
std::string getText(TextGetter getter, int handle);
/// 0 when the current user has no such extension.
int handleOf(const std::string& name);
/// 1, 0, or -1 when there is no such extension.
int enabledState(int handle);
/// The display names, as KeltoGetProductsList orders them.
Texts productNames();
/// As KeltoGetNextExtensionInstalledFile orders them.
Texts installedFiles(int handle);

/// The sample machine, with a library that the test starts itself. It is terminated at the end.
class UnstartedLibraryTest : public testing::Test {
protected:
    ~UnstartedLibraryTest() override;

    /// KeltoInit.
    int start(const std::string& locale = "en_US");
    /// Terminates the library and starts it for that user, expecting success.
    void restartAs(const std::string& user, const std::string& locale = "en_US");

    /// Writes the package to a file of its own in the machine's folder "Packages", and returns its path.
    std::string writePackage(const PackageBuilder& package);
    /// These return the status. A successful install sets `lastHandle`.
    int install(const PackageBuilder& package);
    int remove(int handle) { return KeltoRemoveExtension(handle, &caller.stateCallbacks); }
    int enable(int handle) { return KeltoEnableExtension(handle, &caller.stateCallbacks); }
    int disable(int handle) { return KeltoDisableExtension(handle, &caller.stateCallbacks); }
    /// Expects the install to succeed, and returns the handle.
    int installed(const PackageBuilder& package);

    /// The log of the user who is logged on. It is at trace level.
    std::string logText() const;

    SampleMachine machine;
    Caller caller;
    int lastHandle = 0;

private:
    int m_packagesWritten = 0;
};

/// The same, started for "ann" with the locale "en_US".
class LibraryTest : public UnstartedLibraryTest {
protected:
    void SetUp() override { ASSERT_EQ(start(), KELTO_OK) << logText(); }
};

} // namespace kelto_test

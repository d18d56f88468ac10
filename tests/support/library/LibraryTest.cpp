#include "support/library/LibraryTest.h"

#include <array>

namespace kelto_test {
namespace {

constexpr char kLogFolder[] = "Corvane/Addonry ZQ/Log/";

Caller& callerOf(void* context)
{
    return *static_cast<Caller*>(context);
}

bool noteProgress(void* context, int32_t phase, int32_t percent)
{
    Caller& caller = callerOf(context);
    caller.progress[phase].push_back(percent);
    return caller.onProgress && caller.onProgress(phase, percent);
}

bool answerLicense(void* context, const char* eula, const char* eulaHref, const char* displayName, const char* descHref,
                   const char* descSource, const char* descText)
{
    Caller& caller = callerOf(context);
    caller.questions.push_back(std::string("license ") + displayName);
    caller.license = {eula, eulaHref, displayName, descHref, descSource, descText};
    return caller.acceptsLicense;
}

bool answerConflict(void* context, const char* displayName)
{
    Caller& caller = callerOf(context);
    caller.questions.push_back(std::string("conflict ") + displayName);
    return caller.acceptsConflict;
}

bool answerSignature(void* context, int32_t type, const char* commonName, const char* distinguishedName)
{
    Caller& caller = callerOf(context);
    caller.questions.push_back("signature " + std::to_string(type) + (*commonName ? " " : "") + commonName);
    caller.signerDistinguishedName = distinguishedName;
    return caller.acceptsSignature;
}

int32_t answerRunningHosts(void* context, int32_t operation, const char* hosts)
{
    Caller& caller = callerOf(context);
    caller.questions.push_back("running " + std::to_string(operation) + ' ' + hosts);
    return caller.onRunningHosts ? caller.onRunningHosts() : 1;
}

} // namespace

Caller::Caller()
    : initInfo{this, noteProgress}, callbacks{this, noteProgress,      answerLicense, answerConflict, answerSignature,
                                              {},   answerRunningHosts},
      stateCallbacks{this, noteProgress, answerRunningHosts}
{}

std::string getText(TextGetter getter, int handle)
{
    uint32_t length = 0;
    if (const int status = getter(handle, 0, nullptr, &length))
        return "<status " + std::to_string(status) + '>';
    std::string text(length, '?');
    EXPECT_EQ(getter(handle, length, text.data(), nullptr), KELTO_OK);
    EXPECT_EQ(text.back(), '\0');
    text.pop_back();
    return text;
}

int handleOf(const std::string& name)
{
    int handle = 0;
    KeltoGetExtensionHandleByName(name.c_str(), &handle);
    return handle;
}

int enabledState(int handle)
{
    int enabled = -1;
    KeltoGetExtensionStatus(handle, &enabled);
    return enabled;
}

Texts productNames()
{
    int count = 0;
    EXPECT_EQ(KeltoGetCountOfProduct(&count), KELTO_OK);
    std::vector<std::array<char, KELTO_NAME_SIZE>> buffers(count);
    std::vector<char*> names;
    for (auto& buffer : buffers)
        names.push_back(buffer.data());
    EXPECT_EQ(KeltoGetProductsList(count, names.data()), KELTO_OK);
    return {names.begin(), names.end()};
}

Texts installedFiles(int handle)
{
    Texts paths;
    int fileId = -1;
    do {
        char path[KELTO_PATH_SIZE];
        if (const int status = KeltoGetNextExtensionInstalledFile(handle, fileId, sizeof path, path, &fileId))
            return {"<status " + std::to_string(status) + '>'};
        if (*path)
            paths.emplace_back(path);
    } while (fileId != -1);
    return paths;
}

UnstartedLibraryTest::~UnstartedLibraryTest()
{
    KeltoTerminate();
}

int UnstartedLibraryTest::start(const std::string& locale)
{
    writeFile(machine.userData(kLogFolder + std::string("KeltoCoreLibLog.YES")), "");
    return KeltoInit(locale.c_str(), nullptr, &caller.initInfo);
}

void UnstartedLibraryTest::restartAs(const std::string& user, const std::string& locale)
{
    KeltoTerminate();
    machine.logOn(user);
    EXPECT_EQ(start(locale), KELTO_OK) << logText();
}

std::string UnstartedLibraryTest::writePackage(const PackageBuilder& package)
{
    return package.write(machine.path("Packages/package" + std::to_string(++m_packagesWritten) + ".qbk"));
}

int UnstartedLibraryTest::install(const PackageBuilder& package)
{
    return KeltoInstallExtension(writePackage(package).c_str(), &caller.callbacks, &lastHandle);
}

int UnstartedLibraryTest::installed(const PackageBuilder& package)
{
    const int status = install(package);
    EXPECT_EQ(status, KELTO_OK) << logText();
    return status == KELTO_OK ? lastHandle : 0;
}

std::string UnstartedLibraryTest::logText() const
{
    return readFile(machine.userData(kLogFolder + std::string("KeltoCoreLibrary.log")));
}

} // namespace kelto_test

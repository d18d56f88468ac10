#pragma once

#include "Records/ReturnKeys.h"
#include "Records/Status.h"
#include "Util/Log.h"
#include "Util/TokenManager.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace CORVANE_KELTO {

/// The library's folder below the machine's and below the user's application data.
constexpr char kLibraryFolder[] = "Corvane\\Addonry ZQ";

struct SContextValues {
    CKeltoTokenManager tokens;
    std::string locale = "en_US";
    /// The current user's identifier in the catalogue.
    int userId = -1;
    /// This initialisation created the catalogue.
    bool isNewDB = false;
    std::string perMachineKLStorePath;
    std::string perUserKLStorePath;
    std::string ondriConfigPath;
    /// The universal name of the home folder, when it lies on a network drive.
    std::optional<std::string> homeFolderUNC;
    /// Hears of each temporary file or folder before it is made, so that a journal names it and a start takes away
    /// what a killed process left. Any thread may call it.
    std::function<void(const std::string&)> noteTemporary;
    /// Called as each exported call ends, when what it kept for a while is gone: ends the journal of them.
    std::function<void()> endTemporaries;
};

/// What every layer needs to know of the running library. The manager fills it and resets it when it ends. The values
/// are written under the process lock; the return data has a lock of its own.
class CKeltoContext : public SContextValues {
public:
    void reset();

    void setReturnData(const std::string& name, const std::string& value);
    /// Null when the name is not set. Valid until the name is set again or the return data is cleared.
    const char* getReturnData(const std::string& name) const;
    void clearReturnData();

    /// Leaves the cause of a refusal under kKeyCause. The first cause of an operation stays: the steps that see the
    /// failure afterwards only pass it on, and know less of it.
    void tellCause(const std::string& text);
    /// Adds a warning under kKeyWarning, once for each text.
    void tellWarning(const std::string& text);
    /// Forgets the cause and the warnings, before an operation is tried again.
    void forgetCauseAndWarnings();

    /// Gives the home folder and, when it returns true, its universal form.
    bool getHomeFolderUNC(std::string& home, std::string& universalName) const;

    /// Where the marker files lie.
    int getUserConfigurationFolder(std::string& folder) const;
    bool canAccessInternet() const;
    bool canCheckUpdate() const;

    /// Where updates are downloaded to, without a separator at the end.
    static std::string getUpdateTempFolder();

    /// The folder of HTML extensions of a host release, for all users or for the current one. Empty when unknown.
    std::string getPublicDovraPath(int suite) const;
    std::string getUserDovraPath(int suite) const;

private:
    bool lacksMarker(const char* name) const;

    mutable std::mutex m_returnDataMutex;
    std::map<std::string, std::string> m_returnData;
};

CKeltoContext& context();

/// Leaves `path` as the subject of a failure and returns `status`.
int failWithPath(int status, const std::string& path);

/// While it lives, this thread leaves no return data. For work whose details are not the caller's: a background
/// thread's, or the cleaning up after a failure that has been described already.
class CMutedReturnData {
public:
    CMutedReturnData();
    ~CMutedReturnData();
    CMutedReturnData(const CMutedReturnData&) = delete;
    CMutedReturnData& operator=(const CMutedReturnData&) = delete;
};

} // namespace CORVANE_KELTO

/// Logs the line as an error and leaves it for the caller as the cause of a refusal.
#define KELTO_CAUSE(format, ...)                                                                                       \
    do {                                                                                                               \
        KELTO_ERROR(format __VA_OPT__(, ) __VA_ARGS__);                                                                \
        ::CORVANE_KELTO::context().tellCause(::CORVANE_KELTO::formatText(format, {__VA_ARGS__}));                      \
    } while (false)

/// Logs the line as a warning and leaves it for the caller among the warnings of the operation.
#define KELTO_ADVISE(format, ...)                                                                                      \
    do {                                                                                                               \
        KELTO_WARNING(format __VA_OPT__(, ) __VA_ARGS__);                                                              \
        ::CORVANE_KELTO::context().tellWarning(::CORVANE_KELTO::formatText(format, {__VA_ARGS__}));                    \
    } while (false)

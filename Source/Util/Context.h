#pragma once

#include "Records/ReturnKeys.h"
#include "Records/Status.h"
#include "Util/TokenManager.h"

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

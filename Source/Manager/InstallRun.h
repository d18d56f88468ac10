#pragma once

#include "Extension/ExtensionBase.h"
#include "Manager/ExtensionManager.h"
#include "Util/TempPath.h"

namespace CORVANE_KELTO {

/// What an install is told besides its package. An install for all users keeps one from user to user, so that the
/// package is unpacked and verified once.
struct CExtensionManager::SInstallRun {
    /// EOperationFlag bits.
    unsigned flags = 0;
    SUserHomeInfo user;
    CTempPath folder;
    SSignature signature;
    /// Set when the package has to be an update of this extension.
    std::optional<int> expectedExtId;
};

} // namespace CORVANE_KELTO

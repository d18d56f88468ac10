#pragma once

#include "foundation/data/IQZMap.h"
#include "foundation/data/IQZString.h"
#include "foundation/data/List.h"

namespace qzfoundation::system {

/// The running process. Any thread may ask; what it is given lives until its current pool is closed.
class IQZEnvironment : public IQZType {
public:
    using String = data::IQZString;

    virtual int32_t GetProcessId() = 0;
    // These reopen a stream of the C library, with a mode as fopen() takes it.
    virtual void RedirectStdin(const String* path, const String* mode) = 0;
    virtual void RedirectStdout(const String* path, const String* mode) = 0;
    virtual void RedirectStderr(const String* path, const String* mode) = 0;
    virtual data::IQZList* GetArguments() = 0;
    virtual String* GetExecutablePath() = 0;
    /// `otherwise` when the variable is not set.
    virtual String* GetVariable(const String* name, String* otherwise) = 0;
    /// A null value removes the variable.
    virtual void SetVariable(const String* name, const String* value) = 0;
    virtual data::IQZMap* GetVariables() = 0;
    virtual String* GetCurrentDirectory() = 0;
    virtual void SetCurrentDirectory(const String* path) = 0;
    /// With a backslash at the end.
    virtual String* GetTempDirectory() = 0;
    virtual String* GetNullDevice() = 0;
    virtual String* GetUserName() = 0;
    /// The null device when the environment names none.
    virtual String* GetHomeDirectory() = 0;
    // These take a path below the folder, or null for the folder itself.
    virtual String* GetAppDataDirectory(const String* below) = 0;
    virtual String* GetTempDirectory(const String* below) = 0;
};

IQZEnvironment* GetEnvironment();

} // namespace qzfoundation::system

// Other programs and libraries.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace platform {

/// The file that this code was loaded from: the library, or a program that it is linked into. Empty when unknown.
std::string ownModulePath();

/// The path of a file that is shipped beside the library. `name` is its name on Windows, "Tool.exe" or "Part.dll".
/// Empty when the library's own path is unknown.
std::string besideOwnModule(const std::string& name);

struct ProgramResult {
    std::string output;
    int exitCode = -1;
    /// The program was ended because its time ran out.
    bool timedOut = false;
};

/// Runs a program, without a window and without input, and collects its standard output. The program has ended when
/// this returns. Throws Poco::SystemException when it cannot be started.
ProgramResult runProgram(const std::string& path, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeLimit);

/// True when a live process was started from that executable.
bool isProgramRunning(const std::string& path);

/// Shows an address in the user's browser, without waiting. The caller has checked that it is a web address.
void openAddress(const std::string& address);

/// A library, loaded for as long as the object lives. Failures are Poco::LibraryLoadException.
class SharedLibrary {
public:
    explicit SharedLibrary(const std::string& path);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    template <class Function>
    Function* function(const char* name) const
    {
        return reinterpret_cast<Function*>(find(name));
    }

private:
    using AnyFunction = void();
    AnyFunction* find(const char* name) const;

    void* m_handle;
};

} // namespace platform

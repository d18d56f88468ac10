/*
 * Answers questions about the running process by way of the platform layer, turning its UTF-8 text
 * into autoreleased strings and its error numbers into exceptions. One shared WinEnvironment
 * serves the whole process. Its monitor is held while the variables, the current folder or the
 * argument list are touched, but not for the process id, the executable's path or the
 * redirections. Some getters build on others: the temporary and roaming folders go through Below
 * when a path is added, and the home folder is a variable with the null device as its fallback.
 */
#include "foundation/system/Environment.h"

#include "foundation/data/Map.h"
#include "foundation/data/UTF16String.h"
#include "foundation/impl/QZLiteral.h"
#include "foundation/system/Shell.h"
#include "foundation/system/SysError.h"
#include "foundation/thread/Monitor.h"
#include "platform/Process.h"

namespace qzfoundation::system {
namespace {

using data::FromUTF8;
using data::IQZString;
using data::ToUTF8;
using platform::ErrorNumber;
using platform::StandardStream;

// Runs a platform query that fills a string, and throws with `function` as the call's name when it
// fails. It takes no lock itself, so GetCurrentDirectory enters the monitor around it.
IQZString* Ask(ErrorNumber (*question)(std::string&), const char* function)
{
    std::string answer;
    CheckCall(question(answer), function);
    return FromUTF8(answer).autoRelease();
}

// The result is an error number of the C library, hence the Posix exception. `failure` has two %@,
// filled by the path and then the mode.
void Redirect(StandardStream stream, const IQZString* path, const IQZString* mode, const char* failure)
{
    if (const int error = platform::reopenStandardStream(stream, ToUTF8(path), ToUTF8(mode)))
        ThrowPosixError(error, failure, {path, mode});
}

Ref<data::IQZList> ReadArguments()
{
    std::vector<std::string> words;
    CheckCall(platform::commandLine(words), "CommandLineToArgvW");
    const Ref<data::MutableList> arguments = data::MutableList::New();
    for (const std::string& word : words)
        arguments->AddObject(FromUTF8(word).get());
    return util::CloneOf(arguments.get());
}

} // namespace

/// Its monitor keeps the changes of the variables and of the current folder apart from the readings.
class WinEnvironment final : public IQZEnvironment {
public:
    int32_t GetProcessId() override { return static_cast<int32_t>(platform::processId()); }

    void RedirectStdin(const String* path, const String* mode) override
    {
        Redirect(StandardStream::Input, path, mode, "_wfreopen('%@', '%@', stdin) failed");
    }

    void RedirectStdout(const String* path, const String* mode) override
    {
        Redirect(StandardStream::Output, path, mode, "_wfreopen('%@', '%@', stdout) failed");
    }

    void RedirectStderr(const String* path, const String* mode) override
    {
        Redirect(StandardStream::Error, path, mode, "_wfreopen('%@', '%@', stderr) failed");
    }

    data::IQZList* GetArguments() override
    {
        // The list is read once, by the first caller. If reading throws, the static stays unset
        // and the next call tries again.
        const thread::QZSynchronized monitor(this);
        // Not a member, since this object is never destroyed and the list goes when the library is unloaded.
        static const Ref<data::IQZList> arguments = ReadArguments();
        return arguments.get();
    }

    String* GetExecutablePath() override { return Ask(platform::executablePath, "GetModuleFileName"); }

    // A variable that is not set gives `otherwise` just as it was passed, and one that is set to
    // nothing gives the empty literal, so a caller can tell the two apart. Other errors throw.
    String* GetVariable(const String* name, String* otherwise) override
    {
        const thread::QZSynchronized monitor(this);
        std::string value;
        const ErrorNumber error = platform::readVariable(ToUTF8(name), value);
        // Tested before the general check, because this error is an answer and not a failure.
        if (error == platform::kErrorVariableNotSet)
            return otherwise;
        if (error)
            ThrowWin32Error(error, "GetEnvironmentVariable('%@') failed", {name});
        return value.empty() ? impl::GetEmptyLiteral() : FromUTF8(value).autoRelease();
    }

    void SetVariable(const String* name, const String* value) override
    {
        const thread::QZSynchronized monitor(this);
        // nullopt stands for removal, while an empty value is passed on as an empty text.
        const auto text = value ? std::optional(ToUTF8(value)) : std::nullopt;
        if (const ErrorNumber error = platform::writeVariable(ToUTF8(name), text))
            ThrowWin32Error(error, "SetEnvironmentVariable('%S', '%S') failed",
                            {name->WString(), value ? value->WString() : nullptr});
    }

    data::IQZMap* GetVariables() override
    {
        const thread::QZSynchronized monitor(this);
        std::vector<std::string> entries;
        CheckCall(platform::environmentEntries(entries), "GetEnvironmentStrings");
        data::IQZMutableMap* variables = data::MutableMap::Create();
        // Splits at the first sign: `A=b=c` gives the name `A` and the value `b=c`. An entry
        // without a sign is passed over, as is one like `=C:=C:\dir`, where the sign is at 0.
        for (const std::string_view entry : entries) {
            // Windows keeps the current folder of each drive under a name that begins with the sign.
            if (const size_t sign = entry.find('='); sign != 0 && sign != std::string_view::npos)
                variables->AddIfAbsent(FromUTF8(entry.substr(0, sign)).get(), FromUTF8(entry.substr(sign + 1)).get());
        }
        return variables;
    }

    String* GetCurrentDirectory() override
    {
        // The current folder belongs to the whole process, so reading it shares the monitor with
        // SetCurrentDirectory. A change that does not go through this object is not held off.
        const thread::QZSynchronized monitor(this);
        return Ask(platform::currentFolder, "GetCurrentDirectory");
    }

    void SetCurrentDirectory(const String* path) override
    {
        const thread::QZSynchronized monitor(this);
        if (const ErrorNumber error = platform::changeCurrentFolder(ToUTF8(path)))
            ThrowWin32Error(error, "SetCurrentDirectory('%S') failed", {path->WString()});
    }

    String* GetTempDirectory() override { return Ask(platform::temporaryPath, "GetTempPath"); }
    String* GetNullDevice() override { return impl::GetLiteral("NUL"); }
    String* GetUserName() override { return Ask(platform::accountName, "GetUserName"); }
    // The monitor is entered inside GetVariable. A variable that is set but empty gives an empty
    // string, not the null device.
    String* GetHomeDirectory() override { return GetVariable(impl::GetLiteral("USERPROFILE"), GetNullDevice()); }
    String* GetAppDataDirectory(const String* below) override { return Below(GetRoamingFolder(), below); }
    String* GetTempDirectory(const String* below) override { return Below(GetTempDirectory(), below); }

private:
    // Null gives the folder string itself, untouched; a joined path comes back with backslashes
    // only.
    static String* Below(String* folder, const String* below) { return below ? PathCombine(folder, below) : folder; }
};

IQZEnvironment* GetEnvironment()
{
    return Singleton<WinEnvironment>();
}

} // namespace qzfoundation::system

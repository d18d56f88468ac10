#include "support/TestMachine.h"

#include "Util/Context.h"
#include "Util/ElevatedFileOperationClient.h"
#include "Util/LaterRemovals.h"
#include "Util/Log.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/Program.h"

#include <Poco/Environment.h>
#include <Poco/String.h>
#include <Poco/UUIDGenerator.h>

#include <cstdlib>
#include <sstream>

namespace kelto_test {
namespace {

using namespace CORVANE_KELTO;

std::string below(const std::string& folder, const std::string& relative)
{
    return relative.empty() ? folder : platform::joinPath(folder, relative);
}

void addTree(const std::string& folder, const std::string& prefix, Tree& tree)
{
    const auto entries = platform::fileSystem().list(folder);
    if (entries.empty() && !prefix.empty())
        tree[prefix];
    for (const platform::FolderEntry& entry : entries) {
        const std::string path = platform::joinPath(folder, entry.name);
        if (entry.isRealFolder())
            addTree(path, prefix + entry.name + '/', tree);
        else
            tree[prefix + entry.name] = readFile(path);
    }
}

} // namespace

TestMachine::TestMachine()
{
    // Inside the build folder, beside the folder of the test programs.
    const std::string build = platform::parentPath(platform::parentPath(platform::ownModulePath()));
    m_sandbox = build + "\\sandbox\\" + Poco::UUIDGenerator().createRandom().toString().substr(0, 8);
    platform::createFolders(m_sandbox);

    setEnvironment("KELTO_ROOT", platform::nativePath(m_sandbox));
    setEnvironment("KELTO_CONFIG_HOST", "");
    setEnvironment("KELTO_ELEVATE", "");
    setEnvironment("KELTO_TEST_WITHOUT_OVERRIDE", "");

    std::string programData;
    platform::knownFolder(platform::KnownFolder::ProgramData, programData);
    m_root = platform::parentPath(programData);
    logOn("ann");
}

TestMachine::~TestMachine()
{
    // What an operation still clears up lies inside the sandbox.
    CLaterRemovals::waitForAll();
    EXPECT_NO_THROW(platform::removeTree(m_sandbox));
}

std::string TestMachine::path(const std::string& relative) const
{
    return below(m_root, relative);
}

std::string TestMachine::home(const std::string& relative) const
{
    return below(path("Users/" + m_user), relative);
}

std::string TestMachine::userData(const std::string& relative) const
{
    return below(home("AppData/Roaming"), relative);
}

std::string TestMachine::libraryData(const std::string& relative) const
{
    return below(path("ProgramData/Corvane/Addonry ZQ"), relative);
}

void TestMachine::logOn(const std::string& user)
{
    m_user = user;
    setEnvironment("KELTO_USER", user);
    platform::createFolders(home());
}

void writeFile(const std::string& path, const std::string& content)
{
    platform::createFolders(platform::parentPath(path));
    if (exists(path))
        platform::fileSystem().removeFile(path);
    platform::writeNewFile(path, content);
}

std::string readFile(const std::string& path)
{
    const bool isFile = platform::fileSystem().status(path).kind == platform::EntryKind::File;
    return isFile ? platform::readFile(path) : "<missing>";
}

/// What an operation that has ended left in the temporary folder may still be on its way out.
bool exists(const std::string& path)
{
    CLaterRemovals::waitForAll();
    return platform::fileSystem().status(path).exists();
}

Tree readTree(const std::string& folder)
{
    CLaterRemovals::waitForAll();
    Tree tree;
    if (exists(folder))
        addTree(folder, "", tree);
    return tree;
}

void setEnvironment(const std::string& name, const std::string& value)
{
    // The library's own threads read the environment, as what an operation leaves to clear up is deleted, and a
    // change of it under a reader can leave that reader with freed memory.
    CLaterRemovals::waitForAll();
#ifdef _WIN32
    Poco::Environment::set(name, value);
#else
    // Here Poco frees a variable's old text while the environment still points to it.
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

std::string returnData(const std::string& name)
{
    const char* value = context().getReturnData(name);
    return value ? value : "<unset>";
}

ContextTest::ContextTest()
{
    context().tokens.init();
    context().perMachineKLStorePath = machine.libraryData("KL Store");
    context().perUserKLStorePath = machine.userData("Corvane/Addonry ZQ/KL Store");
    platform::createFolders(machine.libraryData("Temp"));
    platform::createFolders(machine.path("Log"));
    setupLogger(machine.path("Log"));
    setLogLevel(kLogTrace);
}

ContextTest::~ContextTest()
{
    // An operation's clearing up logs, and ends journals, after its call.
    CLaterRemovals::waitForAll();
    CElevatedFileOperationClient::destroyInstance();
    destroyLogger();
    context().reset();
}

std::string ContextTest::logText() const
{
    // On Windows the log ends its lines as Windows' text files do.
    std::string text = readFile(machine.path("Log/KeltoCoreLibrary.log"));
    Poco::replaceInPlace(text, "\r\n", "\n");
    return text;
}

std::string ContextTest::loggedAt(const std::string& priority) const
{
    std::istringstream log(logText());
    std::string texts;
    for (std::string line; std::getline(log, line);) {
        if (const size_t start = line.find(") -"); line.starts_with('[' + priority + ']') && start != std::string::npos)
            texts.append(line, start + 3).append(1, '\n');
    }
    return texts;
}

} // namespace kelto_test

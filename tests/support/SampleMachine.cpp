#include "support/SampleMachine.h"

#include "Util/Utility.h"
#include "platform/Files.h"
#include "platform/Path.h"

#include <Poco/File.h>
#include <Poco/StringTokenizer.h>

namespace kelto_test {
namespace {

std::string samplePath(const std::string& relative)
{
    return platform::joinPath(platform::absolutePath(KELTO_SAMPLE_MACHINE), relative);
}

std::string below(const std::string& folder, const std::string& relative)
{
    return relative.empty() ? folder : platform::joinPath(folder, relative);
}

void copyFiles(const std::string& source, const std::string& destination)
{
    for (const auto& [relative, content] : readTree(source))
        writeFile(platform::joinPath(destination, relative), content);
}

} // namespace

SampleHosts::SampleHosts(const TestMachine& machine) : m_machine(machine)
{
    copyFiles(samplePath(""), machine.path());
    std::string database = readFile(installerDatabase());
    CORVANE_KELTO::CUtility::replaceAll(database, "\tC:\\", '\t' + platform::joinPath(machine.path(), ""));
    writeFile(installerDatabase(), database);
}

void SampleHosts::addHost(const SampleHost& host) const
{
    const std::string program = m_machine.path(host.program);
    writeFile(program, "");
    writeFile(program + ".version", host.version);
    if (host.productName.starts_with("Brontel"))
        copyFiles(samplePath(platform::parentPath(kBrontel.program) + "/configuration"),
                  hostPath(host, "configuration"));
    replaceEntry(host.specifier, host.specifier + '\t' + program + '\t' + host.locales + '\n');
}

void SampleHosts::removeHost(const SampleHost& host) const
{
    replaceEntry(host.specifier, "");
}

void SampleHosts::replaceEntry(const std::string& specifier, const std::string& line) const
{
    const std::string path = installerDatabase();
    const int64_t modified = platform::fileSystem().status(path).modified;
    std::string database;
    for (const std::string& old :
         Poco::StringTokenizer(readFile(path), "\n", Poco::StringTokenizer::TOK_IGNORE_EMPTY)) {
        if (!old.starts_with(specifier + '\t'))
            database += old + '\n';
    }
    writeFile(path, database + line);
    Poco::File(platform::nativePath(path)).setLastModified(Poco::Timestamp::fromEpochTime(modified + 2));
}

std::unique_ptr<ChildProcess> SampleHosts::run(const SampleHost& host) const
{
    const std::string program = m_machine.path(host.program);
    platform::replaceWithCopy(testChildPath(), program);
    Poco::File(platform::nativePath(program)).setExecutable();
    return std::make_unique<ChildProcess>("wait", program);
}

std::string SampleHosts::installerDatabase() const
{
    return m_machine.path("Program Files (x86)/Common Files/Corvane/Corvane RQX/rqx.db");
}

std::string SampleHosts::hostPath(const SampleHost& host, const std::string& relative) const
{
    return below(platform::parentPath(m_machine.path(host.program)), relative);
}

std::string SampleHosts::hostConfig(const SampleHost& host, const std::string& locale,
                                    const std::string& relative) const
{
    const std::string data = host.productName == "Strobix" ? "AppData/Local" : "AppData/Roaming";
    return below(m_machine.home(data + "/Corvane/" + host.displayName + '/' + locale + "/Configuration"), relative);
}

} // namespace kelto_test

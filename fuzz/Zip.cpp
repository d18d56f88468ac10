// The input is a package file, or the names of its entries, one a line: an archive holds each name twice, and a
// mutation seldom changes both alike.
#include "Package/Unpackager.h"
#include "Records/Status.h"
#include "fuzz/Harness.h"
#include "platform/Path.h"
#include "support/FaultyFileSystem.h"
#include "support/ZipWriter.h"

#include <Poco/Exception.h>

#include <sstream>

using namespace CORVANE_KELTO;
using namespace kelto_test;

namespace {

std::string archiveOfNames(const std::string& names)
{
    std::vector<ZipItem> items;
    std::istringstream lines(names);
    for (std::string name; std::getline(lines, name);)
        items.push_back({name, "content"});
    return makeZip(items, {.isDeflated = false});
}

/// Sees every change of the file system, on any drive, and not only what is left over at the end.
class ChangesInside {
public:
    explicit ChangesInside(const std::string& folder) : m_folder(platform::foldCase(folder) + '\\') {}

    void check(const std::string& call, const std::string& path) const
    {
        // A sync writes nothing new: it puts on the disk what was written already.
        if (call == "status" || call == "list" || call == "openFile" || call == "read" || call == "syncFile" ||
            call == "syncFolder")
            return;
        std::string normal;
        try {
            normal = platform::foldCase(platform::normalizePath(path));
        } catch (const Poco::PathSyntaxException&) {
            // The call itself refuses such a path.
            return;
        }
        // The folders on the way to it are made where they are missing.
        if (call == "createFolder" && m_folder.starts_with(normal + '\\'))
            return;
        holds(normal.starts_with(m_folder), "nothing is written outside the temporary folder");
    }

private:
    std::string m_folder;
};

} // namespace

void fuzzOne(const std::string& input)
{
    static const FuzzFixture<> fixture;
    const std::string package = fixture.machine.path("input.qbk");
    writeFile(package, input.starts_with("PK") ? input : archiveOfNames(input));

    const auto listen = [](void*, int32_t, int32_t percent) {
        holds(percent >= 10 && percent <= 40, "progress stays within its range");
        return false;
    };
    // A package is unpacked into a private folder among the user's own data.
    const std::string work = fixture.machine.userData("Corvane/Addonry ZQ/Private");
    const ChangesInside inside(platform::normalizePath(work));
    const FaultyFileSystem watch([&](const std::string& call, const std::string& path) { inside.check(call, path); });
    CTempPath folder;
    const int status = CExtensionUnpackager::decompressQbkFile(package, listen, 10, 30, nullptr, 0, folder);
    holds(status == (folder.path().empty() ? kUnpackFailed : kOk), "there is a folder after success and only then");

    folder = CTempPath();
    holds(readTree(fixture.machine.libraryData()) == Tree{{"Temp/", ""}}, "nothing is written outside the folder");
    holds(!platform::fileSystem().status(work).exists() || readTree(work).empty(), "the unpacked package goes");
}

// The input is read as a descriptor, and as one of a descriptor's resource files.
#include "Package/LbdParser.h"
#include "Package/Resources.h"
#include "Records/Status.h"
#include "fuzz/Harness.h"
#include "platform/Path.h"

#include <Poco/Exception.h>

using namespace CORVANE_KELTO;
using namespace kelto_test;

namespace {

void expectInside(const std::string& relative)
{
    const std::string folder = "C:\\package\\folder";
    try {
        const std::string path = platform::normalizePath(platform::joinPath(folder, relative));
        // The backslash matters: without it, C:\package\folder2 would pass as inside. The folder
        // itself is allowed, as an empty source may lead there.
        holds(path == folder || path.starts_with(folder + '\\'), "a source stays inside its folder");
    } catch (const Poco::PathSyntaxException&) {
        // Such a path leads nowhere at all.
    }
}

} // namespace

void fuzzOne(const std::string& input)
{
    // Kept across inputs; each one overwrites the same file.
    static const FuzzFixture<> fixture;
    const std::string path = fixture.machine.path("input/en_US.xml");
    writeFile(path, input);

    // The promises bind just the descriptors that the parser accepts.
    if (SLbdInfo info; parseLbdFile(path, info) == kOk) {
        holds(!info.ExtName.empty() && !info.ExtVersion.empty(), "an extension has a name and a version");
        expectInside(info.DescSource);
        for (const SExtFileGroup& group : info.FileGroups) {
            for (const SExtFileInfo& file : group.Files) {
                holds(file.FileType != kFileTypeNotSet, "a file has a type");
                expectInside(file.FileSrc);
                // The extension is text from the input as well, so it is tried behind a file name,
                // where separators in it could lead elsewhere.
                expectInside("name." + file.WinExt);
            }
        }
    }

    const SLbdInfo ids{.DescSourceResId = "source", .NameResId = "name"};
    // The language is the name of the file written above. Should a successful parse leave no entry
    // for it, at() throws and ends the run.
    if (L10nInfos texts; parseResourceFolder(platform::parentPath(path), ids, texts) == kOk)
        expectInside(texts.at("en_US").DescSourceResStr);
}

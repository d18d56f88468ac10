// The input is a package file.
#include "Package/Unpackager.h"
#include "Records/Status.h"
#include "fuzz/Harness.h"

using namespace CORVANE_KELTO;
using namespace kelto_test;

void fuzzOne(const std::string& input)
{
    static const FuzzFixture<> fixture;
    const std::string package = fixture.machine.path("input.qbk");
    writeFile(package, input);

    const auto listen = [](void*, int32_t, int32_t percent) {
        holds(percent >= 10 && percent <= 40, "progress stays within its range");
        return false;
    };
    CTempPath folder;
    const int status = CExtensionUnpackager::decompressQbkFile(package, listen, 10, 30, nullptr, 0, folder);
    holds(status == (folder.path().empty() ? kUnpackFailed : kOk), "there is a folder after success and only then");

    folder = CTempPath();
    holds(readTree(fixture.machine.libraryData()) == Tree{{"Temp/", ""}}, "nothing is written outside the folder");
}

// The input is the manifest of an HTML extension.
#include "Package/Manifest.h"
#include "Package/LbdParser.h"
#include "Records/Status.h"
#include "fuzz/Harness.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "support/products/ProductTest.h"

using namespace CORVANE_KELTO;
using namespace kelto_test;

namespace {

// Converts a fuzzed manifest to a descriptor and reads the bundle's id and version back from both,
// which have to agree. The fixture holds the products and is built once, while each input
// overwrites the same manifest file. A descriptor is deleted after its checks, so the folder holds
// one entry again.
struct Fixture : FuzzFixture<ProductTest> {
    const std::vector<CProduct*> products = {&product(kBrontel), &product(kBrontel64), &product(kStrobix)};
};

} // namespace

void fuzzOne(const std::string& input)
{
    static const Fixture fixture;
    const std::string folder = fixture.machine.path("package");
    const std::string manifest = folder + "\\HVLX\\manifest.xml";
    writeFile(manifest, input);

    std::string name;
    if (convertManifestToLbd(manifest, folder, fixture.products, name) == kOk) {
        std::string id;
        std::string version;
        holds(getBundleIdAndVersion(manifest, id, version) == kOk && name == id + ".lbd", "both readers agree");

        const std::string descriptor = platform::joinPath(folder, name);
        SLbdInfo info;
        const int status = parseLbdFile(descriptor, info);
        // A missing version is the one excuse for a descriptor that does not parse. The checks
        // below apply even then, so info has to be filled in despite the failure.
        holds(status == kOk || version.empty(), "the descriptor can be read");
        holds(info.ExtName == id && info.ExtVersion == version, "the descriptor names the bundle");
        holds(info.FileGroups.size() == 1 && info.FileGroups[0].Files.size() == 1 && info.ConfigChanges.empty(),
              "the manifest adds nothing to the descriptor's structure");
        platform::fileSystem().removeFile(descriptor);
    }
    // The one entry is the HVLX folder. This also covers a refused manifest, which must not leave
    // a partial descriptor behind.
    holds(platform::fileSystem().list(folder).size() == 1, "no other file is written");
}

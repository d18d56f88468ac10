// The input is what the configuration changes of a version of an extension kept of the hosts' own entries, a line
// "====", and the text of whichever host file the changes edit. The changes are those that the kept file names, as an
// operation that completes a stopped one, or takes out another version's changes, reads them.
#include "Extension/KeptHostEntries.h"
#include "HostConfig/CfgChangeList.h"
#include "HostConfig/PlainHost.h"
#include "fuzz/Harness.h"
#include "platform/Files.h"
#include "platform/Path.h"

using namespace CORVANE_KELTO;
using namespace kelto_test;

namespace {

// Loads a fuzzed file of kept host entries, applies the changes it names to two hosts built on the
// same folders, and then reverts them. The fixture is itself the IFileChanges that the load and
// the edits are given, so whatever they make, copy, write or delete through it has its path
// checked first. A single fixture serves all inputs, so run() has to leave the user's
// configuration empty for the next one.
constexpr char kExtension[] = "ext";
constexpr char kVersion[] = "1.0";

/// Watches what the editors write. A user's file starts as `hostText`, whatever it is copied from.
class Fixture final : public FuzzFixture<>, private IFileChanges {
public:
    Fixture()
    {
        // The hosts' own files can stay empty, because their text is not what the editors get:
        // copyFile() gives the user's copy m_hostText instead.
        for (const char* file : {"DocumentTypes/VTDocumentTypes.xml", "Toolbars/toolbars.xml", "Menus/menus.xml",
                                 "objects/insertbar.xml", "DataSources/P/DataSources.xml",
                                 "ServerBehaviors/P/ServerBehaviors.xml", "ServerFormats/P/ServerFormats.xml",
                                 "ServerFormats/P/Formats.xml", "Extensions.txt", "FTPExtensionMap.txt"})
            writeFile(machine.path("Host/configuration/") + file, "");
        writeFile(machine.path("Host/Common/First Run/Tools/toolConfig.xml"), "");
        platform::createFolders(m_configuration);
        platform::createFolders(platform::parentPath(m_packageCopy));
    }

    void run(const std::string& keptText, const std::string& hostText)
    {
        m_hostText = hostText;
        writeFile(m_keptFile, keptText);
        const bool isTooLarge = growPastBound(keptText, m_keptFile, CKeptHostEntries::kLargest);
        CKeptHostEntries kept(m_packageCopy, kExtension, kVersion, *this);
        CCfgChangeList changes;
        const int status = kept.load();
        holds(m_wall.takeBytesRead(m_keptFile) <= CKeptHostEntries::kLargest,
              "no more than the bound is read of what is kept");
        holds(!isTooLarge || status != kOk, "what is kept is refused when it is larger than its bound");
        // Nothing is parsed unless the load succeeded, and text that loads but does not parse as
        // changes goes straight to the cleanup.
        if (status == kOk && changes.parse(kept.changes()) == kOk) {
            std::vector<CProductBase*> products;
            // A kept name that fits neither host is passed over, so the list may stay empty. A
            // name that hosts() gives twice adds its host twice.
            for (CProductBase* host : {&m_brontel, &m_strobix}) {
                for (const std::string& name : kept.hosts())
                    if (name == host->getProductName())
                        products.push_back(host);
            }
            const SEditScope scope{*this, std::nullopt, &kept};
            // Reverting follows a successful apply, and its status is not looked at: the path
            // checks in the overrides below judge both steps.
            if (changes.applyChanges(products, scope) == kOk)
                changes.revertChanges(products, scope);
            if (kept.isEmpty())
                kept.discard();
        }
        // Without this, files that one input made would change what the next one meets, and a
        // finding could not be repeated from its input alone.
        platform::removeTree(m_configuration);
        platform::createFolders(m_configuration);
        platform::removeTree(m_keptFile);
        platform::removeTree(m_madeList);
    }

private:
    int makeDirectory(const std::string& path) override
    {
        const std::string normal = platform::normalizePath(path);
        // inside() asks for a path below the configuration folder, so that folder itself and the
        // one that holds the made list have to be let through here.
        if (normal == m_configuration || normal == platform::parentPath(m_madeList))
            return directFileChanges().makeDirectory(path);
        return directFileChanges().makeDirectory(inside(path));
    }
    int deleteFile(const std::string& path) override { return directFileChanges().deleteFile(insideOrOwn(path)); }
    // Ignores the source, so the fuzzed host text turns up in whichever file the editors copy. The
    // library's own files are not accepted as a destination.
    int copyFile(const std::string&, const std::string& destination) override
    {
        writeFile(inside(destination), m_hostText);
        return kOk;
    }
    int writeContentTofile(const std::string& path, const std::string& content) override
    {
        writeFile(insideOrOwn(path), content);
        return kOk;
    }

    const std::string& inside(const std::string& path) const
    {
        // The backslash belongs to the prefix: a neighbour such as Configuration2\a.xml would
        // otherwise pass for a path below Configuration. Normalizing serves the comparison, and
        // the caller gets its path back as given.
        holds(platform::normalizePath(path).starts_with(m_configuration + '\\'),
              "only the user's configuration and the library's own files are changed");
        return path;
    }

    /// The library's list of what it made for the hosts, and the file of what is kept.
    const std::string& insideOrOwn(const std::string& path) const
    {
        const std::string normal = platform::normalizePath(path);
        return normal == m_madeList || normal == m_keptFile ? path : inside(path);
    }

    SandboxWall m_wall;
    // The order of these members matters, as later ones are built from earlier ones:
    // m_configuration from m_userFolder, m_keptFile from m_packageCopy.
    const std::string m_userFolder = machine.home("Host");
    const std::string m_configuration = platform::normalizePath(m_userFolder + "\\en_US\\Configuration");
    const std::string m_madeList =
        platform::normalizePath(machine.userData("Corvane/Addonry ZQ/KL Store/MadeForHosts.txt"));
    const std::string m_packageCopy = machine.libraryData("KL Store/Packages/ext/ext.qbk");
    const std::string m_keptFile =
        platform::normalizePath(platform::joinPath(platform::parentPath(m_packageCopy), "kept-ext@1.0.hostentries"));
    PlainHost m_brontel{"Brontel", {"en_US"}, machine.path("Host"), m_userFolder};
    PlainHost m_strobix{"Strobix", {"en_US"}, machine.path("Host"), m_userFolder};
    std::string m_hostText;
};

} // namespace

void fuzzOne(const std::string& input)
{
    static Fixture fixture;
    constexpr std::string_view kDivider = "\n====\n";
    // The first divider counts, and later ones stay in the host text. For "a\n====\nb" it is found
    // at 1, and the host text starts at 1 + 6 = 7, which is "b". Without a divider, the whole
    // input is kept text and the host text is empty.
    const size_t divider = input.find(kDivider);
    fixture.run(input.substr(0, divider), divider == std::string::npos ? "" : input.substr(divider + kDivider.size()));
}

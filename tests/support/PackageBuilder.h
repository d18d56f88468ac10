#pragma once

#include "support/Certificates.h"
#include "support/TestMachine.h"

#include <string>

namespace kelto_test {

/// Puts a package together:
///
///     PackageBuilder().descriptor(descriptorXml("Tool", "1.0", fileXml("a.txt", "$userdatafolder/Tool")))
///         .file("a.txt", "A").write(machine.path("Tool.qbk"))
class PackageBuilder {
public:
    /// Adds or replaces a file. `name` has slashes; one that ends in a slash is an empty folder.
    PackageBuilder& file(const std::string& name, const std::string& content = {});
    PackageBuilder& files(const Tree& tree);
    PackageBuilder& without(const std::string& name);
    /// The file "extension.lbd"; its resources go into "extension.lbd_Resources".
    PackageBuilder& descriptor(const std::string& xml);
    PackageBuilder& manifest(const std::string& xml);

    /// Signs the files as they are now, so a later change is one that verification has to find. `carried` holds
    /// further certificates and revocation lists for the signature, as PEM.
    PackageBuilder& sign(const Certificate& signer, const std::string& carried = {});

    const Tree& tree() const { return m_files; }
    /// The archive, for a package inside another.
    std::string bytes() const;
    /// Writes the archive and returns `path`.
    std::string write(const std::string& path) const;
    /// Writes the files as unpacking would leave them and returns `folder`.
    std::string writeUnpacked(const std::string& folder) const;

private:
    Tree m_files;
};

/// A descriptor with `body` inside its root element, which has `attributes` besides the name and the version.
std::string descriptorXml(const std::string& name, const std::string& version, const std::string& body = {},
                          const std::string& attributes = {});
/// A "files" element with one file.
std::string fileXml(const std::string& source, const std::string& destination, const std::string& attributes = {});
/// A manifest for every version of the host with that code, with `body` inside its root element.
std::string manifestXml(const std::string& bundleId, const std::string& version, const std::string& hostCode,
                        const std::string& body = {});

/// The content of a signature file that vouches for `fileList`. The other arguments are those of sign().
std::string signatureXml(const std::string& fileList, const Certificate& signer, const std::string& carried = {});
/// The files of a package as a signature lists them.
std::string digestList(const Tree& files);

} // namespace kelto_test

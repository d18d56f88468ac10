/*
 * Collects the files of a package by name in memory and turns them into an archive or an unpacked
 * folder. Signing computes a digest list of the collected files, signs it with OpenSSL and adds
 * the result as one more file, so it belongs after the changes it is to cover. The free functions
 * build the XML texts and the digest list, and can also be used alone to make a signature that
 * does not fit its package.
 */
#include "support/PackageBuilder.h"

#include "platform/Files.h"
#include "platform/Path.h"
#include "support/ZipWriter.h"

#include <Poco/Base64Encoder.h>
#include <Poco/SHA2Engine.h>

#include <openssl/cms.h>
#include <openssl/pem.h>

#include <memory>
#include <sstream>
#include <stdexcept>

namespace kelto_test {
namespace {

constexpr char kSignatureFile[] = "META-INF/signatures.xml";

// Gives an OpenSSL object an owner that frees it, and turns a null result into an exception, so
// callers need no checks of their own. `release` has to return void, which is why BIO_free_all
// stands here and not BIO_free.
template <class T>
std::shared_ptr<T> own(T* object, void (*release)(T*))
{
    if (!object)
        throw std::runtime_error("the package cannot be signed");
    return {object, release};
}

// The BIO reads from the memory of `text` without copying it, so the text must outlive it.
std::shared_ptr<BIO> reading(const std::string& text)
{
    return own(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free_all);
}

// Each loop skips PEM blocks of the other kind and runs to the end of the text, hence a fresh
// reader for the second. Empty text adds nothing. The signature takes its own references, so those
// held here are freed in each round.
void carry(CMS_ContentInfo* signature, const std::string& pem)
{
    const auto certificates = reading(pem);
    while (X509* certificate = PEM_read_bio_X509(certificates.get(), nullptr, nullptr, nullptr))
        CMS_add1_cert(signature, own(certificate, X509_free).get());
    const auto lists = reading(pem);
    while (X509_CRL* list = PEM_read_bio_X509_CRL(lists.get(), nullptr, nullptr, nullptr))
        CMS_add1_crl(signature, own(list, X509_CRL_free).get());
}

} // namespace

PackageBuilder& PackageBuilder::file(const std::string& name, const std::string& content)
{
    m_files[name] = content;
    return *this;
}

PackageBuilder& PackageBuilder::files(const Tree& tree)
{
    for (const auto& [name, content] : tree)
        file(name, content);
    return *this;
}

// A name that is not there changes nothing, so sign() can call this the first time too.
PackageBuilder& PackageBuilder::without(const std::string& name)
{
    m_files.erase(name);
    return *this;
}

PackageBuilder& PackageBuilder::descriptor(const std::string& xml)
{
    return file("extension.lbd", xml);
}

PackageBuilder& PackageBuilder::manifest(const std::string& xml)
{
    return file("HVLX/manifest.xml", xml);
}

PackageBuilder& PackageBuilder::sign(const Certificate& signer, const std::string& carried)
{
    // An earlier signature goes first, so that signing again does not list it. The digests are
    // computed before the new file is added, so a signature never lists itself.
    without(kSignatureFile);
    return file(kSignatureFile, signatureXml(digestList(m_files), signer, carried));
}

std::string PackageBuilder::bytes() const
{
    std::vector<ZipItem> items;
    for (const auto& [name, content] : m_files)
        items.push_back({name, content});
    return makeZip(items);
}

std::string PackageBuilder::write(const std::string& path) const
{
    writeFile(path, bytes());
    return path;
}

std::string PackageBuilder::writeUnpacked(const std::string& folder) const
{
    // Made up front, so that a package without files still leaves its folder.
    platform::createFolders(folder);
    for (const auto& [name, content] : m_files) {
        if (name.ends_with('/'))
            platform::createFolders(platform::joinPath(folder, name));
        else
            writeFile(platform::joinPath(folder, name), content);
    }
    return folder;
}

// The arguments are inserted without escaping here and in the functions below, so they must
// already be valid in XML. `attributes` is whole text such as a="b".
std::string descriptorXml(const std::string& name, const std::string& version, const std::string& body,
                          const std::string& attributes)
{
    return "<veltrane-extension name=\"" + name + "\" version=\"" + version + "\" " + attributes + ">" + body +
           "</veltrane-extension>";
}

std::string fileXml(const std::string& source, const std::string& destination, const std::string& attributes)
{
    return "<files><file source=\"" + source + "\" destination=\"" + destination + "\" " + attributes + "/></files>";
}

std::string manifestXml(const std::string& bundleId, const std::string& version, const std::string& hostCode,
                        const std::string& body)
{
    return "<ExtensionManifest Version=\"4.0\" ExtensionBundleId=\"" + bundleId + "\" ExtensionBundleVersion=\"" +
           version + "\">" + body + "<ExecutionEnvironment><HostList><Host Name=\"" + hostCode +
           "\" Version=\"0.0\"/></HostList></ExecutionEnvironment></ExtensionManifest>";
}

std::string signatureXml(const std::string& fileList, const Certificate& signer, const std::string& carried)
{
    // CMS_BINARY keeps the line ends of the list as they are; without it they would be converted
    // before signing. The list itself is embedded, as the signature is not made detached.
    const auto signature =
        own(CMS_sign(signer.x509.get(), signer.key.get(), nullptr, reading(fileList).get(), CMS_BINARY),
            CMS_ContentInfo_free);
    // Certificates and revocation lists are not part of what is signed, so they can be added
    // afterwards.
    carry(signature.get(), carried);

    // The first call only measures. The second writes and moves its pointer past the end, so it
    // gets a copy of the pointer.
    std::string der(static_cast<size_t>(i2d_CMS_ContentInfo(signature.get(), nullptr)), '\0');
    auto* next = reinterpret_cast<unsigned char*>(der.data());
    i2d_CMS_ContentInfo(signature.get(), &next);

    std::ostringstream text;
    Poco::Base64Encoder encoder(text);
    encoder << der;
    // Writes out the last incomplete group with its padding; before this the text may lack its
    // end.
    encoder.close();
    return "<signatures><cms>" + text.str() + "</cms></signatures>";
}

std::string digestList(const Tree& files)
{
    std::string list;
    for (const auto& [name, content] : files) {
        if (name.ends_with('/'))
            continue;
        Poco::SHA2Engine digest;
        digest.update(content);
        // One line for a file is 64 hexadecimal digits of SHA-256, two spaces and the name.
        // Folders have no line.
        list += Poco::DigestEngine::digestToHex(digest.digest()) + "  " + name + '\n';
    }
    return list;
}

} // namespace kelto_test

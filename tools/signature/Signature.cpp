#include "tools/signature/Signature.h"

#include "Util/Xml.h"
#include "platform/Files.h"

#include <Poco/Base64Decoder.h>
#include <Poco/MemoryStream.h>
#include <Poco/XML/XMLException.h>

#include <algorithm>
#include <iterator>

namespace qbksign {
namespace {

/// The file is read whole. This is room for a list of some 200,000 files.
constexpr uint64_t kLargestSignatureFile = 32 * 1024 * 1024;

void require(bool condition, const char* problem)
{
    if (!condition)
        throw Poco::DataException(problem);
}

/// At most some 40 bytes of a line, cut between characters of UTF-8.
std::string beginning(const std::string& line)
{
    constexpr size_t kShown = 40;
    if (line.size() <= kShown)
        return line;
    size_t end = kShown;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xc0) == 0x80)
        --end;
    return line.substr(0, end) + "...";
}

/// Lines of characters, which no DER structure is: its tags and lengths are control bytes.
bool isText(const std::string& bytes)
{
    return bytes.find('\n') != std::string::npos && std::all_of(bytes.begin(), bytes.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return (byte >= 0x20 && byte != 0x7f) || byte == '\t' || byte == '\n' || byte == '\r';
           });
}

std::string readEncodedCms(const std::string& path)
{
    require(platform::fileSystem().status(path).size <= kLargestSignatureFile, "the signature file is too large");
    try {
        const auto document = CORVANE_KELTO::parseXml(platform::readFile(path, kLargestSignatureFile));
        const Poco::XML::Element& root = *document->documentElement();
        const auto elements = CORVANE_KELTO::childElements(root, "cms");
        require(root.nodeName() == "signatures" && elements.size() == 1,
                "the signature file is not <signatures><cms>BASE64</cms></signatures>");
        return elements.front()->innerText();
    } catch (const Poco::XML::XMLException& error) {
        throw Poco::DataException("the signature file is not XML", error);
    }
}

Owned<CMS_ContentInfo> decodeCms(const std::string& base64)
{
    // The packing goes on after openssl cms failed, as for a key that it cannot sign with, and writes no signature.
    require(base64.find_first_not_of(" \t\r\n") != std::string::npos,
            "the <cms> element is empty: openssl cms made no signature, so read its error; it signs with an RSA or EC "
            "key, as one that openssl req -newkey rsa:3072 makes");
    // What "openssl cms -outform PEM" writes, pasted in whole.
    require(base64.find("-----BEGIN") == std::string::npos,
            "the text in <cms> is PEM, with its -----BEGIN and -----END lines: put in only the Base64 text of the "
            "DER signature, as base64 prints it of the file that -outform DER makes");
    // What echo '...$(base64 FILE)...' writes: single quotes keep the shell from running the command.
    const size_t first = base64.find_first_not_of(" \t\r\n");
    const std::string given = base64.substr(first, base64.find_first_of("\r\n", first) - first);
    if (given.starts_with('$') || base64.find("$(") != std::string::npos || base64.find('`') != std::string::npos)
        throw Poco::DataException("the text in <cms> is \"" + beginning(given) +
                                  "\", a shell command left as it stands (single quotes stop the shell): write it "
                                  "with double quotes, as in echo \"<signatures><cms>$(base64 FILE.cms)</cms>"
                                  "</signatures>\" >META-INF/signatures.xml");
    Poco::MemoryInputStream text(base64.data(), static_cast<std::streamsize>(base64.size()));
    Poco::Base64Decoder decoder(text);
    std::string der;
    try {
        der.assign(std::istreambuf_iterator<char>(decoder), {});
    } catch (const Poco::DataFormatException&) {
        throw Poco::DataException("the text in <cms> is no Base64");
    }

    // Base64 of the file that openssl wrote in a form other than DER, or of a signature without its listing.
    require(!der.starts_with("-----BEGIN"),
            "the text in <cms> is the Base64 of a PEM file, as openssl cms -sign -outform PEM writes it: sign with "
            "-outform DER, and put in the Base64 of that file");
    require(!der.starts_with("MIME-Version:"),
            "the text in <cms> is the Base64 of S/MIME mail, which openssl cms -sign and openssl smime -sign write "
            "without -outform DER: add -outform DER");
    // A file of text put through base64 in place of the signature, most often the listing that it signs.
    if (isText(der)) {
        const std::string line = der.substr(0, der.find_first_of("\r\n"));
        if (line.size() > 66 && line.find_first_not_of("0123456789abcdef") == 64 && line[64] == ' ')
            throw Poco::DataException("the text in <cms> is the Base64 of the signed listing, as sha256sum prints "
                                      "it, not of a DER signature: put there the Base64 of the file that openssl cms "
                                      "-sign -outform DER wrote");
        throw Poco::DataException("the text in <cms> is the Base64 of a text, not of a DER signature: it begins \"" +
                                  beginning(line) +
                                  "\"; put there the Base64 of the file that openssl cms -sign -outform DER wrote");
    }
    require(der.empty() || der.front() == '\x30',
            "the text in <cms> is the Base64 of no DER structure, as of a bare signature that openssl dgst -sign or "
            "pkeyutl makes, which holds neither the listing nor the certificate: sign with openssl cms -sign");
    const auto* const start = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* next = start;
    Owned<CMS_ContentInfo> cms(d2i_CMS_ContentInfo(nullptr, &next, static_cast<long>(der.size())));
    require(cms && next == start + der.size(), "the text in <cms> is not a DER CMS SignedData in Base64");
    return cms;
}

std::string contentOf(BIO* memory)
{
    char* bytes = nullptr;
    const long size = BIO_get_mem_data(memory, &bytes);
    return size > 0 ? std::string(bytes, static_cast<size_t>(size)) : std::string();
}

std::string partOfName(const X509_NAME* name, int kind)
{
    const int position = X509_NAME_get_index_by_NID(name, kind, -1);
    if (position < 0)
        return {};
    unsigned char* bytes = nullptr;
    const int size = ASN1_STRING_to_UTF8(&bytes, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, position)));
    const Owned<unsigned char> owner(bytes);
    require(size >= 0, "the signer's name is not text");
    std::string text(bytes, bytes + size);
    // The caller would see the name end there, and might take the signer for somebody else.
    require(text.find('\0') == std::string::npos, "the signer's name holds a NUL");
    return text;
}

} // namespace

CSignature::CSignature(const std::string& path) : m_cms(decodeCms(readEncodedCms(path)))
{
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(m_cms.get());
    require(sk_CMS_SignerInfo_num(signers) == 1, "the signature has not exactly one signer");

    // Without -nodetach the listing stays outside, and nothing tells which files were signed.
    ASN1_OCTET_STRING** carried = CMS_get0_content(m_cms.get());
    require(
        carried && *carried,
        "the signature carries no content: it was made without -nodetach, so the listing of the files is not in it");
    // With -nocerts the signer's certificate, and so its key, is not in the signature.
    const Owned<STACK_OF(X509)> certificates(CMS_get1_certs(m_cms.get()));
    // With -certfile too, the others are there and the signer's is not.
    X509* signerCertificate = nullptr;
    for (int i = 0; certificates && i < sk_X509_num(certificates.get()); ++i) {
        if (CMS_SignerInfo_cert_cmp(sk_CMS_SignerInfo_value(signers, 0), sk_X509_value(certificates.get(), i)) == 0)
            signerCertificate = sk_X509_value(certificates.get(), i);
    }
    require(signerCertificate != nullptr,
            "the signature carries no certificate of its signer: it was made with -nocerts; make it without");
    const auto content = made(BIO_new(BIO_s_mem()));
    const bool holds =
        CMS_verify(m_cms.get(), nullptr, nullptr, nullptr, content.get(), CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
    // openssl cms names the algorithm of an RSA-PSS key as plain RSA, and then no verifier reads what it signed. A
    // certificate may carry a key that cannot be read.
    const EVP_PKEY* key = X509_get0_pubkey(signerCertificate);
    require(holds || !key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA_PSS,
            "the signer's key is an RSA-PSS key, whose signature openssl cms writes in a form that it cannot verify "
            "itself: make the key with openssl req -newkey rsa:3072, not rsa-pss");
    require(holds, "the signature does not match its content, or is damaged");
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, 0), nullptr, &m_signer, nullptr, nullptr);
    m_content = contentOf(content.get());
}

SSignerNames CSignature::signerNames() const
{
    const X509_NAME* name = X509_get_subject_name(m_signer);
    const auto printed = made(BIO_new(BIO_s_mem()));
    require(X509_NAME_print_ex(printed.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) >= 0,
            "the signer's name is not text");
    return {contentOf(printed.get()), partOfName(name, NID_commonName), partOfName(name, NID_organizationalUnitName)};
}

Owned<STACK_OF(X509)> CSignature::certificates() const
{
    return Owned<STACK_OF(X509)>(CMS_get1_certs(m_cms.get()));
}

Owned<STACK_OF(X509_CRL)> CSignature::revocationLists() const
{
    return Owned<STACK_OF(X509_CRL)>(CMS_get1_crls(m_cms.get()));
}

} // namespace qbksign

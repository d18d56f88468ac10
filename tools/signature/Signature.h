#pragma once

#include "tools/signature/OpenSsl.h"

#include <string>

namespace qbksign {

/// The names are UTF-8 without a NUL, and empty where the certificate has none.
struct SSignerNames {
    std::string distinguishedName;
    std::string commonName;
    std::string organisationalUnit;
};

/// A signature file whose one signer has signed its content. Whether the signer deserves trust is another question.
class CSignature {
public:
    /// Throws a Poco::Exception for a file that cannot be read, and a Poco::DataException for a bad signature.
    explicit CSignature(const std::string& path);

    const std::string& content() const { return m_content; }
    X509* signer() const { return m_signer; }
    SSignerNames signerNames() const;

    /// What the signature carries along. Anybody can add to these, and each is null when there are none.
    Owned<STACK_OF(X509)> certificates() const;
    Owned<STACK_OF(X509_CRL)> revocationLists() const;

private:
    Owned<CMS_ContentInfo> m_cms;
    X509* m_signer = nullptr;
    std::string m_content;
};

} // namespace qbksign

#pragma once

#include "Package/QbkSign.h"
#include "tools/signature/Signature.h"

#include <string>

namespace qbksign {

struct SVerdict {
    QBKSIGN_TRUST trust;
    bool isRevoked;
    /// Why the signer is not trusted, or is revoked; empty when neither.
    std::string problem;
};

/// Trusted: the signer's certificate chains to a trusted root, and the chain is in date and meant for code signing.
/// Revoked: a certificate of the chain is named by a list that its issuer signed, in the signature or among the roots.
/// Nothing is fetched from the network.
SVerdict judgeSigner(const CSignature& signature);

} // namespace qbksign

#pragma once

#include "Records/Extension.h"

#include <string>

namespace CORVANE_KELTO {

/// The common name under which the maker of the hosts signs its own extensions.
constexpr char kMakerSignerName[] = "Corvane Software";

class CSignatureValidator {
public:
    /// Checks an unpacked package against its signature and gives its KeltoSignatureType. The folder holds what the
    /// package held and nothing else. An unsigned or untrusted package is no failure; one that was tampered with, has a
    /// revoked certificate or only claims to be the maker's is kBadSignature. `signer` is written only for a signature
    /// that holds and is not revoked.
    static int verifySignature(const std::string& folder, SSignerCertInfo& signer, int& signatureType);
    /// Gives the signature library back, if a check loaded it; the next check loads it again. For the library's end,
    /// while no check runs. A library that is unloaded without it leaves the signature library loaded.
    static void unloadLibrary();
};

} // namespace CORVANE_KELTO

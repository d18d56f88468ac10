// The interface of the signature library, KeltoQbkSign.dll, which lies beside this one and is loaded for each check.
#pragma once

#include <cstdint>

extern "C" {

/// Every value that has no name here is a failure as well.
enum QBKSIGN_STATUS : int32_t {
    QBKSIGN_VERIFIED = 0,
    QBKSIGN_BAD_ARGUMENT = 1,
    /// A file could not be read, or memory ran out.
    QBKSIGN_SYSTEM_ERROR = 2,
    /// The signature file does not hold a signature, or the signature does not hold.
    QBKSIGN_BAD_SIGNATURE = 3,
    /// A file was changed, added or taken away after signing.
    QBKSIGN_FILES_DIFFER = 4,
    /// The signed listing of the files is not as sha256sum prints it.
    QBKSIGN_BAD_LISTING = 5,
    QBKSIGN_NOT_SIGNED = 30,
    /// As good as QBKSIGN_VERIFIED.
    QBKSIGN_ALSO_VERIFIED = 52,
};

enum QBKSIGN_TRUST : int32_t { QBKSIGN_TRUST_UNREADABLE = -1, QBKSIGN_UNTRUSTED = 0, QBKSIGN_TRUSTED = 1 };

constexpr int32_t QBKSIGN_NO_TIMESTAMP = 0;

/// The signer. The caller zeroes the record; the texts are UTF-8 or null, and the library's until they are released.
struct QCertificateInfo {
    char* distinguishedName;
    char* commonName;
    char* organisationalUnit;
    QBKSIGN_TRUST trust;
    int32_t revoked;
    int32_t timestampStatus;
    /// For a failure, an untrusted or a revoked signer: why, in words for the package's author. Otherwise null.
    char* problem;
    int32_t reserved[3];
};
static_assert(sizeof(void*) != 4 || sizeof(QCertificateInfo) == 40);

/// KeltoQbkSignVerify: checks the unpacked package in the folder `path` (UTF-8). `list` and `count` are null and 0.
/// `offline` forbids the use of the network.
using QbkSignVerifyFn = QBKSIGN_STATUS(const char* path, const char** list, int32_t count, QCertificateInfo* info,
                                       bool offline);

/// KeltoQbkSignRelease: follows each verification once, whatever its outcome. Gives 0 on success.
using QbkSignReleaseFn = QBKSIGN_STATUS(QCertificateInfo* info);
}

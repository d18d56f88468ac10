#pragma once

#include "Util/WebTransfer.h"
#include "platform/BrokenPipe.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace CORVANE_KELTO {

/// The stream factories for "http" and "https" are registered while they have a user. Any thread may call.
void acquireUriStreamFactories();
void releaseUriStreamFactories();

/// True for the schemes "http" and "https", in any letter case.
bool isWebAddress(const std::string& address);

class CResponseStream;

/// The answer to a GET request. Failures are thrown as Poco::Exception, those of TLS as Poco::Net::SSLException. The
/// object stays on the thread that made it.
class CWebResponse {
public:
    static constexpr size_t kBlockSize = 8192;

    /// Opens a web address, and no other kind. Redirects are followed, but never from "https" to "http". Any last
    /// answer but 200 is a failure, and so is one that outlasts the limits, now or while the body is read, and a body
    /// that is announced or found to be larger than they allow.
    explicit CWebResponse(const std::string& address, const SWebLimits& limits = kDownloadLimits);
    ~CWebResponse();

    /// The size of the body as the server announced it, or -1. The body may end earlier without a failure.
    int64_t announcedSize() const;

    /// The next block of the body, valid until the next call. Only the last is short, and after it they are empty.
    std::string_view readBlock();
    /// The rest of the body.
    std::string readAll();

private:
    struct SFactoryUse {
        SFactoryUse() { acquireUriStreamFactories(); }
        ~SFactoryUse() { releaseUriStreamFactories(); }
    };

    SFactoryUse m_factoryUse;
    /// Outlives the stream, since closing a TLS connection writes to it.
    platform::BrokenPipeIgnored m_brokenPipe;
    const SWebLimits m_limits;
    std::unique_ptr<CResponseStream> m_stream;
    size_t m_bodyRead = 0;
    char m_block[kBlockSize];
};

} // namespace CORVANE_KELTO

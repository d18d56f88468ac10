#pragma once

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
    static constexpr std::chrono::seconds kSilenceLimit{30};

    /// Opens a web address, and no other kind. Redirects are followed, but never from "https" to "http". Any last
    /// answer but 200 is a failure, and so is a server that stays silent, now or while the body is read.
    explicit CWebResponse(const std::string& address, std::chrono::milliseconds silenceLimit = kSilenceLimit);
    ~CWebResponse();

    /// The size of the body as the server announced it, or -1. The body may end earlier without a failure.
    int64_t announcedSize() const;

    /// The next block of the body, valid until the next call. Only the last is short, and after it they are empty.
    std::string_view readBlock();

private:
    struct SFactoryUse {
        SFactoryUse() { acquireUriStreamFactories(); }
        ~SFactoryUse() { releaseUriStreamFactories(); }
    };

    SFactoryUse m_factoryUse;
    /// Outlives the stream, since closing a TLS connection writes to it.
    platform::BrokenPipeIgnored m_brokenPipe;
    std::unique_ptr<CResponseStream> m_stream;
    char m_block[kBlockSize];
};

} // namespace CORVANE_KELTO

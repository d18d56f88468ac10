/*
 * Opens and carries the conversation with a peer over a byte channel. OpenStream trades greetings
 * and wraps the channel in buffers and a serializer. SendIdentity and ReceiveIdentity then swap
 * maps through that serializer, and Send and ToMessage turn messages into two-element lists and
 * back. Whatever is written ends in a flush, since the peer can answer only what has left the
 * buffer.
 */
#include "foundation/ncomm/Protocol.h"

#include "foundation/base/QZException.h"
#include "foundation/data/Map.h"
#include "foundation/data/Scalars.h"
#include "foundation/impl/QZLiteral.h"
#include "foundation/io/Buffered.h"
#include "foundation/system/Environment.h"
#include "foundation/system/Shell.h"

#include <algorithm>

namespace qzfoundation::ncomm {

using namespace base;
using namespace data;
using impl::GetLiteral;

io::IQZSerializer* OpenStream(io::IQZTimeoutChannel* channel)
{
    constexpr double kHandshakeSeconds = 120;
    constexpr int32_t kBufferSize = 8192;
    // The number goes out as four big-endian bytes: 300 is 1 * 256 + 44, so 0, 0, 1, 44. The upper
    // two are fixed at zero, so a number above 65535 would not compile.
    constexpr uint8_t kGreeting[] = {'Q', 'Z', 'N', 'C', 0, 0, kProtocol >> 8, kProtocol & 0xFF};
    constexpr size_t kTagLength = 4;

    NotNull(channel)->SetTimeout(kHandshakeSeconds);
    // The serializer must get this same reader, which may already have buffered bytes that follow
    // the greeting.
    io::IQZChannel* reader = io::BufferedReader::Create(channel, kBufferSize);
    io::IQZChannel* writer = io::BufferedWriter::Create(channel, kBufferSize);
    writer->Write(kGreeting, sizeof kGreeting);
    // Without this the eight bytes would stay in the buffer while both sides wait to read.
    writer->Flush();

    uint8_t answer[sizeof kGreeting];
    io::ReadFully(reader, answer, sizeof answer);
    if (!std::equal(answer, answer + kTagLength, kGreeting))
        ThrowException("Bad ncomm stream (missing 'QZNC' tag)");
    if (const int32_t protocol = answer[4] << 24 | answer[5] << 16 | answer[6] << 8 | answer[7]; protocol != kProtocol)
        ThrowException("Connection handshake failed (protocol: %d)", protocol);
    return io::Serializer::Create(reader, writer);
}

void SendIdentity(io::IQZSerializer* stream)
{
    system::IQZEnvironment* process = system::GetEnvironment();
    const IQZString* program = system::PathFindFileName(process->GetExecutablePath());
    const int32_t id = process->GetProcessId();

    IQZMutableMap* identity = MutableMap::Create();
    identity->Put(GetLiteral("pid"), Int::Create(id));
    identity->Put(GetLiteral("client-id"), impl::CreateFormatted("%@-%d", program, id));
    identity->Put(GetLiteral("protocol"), Int::Create(kProtocol));
    identity->Put(GetLiteral("version"), Int::Create(kProtocol));
    stream->Serialize(identity)->Flush();
}

IQZMap* ReceiveIdentity(io::IQZSerializer* stream)
{
    IQZType* value = stream->Deserialize();
    // A null value fails this cast too, and the message shows what came instead of a map.
    auto* identity = dynamic_cast<IQZMap*>(value);
    if (!identity)
        ThrowException("Bad handshake: %@", value);
    return identity;
}

void Send(io::IQZSerializer* stream, const Message& message)
{
    IQZType* const elements[] = {message.head, message.body};
    stream->Serialize(List::New(2, elements).get())->Flush();
}

Message ToMessage(IQZType* value)
{
    const IQZList* list = Cast<IQZList>(value);
    IQZMap* body = Cast<IQZMap>(list->Count() > 1 ? list->ObjectAt(1) : nullptr);
    return {list->ObjectAt(0), body};
}

} // namespace qzfoundation::ncomm

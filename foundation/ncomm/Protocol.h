// The conversation on one connection, in the values of io/Serializer.h:
//   1. Each side sends "QZNC" and the protocol number, 32 bits big-endian.
//   2. The client sends a map that says who it is, then the server does.
//   3. The client sends a request: a list of the call's name and a map of parameters. The server sends responses, each
//   a
//      list of a kind and a map, until one is not a progress report. And so on.
//   4. The client sends null, or closes the stream.
#pragma once

#include "foundation/data/IQZMap.h"
#include "foundation/io/Serializer.h"

namespace qzfoundation::ncomm {

constexpr int32_t kProtocol = 300;

enum ResponseKind : int32_t { kResultResponse, kErrorResponse, kProgressResponse };

// The keys of an error and of a progress report.
constexpr char kErrorReason[] = "errReason";
constexpr char kErrorDescription[] = "errWhy";
constexpr char kTaskName[] = "taskname";
constexpr char kProgress[] = "progress";

/// Step 1, which is the same for both sides. Leaves the channel with the handshake's time-out, and gives the buffered
/// serializer for the rest, autoreleased.
io::IQZSerializer* OpenStream(io::IQZTimeoutChannel* channel);

/// Step 2: sends the map of this process.
void SendIdentity(io::IQZSerializer* stream);
/// Step 2: gives the peer's map, autoreleased.
data::IQZMap* ReceiveIdentity(io::IQZSerializer* stream);

/// The shape that requests and responses share.
struct Message {
    IQZType* head;
    data::IQZMap* body;
};

void Send(io::IQZSerializer* stream, const Message& message);
/// Borrows from the value. QZBadCast when that has another shape.
Message ToMessage(IQZType* value);

} // namespace qzfoundation::ncomm

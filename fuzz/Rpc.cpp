// The input is all that a server sends on one connection, and then a row of values.
#include "foundation/base/AutoReleasePool.h"
#include "foundation/base/QZException.h"
#include "foundation/impl/QZLiteral.h"
#include "foundation/ncomm/Connection.h"
#include "fuzz/Harness.h"

using namespace qzfoundation;
using kelto_test::holds;

namespace {

// Plays a server from memory: the input is first read as the replies on a connection, then from
// its start again as a row of serialized values. Both passes get a stream of their own from
// streamOver(), and succeeds() lets the foundation's own exceptions end a step quietly. The
// streams only view the input and belong to the pool of fuzzOne().
struct Stream final : io::IQZTimeoutChannel {
    std::string_view input;
    std::string output;

    int32_t Read(void* buffer, int32_t count) override
    {
        // Hands out what is left when less than count remains: with 3 bytes left, a read of 8
        // returns 3 and the next returns 0.
        const size_t done = input.copy(static_cast<char*>(buffer), count);
        input.remove_prefix(done);
        return static_cast<int32_t>(done);
    }

    int32_t Write(const void* bytes, int32_t count) override
    {
        output.append(static_cast<const char*>(bytes), count);
        return count;
    }

    void Close() override {}
    double GetTimeout() const override { return 0; }
    IQZTimeoutChannel* SetTimeout(double) override { return this; }
};

struct Listener final : ncomm::INCListener {
    void OnProgress(ncomm::INCRequest*, data::IQZString* task, double progress) override
    {
        // The text is dropped. Formatting makes the foundation go through the task that came with
        // the progress.
        impl::CreateFormatted("%@ %f", task, progress);
    }
};

Stream* streamOver(std::string_view input)
{
    Stream* stream = IQZType::AutoRelease(new Stream);
    stream->input = input;
    return stream;
}

/// True when the step ran to its end. Any other exception than the foundation's own is a finding.
bool succeeds(auto step)
{
    try {
        step();
        return true;
    } catch (const base::IQZException&) {
        return false;
    }
}

void converse(const std::string& input)
{
    Ref<ncomm::Connection> connection;
    if (!succeeds([&] { connection = ncomm::Connection::New(streamOver(input), 0); }))
        return;
    Listener listener;
    ncomm::INCRequest* request = ncomm::NCRequest::Create(impl::GetLiteral("Call"));
    // A failed call does not end the loop by itself; the connection decides whether it can still
    // be used, so one input can answer several calls.
    while (connection->IsReusable())
        succeeds([&] { impl::CreateFormatted("%@", connection->Execute(request, listener).get()); });
    connection->Close();
}

void readValues(const std::string& input)
{
    Stream* stream = streamOver(input);
    io::IQZSerializer* serializer = io::Serializer::Create(stream, stream);
    // Ends at the first value that cannot be read, which includes the end of the input.
    for (IQZType* value = nullptr; succeeds([&] { value = serializer->Deserialize(); });) {
        impl::CreateFormatted("%@", value);
        // Leaves just this value's bytes in the output, so that the check for unread bytes below
        // is about one value.
        stream->output.clear();
        serializer->Serialize(value);

        // Views the output in place, so nothing may be written to the first stream until the value
        // has been read back.
        Stream* written = streamOver(stream->output);
        const bool isRead = succeeds([&] { io::Serializer::Create(written, written)->Deserialize(); });
        holds(isRead && written->input.empty(), "what was read can be written, and read again to its last byte");
    }
}

} // namespace

void fuzzOne(const std::string& input)
{
    const base::PoolScope pool;
    converse(input);
    readValues(input);
}

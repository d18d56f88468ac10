#include "FoundationTest.h"

#include "foundation/io/Buffered.h"
#include "foundation/io/NamedPipe.h"
#include "support/RawPeer.h"

using namespace kelto_test;
using namespace qzfoundation::io;

struct Buffers : FoundationTest {
    MemoryChannel* channel = IQZType::AutoRelease(new MemoryChannel);
    char buffer[10000];
};

TEST_F(Buffers, AReaderFillsItsBufferOrPassesItBy)
{
    for (const int32_t size : {8192, 100}) {
        channel->input = std::string(10000, 'a') + "bcdef";
        channel->reads.clear();
        IQZChannel* reader = BufferedReader::Create(channel, size);
        EXPECT_EQ(reader->Read(buffer, 10000), 10000);
        EXPECT_EQ(reader->Read(buffer, 2), 2);
        EXPECT_EQ(reader->Read(buffer + 2, 50), 3);
        EXPECT_EQ(std::string(buffer, 6), "bcdefa");
        EXPECT_THAT(channel->reads, ElementsAre(10000, size, size));

        ReadFully(reader, nullptr, 0);
        EXPECT_FAILURE(ReadFully(reader, buffer, 1), "QZEndOfFile: <End Of File>");
        EXPECT_FAILURE(reader->Write("a", 1), "QZUnsupportedOperation: Write() not supported");
        reader->Close();
        EXPECT_TRUE(channel->isClosed);
        EXPECT_FAILURE(reader->Read(buffer, 1), "QZIllegalState: Channel Closed");
    }
    EXPECT_FAILURE(BufferedReader::New(channel, -1), "QZIllegalArgument: size < 0");
}

TEST_F(Buffers, AWriterHoldsBytesBackUntilTheyDoNotFit)
{
    const std::string almost(8190, 'b');
    const std::string whole(8192, 'c');
    IQZChannel* writer = BufferedWriter::Create(channel, 8192);
    writer->Write("aaa", 3);
    EXPECT_THAT(channel->writes, ElementsAre());
    writer->Write(almost.data(), 8190);
    writer->Write("bb", 2);
    EXPECT_THAT(channel->writes, ElementsAre("aaa"));
    writer->Write(whole.data(), 8192);
    writer->Write("d", 1);
    writer->Close();
    writer->Close();
    EXPECT_THAT(channel->writes, ElementsAre("aaa", almost + "bb", whole, "d"));

    EXPECT_FAILURE(writer->Flush(), "QZIllegalState: Channel Closed");
    EXPECT_FAILURE(writer->Write("a", 1), "QZIllegalState: Channel Closed");
    EXPECT_FAILURE(writer->Read(buffer, 1), "QZUnsupportedOperation: Read() not supported");
}

struct Pipes : FoundationTest {
    static constexpr char kName[] = "\\\\.\\pipe\\kelto.test";

    static IQZNamedPipe* open() { return WinNamedPipe::Open(GetLiteral(kName), platform::kReadWrite); }
    static void staySilent(RawEnd& end) { end.read(1); }

    TestMachine machine;
    char byte = 0;
};

TEST_F(Pipes, OneThatNobodyServesIsNotFound)
{
    EXPECT_FAILURE(open(), StartsWith("QZFileNotFound: CreateFile('" + std::string(kName) + "') failed <2: "));
}

TEST_F(Pipes, CarryMoreThanTheSystemBuffersUntilThePeerHangsUp)
{
    constexpr int32_t kSize = 3'000'000;
    const RawServer server(kName, [](RawEnd& end) { end.write(end.read(kSize)); });
    IQZNamedPipe* pipe = open();
    EXPECT_GT(std::min(pipe->GetInputBufferSize(), pipe->GetOutputBufferSize()), 0);

    std::string sent(kSize, '\0');
    std::generate(sent.begin(), sent.end(), [next = 0]() mutable { return char(++next % 251); });
    std::string echoed(kSize, '\0');
    pipe->Write(sent.data(), kSize);
    ReadFully(pipe, echoed.data(), kSize);
    EXPECT_TRUE(echoed == sent);

    EXPECT_EQ(pipe->Read(&byte, 1), 0);
    EXPECT_FAILURE(pipe->Write("a", 1), StartsWith("QZSysError: WriteFile() failed <232: "));
}

TEST_F(Pipes, ATimeOutClosesThePipe)
{
    const RawServer server(kName, staySilent);
    IQZNamedPipe* pipe = open();
    EXPECT_FAILURE(pipe->SetTimeout(-1), "QZIllegalArgument: timeout < 0");
    EXPECT_FAILURE(pipe->SetTimeout(0.02)->Read(&byte, 1), "QZTimeOut: Pipe operation timed out");
    EXPECT_EQ(pipe->GetHandle(), platform::kInvalidHandle);
    EXPECT_FAILURE(pipe->Read(&byte, 1), StartsWith("QZSysError: ReadFile() failed <6: "));
    pipe->Close();
}

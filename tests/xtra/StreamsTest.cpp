/*
 * Checks that TDXWriteStream and TDXReadStream agree on one byte layout and fail with fixed
 * messages. A test writes through a THostStream, looks at the bytes it collected, then reopens it
 * and takes the items back in the order they were written, because nothing in the data marks where
 * an item starts. Refused operations are set up on the host stream, and FailureOf turns the
 * exception that follows into text to compare. A writer can also merely count, and then it needs
 * no stream at all.
 */
#include "host/HostStream.h"
#include "xtra/DXStreams.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// A host stream released at the end of the test.
struct THeldStream {
    explicit THeldStream(const TBytes& data = {}) : Stream(THostStream::Create(data)) {}
    // Locals are destroyed in reverse order, so a holder declared first in a test releases its
    // stream after the writers and readers made on it are gone.
    ~THeldStream() { Stream->Release(); }
    THostStream* operator->() const { return Stream; }
    THostStream* Stream;
};

// Runs the action and gives back the message of the EDXStreamException it raises. "no failure"
// matches neither expected message, so a call that wrongly succeeds fails the comparison. Other
// exceptions pass through to the test framework.
template <typename F>
std::string FailureOf(F&& action) {
    try {
        action();
    } catch (const EDXStreamException& failure) {
        return failure.what();
    }
    return "no failure";
}

TEST(Streams, WriteTheLittleEndianItemsBackToBack) {
    THeldStream host;
    TDXRef<TDXWriteStream> writer(new TDXWriteStream(host.Stream, false));
    writer->WriteByte(0xAB);
    writer->WriteWord(0x1234);
    writer->WriteInteger(-2);
    writer->WriteDouble(1.0);
    EXPECT_TRUE(writer->WriteString("hi"));
    const uint8_t raw[] = {9, 8};
    writer->WriteBuffer(raw, sizeof raw);
    // 1 + 2 + 4 + 8 bytes for the numbers, 2 + 2 for the counted string and 2 raw bytes.
    EXPECT_EQ(writer->Size(), 21);
    const TBytes expected = {0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0,   0, 0, 0,
                             0,    0,    0xF0, 0x3F, 2,    0,    'h',  'i', 9, 8};
    EXPECT_EQ(host->Data(), expected);

    TDXRef<TDXReadStream> reader(new TDXReadStream(host.Stream));
    // Without reopening, the reader would not start at the first byte written.
    ASSERT_EQ(host->Open(kMoaStreamOpen_Read, 0), ResultOk);
    EXPECT_EQ(reader->ReadByte(), 0xAB);
    EXPECT_EQ(reader->ReadWord(), 0x1234);
    EXPECT_EQ(reader->ReadInteger(), -2);
    EXPECT_EQ(reader->ReadDouble(), 1.0);
    EXPECT_EQ(reader->ReadString(), "hi");
    uint8_t back[2] = {};
    reader->ReadBuffer(back, sizeof back);
    EXPECT_EQ(back[1], 8);
    EXPECT_EQ(FailureOf([&] { reader->ReadByte(); }), "Could not read from stream");
}

TEST(Streams, EmptyAndOverlongStrings) {
    THeldStream host;
    TDXRef<TDXWriteStream> writer(new TDXWriteStream(host.Stream, false));
    writer->WriteString("");
    EXPECT_EQ(host->Data(), (TBytes{0, 0}));
    // The count in front of a string has 16 bits. 65537 is 0x10001, so the count keeps 1 and just
    // one character follows, which leaves count and text in step for the reader.
    writer->WriteString(std::string(65537, 'x'));
    EXPECT_EQ(host->Data(), (TBytes{0, 0, 1, 0, 'x'}));

    TDXRef<TDXReadStream> reader(new TDXReadStream(host.Stream));
    host->Open(kMoaStreamOpen_Read, 0);
    EXPECT_EQ(reader->ReadString(), "");
    EXPECT_EQ(reader->ReadString(), "x");
}

TEST(Streams, CountingOnlyCallsNoHostOperation) {
    THeldStream host;
    TDXRef<TDXWriteStream> writer(new TDXWriteStream(host.Stream, true));
    writer->WriteByte(1);
    writer->WriteWord(2);
    writer->WriteInteger(3);
    writer->WriteDouble(4.0);
    EXPECT_TRUE(writer->WriteString("ab"));
    EXPECT_EQ(writer->Size(), 19);
    EXPECT_EQ(host->Calls(), 0u);
    EXPECT_TRUE(host->Data().empty());

    TDXRef<TDXWriteStream> without(new TDXWriteStream(nullptr, true));
    without->WriteString("abc");
    EXPECT_EQ(without->Size(), 5);
}

TEST(Streams, RefusedReadsAndWritesRaiseTheSystemsMessages) {
    THeldStream full;
    full->RefuseWritesAfter(3);
    TDXRef<TDXWriteStream> writer(new TDXWriteStream(full.Stream, false));
    writer->WriteWord(1);
    // Three bytes are allowed. The first word takes two; the second would end at four, so it is
    // refused and Size stays at 2.
    EXPECT_EQ(FailureOf([&] { writer->WriteWord(2); }), "Could not write to stream");
    EXPECT_EQ(writer->Size(), 2);
    EXPECT_FALSE(writer->Write("a", 2, false));
    EXPECT_EQ(FailureOf([&] { writer->WriteString(""); }), "Could not write to stream");

    // A text's bytes do not raise: only the count before them does.
    THeldStream small;
    small->RefuseWritesAfter(3);
    TDXRef<TDXWriteStream> text(new TDXWriteStream(small.Stream, false));
    // The count fits in the three allowed bytes, but the three characters would end at five.
    EXPECT_FALSE(text->WriteString("abc"));
    EXPECT_EQ(text->Size(), 2);

    THeldStream damaged(TBytes{1, 0, 0, 0, 2, 0, 0, 0});
    damaged->RefuseReadsAfter(4);
    TDXRef<TDXReadStream> reader(new TDXReadStream(damaged.Stream));
    EXPECT_EQ(reader->ReadInteger(), 1);
    EXPECT_EQ(FailureOf([&] { reader->ReadInteger(); }), "Could not read from stream");
    EXPECT_FALSE(reader->Read(nullptr, 1, false));

    TDXRef<TDXReadStream> nothing(new TDXReadStream(nullptr));
    EXPECT_EQ(FailureOf([&] { nothing->ReadByte(); }), "Could not read from stream");
    TDXRef<TDXWriteStream> nowhere(new TDXWriteStream(nullptr, false));
    EXPECT_EQ(FailureOf([&] { nowhere->WriteByte(0); }), "Could not write to stream");
}

TEST(Streams, StringCountBeyondTheDataFailsWithoutReadingPastIt) {
    THeldStream truncated(TBytes{0xFF, 0xFF, 'a', 'b'});
    TDXRef<TDXReadStream> reader(new TDXReadStream(truncated.Stream));
    // The count promises 0xFFFF characters while two are present.
    EXPECT_EQ(FailureOf([&] { reader->ReadString(); }), "Could not read from stream");
    // The count and one chunk of text were asked for, and refused at the end of the data.
    EXPECT_EQ(truncated->Calls(), 2u);
}

TEST(Streams, CountOnlySizeStaysAtItsLargestValuePast2GiB) {
    TDXRef<TDXWriteStream> counter(new TDXWriteStream(nullptr, true));
    const uint8_t byte = 0;
    // There is a single byte behind the pointer, so counting must not touch the data.
    counter->WriteBuffer(&byte, 0x7FFFFFF0u);
    EXPECT_EQ(counter->Size(), 0x7FFFFFF0);
    // 0x7FFFFFF0 + 8 + 8 is 0x80000000, one more than INT32_MAX, so the size stops there instead
    // of turning negative.
    counter->WriteDouble(1.0);
    counter->WriteDouble(1.0);
    EXPECT_EQ(counter->Size(), INT32_MAX);
    counter->WriteBuffer(&byte, 0xFFFFFFFFu);
    EXPECT_EQ(counter->Size(), INT32_MAX);
}

TEST(Streams, AnswerTheirInterfaces) {
    TDXRef<TDXReadStream> reader(new TDXReadStream(nullptr));
    EXPECT_TRUE(DXQuery<IDXReadStream>(static_cast<IDXReadStream*>(reader.Get())));
    TDXRef<TDXWriteStream> writer(new TDXWriteStream(nullptr, true));
    EXPECT_TRUE(DXQuery<IDXWriteStream>(static_cast<IDXWriteStream*>(writer.Get())));
    EXPECT_FALSE(DXQuery<IDXReadStream>(static_cast<IDXWriteStream*>(writer.Get())));
}

} // namespace

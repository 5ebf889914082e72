/*
 * Takes WAVE files built in memory through loading, conversion and saving, and checks the bytes at
 * each stage. LoadWave fills the source format and the held samples, acmFormatSuggest completes a
 * target format from its tag, Convert re-encodes the samples, and SaveWave writes them out.
 * Convert relies on both formats, so loading and choosing a target come first.
 */
#include "audio/WaveConverter.h"

#include "tests/support/WavBuilder.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace testsupport;

// A file in memory, read from its start.
struct TFile : TMemoryStream {
    explicit TFile(std::span<const uint8_t> bytes) {
        Write(bytes);
        // The tests hand the stream to LoadWave without seeking, so the rewind has to happen here.
        SetPosition(0);
    }
};

TEST(WaveConverterTest, LoadsTheFormatAndDataPastAFactChunk) {
    const TBytes data = {0x55, 0xD5, 0x2A, 0xAA};
    TFile file(TWavBuilder()
                   .Format(2, 8000, 8, 6, true)
                   .Chunk("fact", TBytes{2, 0, 0, 0})
                   .Data(data)
                   .Chunk("LIST", TBytes(10, 'z'))
                   .Build());
    TWaveConverter converter;
    EXPECT_EQ(converter.MaxFormatSize, 50u);
    EXPECT_EQ(converter.LoadWave(file), 0);
    EXPECT_EQ(converter.SourceFormat.Format.FormatTag, WAVE_FORMAT_ALAW);
    EXPECT_EQ(converter.SourceFormat.Format.Channels, 2);
    // Loading leaves the converter at the start of the sample bytes alone, without headers or the
    // neighbouring chunks.
    EXPECT_EQ(converter.Position(), 0);
    EXPECT_EQ(TBytes(converter.Memory().begin(), converter.Memory().end()), data);

    // The flag below makes the tag a constraint on the suggestion, so it must be set before the
    // call.
    converter.TargetFormat.Format.FormatTag = WAVE_FORMAT_PCM;
    ASSERT_EQ(acmFormatSuggest(nullptr, &converter.SourceFormat.Format,
                               &converter.TargetFormat.Format, sizeof converter.TargetFormat,
                               ACM_FORMATSUGGESTF_WFORMATTAG),
              MMSYSERR_NOERROR);
    ASSERT_EQ(converter.Convert(), 0);
    // After the conversion the held data is PCM, and so is the saved header.
    EXPECT_EQ(converter.SourceFormat.Format.FormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(converter.SourceFormat.Format.BitsPerSample, 16);
    TMemoryStream saved;
    EXPECT_EQ(converter.SaveWave(saved), 0);
    const auto image = saved.Memory();
    // Each A-law byte expands to one 16-bit sample: 0x55 to -8, 0xD5 to 8, 0x2A to -32256 and 0xAA
    // to 32256.
    EXPECT_EQ(TBytes(image.begin(), image.end()),
              PcmWav(2, 8000, 16, Samples16(std::vector<int16_t>{-8, 8, -32256, 32256})));
}

// A file read call by call, as from disk.
struct TCountingFile : TFile {
    using TFile::TFile;
    size_t Read(std::span<uint8_t> buffer) override {
        // Counts calls, not bytes, so one large read costs the same as a small one.
        ++Reads;
        return TFile::Read(buffer);
    }
    int Reads = 0;
};

TEST(WaveConverterTest, FindsTheDataPastALargeChunkWithoutAReadPerByte) {
    const TBytes data = {0x55, 0xD5};
    TCountingFile file(TWavBuilder()
                           .Format(1, 8000, 8, 6)
                           .Chunk("LIST", TBytes(1 << 20, 'z'))
                           .Data(data)
                           .Chunk("JUNK", TBytes(1 << 20, 0))
                           .Build());
    TWaveConverter converter;
    converter.LoadWave(file);
    EXPECT_EQ(TBytes(converter.Memory().begin(), converter.Memory().end()), data);
    // Walking the first large chunk byte by byte would take over a million reads.
    EXPECT_LT(file.Reads, 10);
}

TEST(WaveConverterTest, ASixteenByteFormatLeavesTheExtraSizeZero) {
    TFile file(TWavBuilder().Format(1, 8000, 8, 7).Data(TBytes{1, 2}).Build());
    TWaveConverter converter;
    // Dirty memory proves that LoadWave writes the zero itself, since a 16-byte format chunk ends
    // before the extra size field.
    std::memset(&converter.SourceFormat, 0xEE, sizeof converter.SourceFormat);
    converter.LoadWave(file);
    EXPECT_EQ(converter.SourceFormat.Format.ExtraSize, 0);
    EXPECT_EQ(converter.SourceFormat.Format.FormatTag, WAVE_FORMAT_MULAW);
}

TEST(WaveConverterTest, ConvertAnswersTheCompressionManagersCodes) {
    TWaveConverter empty;
    EXPECT_EQ(empty.Convert(), static_cast<int32_t>(ACMERR_NOTPOSSIBLE));
    TFile file(TWavBuilder().Format(1, 8000, 16, 0x55).Data(TBytes{1, 2, 3, 4}).Build());
    TWaveConverter unknown;
    unknown.LoadWave(file);
    unknown.TargetFormat.Format.FormatTag = WAVE_FORMAT_PCM;
    EXPECT_EQ(acmFormatSuggest(nullptr, &unknown.SourceFormat.Format, &unknown.TargetFormat.Format,
                               sizeof unknown.TargetFormat, ACM_FORMATSUGGESTF_WFORMATTAG),
              ACMERR_NOTPOSSIBLE);
    EXPECT_EQ(unknown.Convert(), static_cast<int32_t>(ACMERR_NOTPOSSIBLE));
    // A refused conversion keeps the loaded bytes.
    EXPECT_EQ(unknown.Memory().size(), 4u);
}

} // namespace

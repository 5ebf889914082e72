#include "recorder/TaperWavUtilities.h"

#include "tests/support/WavBuilder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using testsupport::PcmWav;
using testsupport::Ramp;
using testsupport::ReadFile;
using testsupport::TBytes;
using testsupport::TTempDir;
using testsupport::TWavBuilder;
using testsupport::WriteFile;

TTaperResult Text(std::string_view text) {
    return TTaperResult::Text(std::string(text));
}

TBytes Le32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

TBytes Concat(std::initializer_list<TBytes> parts) {
    TBytes out;
    for (const TBytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TBytes Id(std::string_view id) {
    return TBytes(id.begin(), id.end());
}

TEST(TaperWavUtilitiesTest, GetFileFormatDescribesTheFileOrSaysWhy) {
    TTempDir dir;
    const struct {
        const char* Name;
        TBytes File;
        const char* Result;
    } cases[] = {
        {"five seconds", PcmWav(1, 44100, 16, TBytes(441000)),
         "[#SampleRate:44100,#BitsPerSample:16,#ChannelNumber:1,#Duration:5000]"},
        {"four and a half seconds", PcmWav(1, 44100, 16, TBytes(396900)),
         "[#SampleRate:44100,#BitsPerSample:16,#ChannelNumber:1,#Duration:4000]"},
        {"fmt after a list",
         TWavBuilder().Chunk("LIST", Id("INFO")).Format(2, 8000, 8).Data(TBytes(16000)).Build(),
         "[#SampleRate:8000,#BitsPerSample:8,#ChannelNumber:2,#Duration:1000]"},
        {"not riff", Concat({Id("RIFX"), PcmWav(1, 8000, 8, TBytes(4))}), "invalid file format"},
        {"empty", {}, "invalid file format"},
        {"three bytes", Id("RIF"), "invalid file format"},
        {"no fmt", TWavBuilder().Data(TBytes(8)).Build(), "invalid file format"},
        {"chunk size past the end", Concat({Id("RIFF"), Le32(0), Id("WAVEJUNK"), Le32(0xFFFFFFF0)}),
         "invalid file format"},
        {"fmt cut short", Concat({Id("RIFF"), Le32(0), Id("WAVEfmt "), Le32(16), TBytes(6)}),
         "invalid file format"},
    };
    for (const auto& [name, file, result] : cases) {
        SCOPED_TRACE(name);
        WriteFile(dir.File("a.wav"), file);
        EXPECT_EQ(GetFileFormat(dir.File("a.wav")), Text(result));
    }
    EXPECT_EQ(GetFileFormat(dir.File("missing.wav")), Text("File Not Found"));
    EXPECT_EQ(GetFileFormat(dir.Path().string()), Text("File Not Found"));

    WriteFile(dir.File("zero.wav"),
              TWavBuilder().FormatRaw(1, 1, 8000, 0, 1, 8).Data(TBytes(8)).Build());
    EXPECT_THROW(GetFileFormat(dir.File("zero.wav")), EWavError);
}

// Each cue's position differs from its sample offset, which is what the list reports; the times
// are the offsets in ms rounded to the nearest whole number (44099 at 44100 Hz is 999.98).
TEST(TaperWavUtilitiesTest, GetCuePointListGivesSampleOffsetsTimesLabelsAndNotes) {
    TTempDir dir;
    EXPECT_EQ(GetCuePointList(dir.File("missing.wav")), Text("[]"));
    WriteFile(dir.File("plain.wav"), PcmWav(1, 8000, 8, TBytes(10)));
    EXPECT_EQ(GetCuePointList(dir.File("plain.wav")), Text("[]"));

    const struct {
        uint32_t Position;
        uint32_t SampleOffset;
        const char* Entry;
    } cues[] = {
        {7, 22050, "[#SampleOffSet:22050,#TimeOffset:500,#Name:\"Intro\",#Description:\"soft\"]"},
        {0, 44099, "[#SampleOffSet:44099,#TimeOffset:1000,#Name:\"say 'hi'\",#Description:\"\"]"},
        {44099, 44101, "[#SampleOffSet:44101,#TimeOffset:1000,#Name:\"\",#Description:\"\"]"},
        {1, 44121, "[#SampleOffSet:44121,#TimeOffset:1000,#Name:\"\",#Description:\"\"]"},
        {2, 44123, "[#SampleOffSet:44123,#TimeOffset:1001,#Name:\"\",#Description:\"\"]"},
    };
    TBytes cueChunk = Le32(static_cast<uint32_t>(std::size(cues)));
    std::string expected = "[";
    uint32_t id = 1;
    for (const auto& [position, offset, entry] : cues) {
        cueChunk = Concat(
            {cueChunk, Le32(id++), Le32(position), Id("data"), Le32(0), Le32(0), Le32(offset)});
        expected += (expected.size() > 1 ? "," : "") + std::string(entry);
    }
    auto sub = [](std::string_view id, uint32_t cueId, std::string_view text) {
        TBytes out = Concat(
            {Id(id), Le32(static_cast<uint32_t>(5 + text.size())), Le32(cueId), Id(text), {0}});
        if (text.size() % 2 == 0) {
            out.push_back(0);
        }
        return out;
    };
    const TBytes file =
        TWavBuilder()
            .Format(1, 44100, 16)
            .Data(TBytes(100))
            .Chunk("cue ", cueChunk)
            .Chunk("LIST", Concat({Id("adtl"), sub("labl", 1, "Intro"), sub("note", 1, "soft"),
                                   sub("labl", 2, "say \"hi\"")}))
            .Build();
    WriteFile(dir.File("cues.wav"), file);
    EXPECT_EQ(GetCuePointList(dir.File("cues.wav")), Text(expected + "]"));
}

TEST(TaperWavUtilitiesTest, ConcatFilesChecksPresenceAndFormat) {
    TTempDir dir;
    WriteFile(dir.File("a16.wav"), PcmWav(1, 8000, 16, Ramp(10, 1, 16)));
    WriteFile(dir.File("b16.wav"), PcmWav(2, 8000, 16, Ramp(10, 2, 16)));
    WriteFile(dir.File("c8.wav"), PcmWav(1, 8000, 8, Ramp(10, 1, 8)));
    WriteFile(dir.File("d11k.wav"), PcmWav(1, 11025, 16, Ramp(10, 1, 16)));

    EXPECT_EQ(ConcatFiles(dir.File("a16.wav"), dir.File("c8.wav"), dir.File("out.wav")),
              Text("invalid file format"));
    EXPECT_EQ(ConcatFiles(dir.File("a16.wav"), dir.File("d11k.wav"), dir.File("out.wav")),
              Text("invalid file format"));
    EXPECT_EQ(ConcatFiles(dir.File("a16.wav"), dir.File("nope.wav"), dir.File("out.wav")),
              Text("File Not Found"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.wav")));

    EXPECT_EQ(ConcatFiles(dir.File("b16.wav"), dir.File("a16.wav"), dir.File("out.wav")), Text(""));
    const TBytes joined = ReadFile(dir.File("out.wav"));
    EXPECT_EQ(joined.size(), 44u + 40 + 40);
    EXPECT_EQ(GetFileFormat(dir.File("out.wav")),
              Text("[#SampleRate:8000,#BitsPerSample:16,#ChannelNumber:2,#Duration:0]"));

    WriteFile(dir.File("text.wav"), Id("hello there"));
    EXPECT_THROW(ConcatFiles(dir.File("text.wav"), dir.File("text.wav"), dir.File("out.wav")),
                 EWavError);
    EXPECT_EQ(ReadFile(dir.File("out.wav")), joined);
}

TEST(TaperWavUtilitiesTest, TruncateFileCutsExactlyTheTimeRange) {
    TTempDir dir;
    const TBytes data = Ramp(44100 * 3, 2, 16);
    WriteFile(dir.File("src.wav"),
              TWavBuilder().Format(2, 44100, 16).Chunk("LIST", Id("INFO")).Data(data).Build());

    EXPECT_EQ(TruncateFile(dir.File("src.wav"), dir.File("cut.wav"), 1000, 2000),
              TTaperResult::Integer(1));
    const TBytes cut = ReadFile(dir.File("cut.wav"));
    ASSERT_EQ(cut.size(), 44u + 176400);
    EXPECT_TRUE(std::equal(cut.begin() + 44, cut.end(), data.begin() + 176400));

    EXPECT_EQ(TruncateFile(dir.File("missing.wav"), dir.File("x.wav"), 0, 10),
              TTaperResult::Integer(0));
    EXPECT_EQ(TruncateFile(dir.File("src.wav"), dir.File("x.wav"), 0, 9000),
              TTaperResult::Integer(0));
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.wav")));
    WriteFile(dir.File("zero.wav"),
              TWavBuilder().FormatRaw(1, 1, 8000, 8000, 0, 8).Data(TBytes(8)).Build());
    EXPECT_EQ(TruncateFile(dir.File("zero.wav"), dir.File("x.wav"), 0, 1),
              TTaperResult::Integer(0));

    // The selected file: loaded once, cut many times, then forgotten.
    EXPECT_EQ(TruncateFile(dir.File("src.wav")), TTaperResult());
    EXPECT_EQ(SelectedWav().Data, data);
    EXPECT_EQ(TruncateFile(dir.File("piece.wav"), 1000, 2000), TTaperResult::Integer(1));
    EXPECT_EQ(ReadFile(dir.File("piece.wav")), cut);
    EXPECT_EQ(TruncateFile(dir.File("tail.wav"), 2500, 9000), TTaperResult::Integer(1));
    EXPECT_EQ(ReadFile(dir.File("tail.wav")).size(), 44u + 88200);
    EXPECT_EQ(TruncateFile(dir.File("none.wav"), 5000, 6000), TTaperResult::Integer(0));
    EXPECT_EQ(TruncateFile(dir.File("not there.wav")), TTaperResult());
    EXPECT_EQ(SelectedWav().Data, data);
    EXPECT_EQ(TruncateFile(""), TTaperResult());
    EXPECT_TRUE(SelectedWav().Data.empty());
    EXPECT_EQ(SelectedWav().Format.SamplesPerSec, 44100u);
    EXPECT_EQ(TruncateFile(dir.File("none.wav"), 0, 1000), TTaperResult::Integer(0));
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.wav")));
}

TEST(TaperWavUtilitiesTest, ExtractSamplesListsTheValues) {
    TTempDir dir;
    TBytes data(8000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i);
    }
    WriteFile(dir.File("m8.wav"), PcmWav(1, 8000, 8, data));
    EXPECT_EQ(ExtractSamples(dir.File("m8.wav"), 0, 1000, 4), Text("[0,208,160,112]"));
    EXPECT_EQ(ExtractSamples(dir.File("m8.wav"), 0, 1000, 0), Text("[0]"));
    EXPECT_EQ(ExtractSamples(dir.File("m8.wav"), 900, 100, 2), Text("[0,144]"));
    EXPECT_EQ(ExtractSamples(dir.File("missing.wav"), 0, 1000, 4), TTaperResult());

    WriteFile(dir.File("zero.wav"),
              TWavBuilder().FormatRaw(1, 1, 8000, 8000, 0, 8).Data(TBytes(8)).Build());
    EXPECT_THROW(ExtractSamples(dir.File("zero.wav"), 0, 1000, 4), EWavError);
}

TEST(TaperWavUtilitiesTest, MillisecondsBecomeWholeFramesRoundingHalvesToEven) {
    const struct {
        uint32_t BytesPerSecond;
        uint16_t BlockAlign;
        int32_t Ms;
        int32_t Offset;
    } cases[] = {{176400, 4, 1000, 176400}, {3000, 1, 500, 1500}, {3, 1, 500, 2}, {3, 1, 1500, 4},
                 {44100, 2, 1, 44},         {44100, 4, -1, -44},  {8000, 3, 1, 6}};
    for (const auto& [rate, align, ms, offset] : cases) {
        TWavFormat format;
        format.AvgBytesPerSec = rate;
        format.BlockAlign = align;
        EXPECT_EQ(MsToByteOffset(format, ms), offset) << rate << " " << align << " " << ms;
    }
    TWavFormat huge;
    huge.AvgBytesPerSec = 4000000000u;
    huge.BlockAlign = 4;
    EXPECT_THROW(MsToByteOffset(huge, 1000000), EWavError);
}

} // namespace

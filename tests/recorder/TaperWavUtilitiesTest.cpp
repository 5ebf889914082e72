/*
 * Runs the WAV commands for describing, cue listing, joining, cutting and sampling on small files
 * built byte by byte in a temporary directory, then compares the returned TTaperResult and the
 * bytes written. The one-argument TruncateFile fills the state behind SelectedWav(), and the
 * three-argument cut reads it, so a selection has to come first. That selection outlives the test
 * that made it, which is why the tests clear it again with an empty path. Failures are told apart
 * by form: a text, zero or default result, an optional reason string, or a thrown EWavError or
 * EListTooLong.
 */
#include "recorder/TaperWavUtilities.h"

#include "audio/AudioMessages.h"
#include "tests/support/WavBuilder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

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

// Lowest byte first, as RIFF stores its numbers: 8036 is 0x1F64 and becomes 64 1F 00 00.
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

// Copies the characters with no terminating zero and no length check, so it serves for four-letter
// chunk ids as well as for longer runs such as "WAVEJUNK" or label text.
TBytes Id(std::string_view id) {
    return TBytes(id.begin(), id.end());
}

TEST(TaperWavUtilitiesTest, GetFileFormatDescribesTheFileOrSaysWhy) {
    TTempDir dir;
    // Also the source for the "riff of another form" case, which swaps the first 12 bytes for a
    // header of its own. The size written there, 8036, is the 8000 data bytes plus the 36 header
    // bytes that follow the size field.
    const TBytes oneSecond = PcmWav(1, 8000, 8, TBytes(8000));
    // The duration is data bytes over bytes per second, cut down to whole seconds but given in ms:
    // 396900 / 88200 is 4.5 and reports 4000. The malformed files all get the same text, whether
    // the RIFF id, the fmt chunk or the bytes a chunk promises are absent.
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
        {"riff of another form",
         Concat(
             {Id("RIFF"), Le32(8036), Id("RMP3"), TBytes(oneSecond.begin() + 12, oneSecond.end())}),
         "[#SampleRate:8000,#BitsPerSample:8,#ChannelNumber:1,#Duration:1000]"},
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
    // A directory exists but is no file to read, so it gets the same answer as a missing path.
    EXPECT_EQ(GetFileFormat(dir.Path().string()), Text("File Not Found"));

    WriteFile(dir.File("zero.wav"),
              TWavBuilder().FormatRaw(1, 1, 8000, 0, 1, 8).Data(TBytes(8)).Build());
    // No duration without bytes per second: the script call fails.
    try {
        GetFileFormat(dir.File("zero.wav"));
        ADD_FAILURE() << "no failure";
    } catch (const EWavError& error) {
        EXPECT_NE(std::string(error.what()).find("0 bytes per second"), std::string::npos)
            << error.what();
    }

    // Walked by chunk sizes: an odd chunk's pad byte before "fmt " is passed over.
    WriteFile(
        dir.File("padded.wav"),
        TWavBuilder().Chunk("JUNK", TBytes(3, 'j')).Format(1, 8000, 8).Data(TBytes(16000)).Build());
    EXPECT_EQ(GetFileFormat(dir.File("padded.wav")),
              Text("[#SampleRate:8000,#BitsPerSample:8,#ChannelNumber:1,#Duration:2000]"));
}

// Each cue's position differs from its sample offset, which is what the list reports; the times
// are the offsets in ms rounded to the nearest whole number (44099 at 44100 Hz is 999.98).
TEST(TaperWavUtilitiesTest, GetCuePointListGivesSampleOffsetsTimesLabelsAndNotes) {
    TTempDir dir;
    // For cues a missing file is no error: it gives the same empty list as a file without a cue
    // chunk.
    EXPECT_EQ(GetCuePointList(dir.File("missing.wav")), Text("[]"));
    WriteFile(dir.File("plain.wav"), PcmWav(1, 8000, 8, TBytes(10)));
    EXPECT_EQ(GetCuePointList(dir.File("plain.wav")), Text("[]"));

    // The offsets 44121 and 44123 lie on either side of a half: 1000.48 ms goes down to 1000 and
    // 1000.52 goes up to 1001. The expected entry for cue 2 has single quotes where its label has
    // double ones, which would otherwise end the quoted string early. Cues without a label or note
    // still get both fields, left empty.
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
    // A cue chunk is a count followed by one 24-byte record per cue. The count is written first
    // here, and the loop appends the records with ids from 1, which the labels and notes below
    // refer to.
    TBytes cueChunk = Le32(static_cast<uint32_t>(std::size(cues)));
    std::string expected = "[";
    uint32_t id = 1;
    for (const auto& [position, offset, entry] : cues) {
        cueChunk = Concat(
            {cueChunk, Le32(id++), Le32(position), Id("data"), Le32(0), Le32(0), Le32(offset)});
        expected += (expected.size() > 1 ? "," : "") + std::string(entry);
    }
    // Builds one labl or note entry. Its size counts the 4-byte cue id, the text and the closing
    // zero, hence 5 + length.
    auto sub = [](std::string_view id, uint32_t cueId, std::string_view text) {
        TBytes out = Concat(
            {Id(id), Le32(static_cast<uint32_t>(5 + text.size())), Le32(cueId), Id(text), {0}});
        // RIFF chunks start on even offsets. An even text length makes 5 + length odd, so a pad
        // byte follows that the size does not count: "soft" has size 9 and takes 10 bytes, while
        // "Intro" has size 10 and needs none.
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
    // Ramp takes a count of frames, so the 10 frames are 20 bytes in a16.wav, 40 in b16.wav and 10
    // in c8.wav.
    WriteFile(dir.File("a16.wav"), PcmWav(1, 8000, 16, Ramp(10, 1, 16)));
    WriteFile(dir.File("b16.wav"), PcmWav(2, 8000, 16, Ramp(10, 2, 16)));
    WriteFile(dir.File("c8.wav"), PcmWav(1, 8000, 8, Ramp(10, 1, 8)));
    WriteFile(dir.File("d11k.wav"), PcmWav(1, 11025, 16, Ramp(10, 1, 16)));

    // Bit width and sample rate have to agree between the two files. A differing channel count is
    // accepted, as the stereo and mono join below shows.
    EXPECT_EQ(ConcatFiles(dir.File("a16.wav"), dir.File("c8.wav"), dir.File("out.wav")),
              Text("invalid file format"));
    EXPECT_EQ(ConcatFiles(dir.File("a16.wav"), dir.File("d11k.wav"), dir.File("out.wav")),
              Text("invalid file format"));
    EXPECT_EQ(ConcatFiles(dir.File("a16.wav"), dir.File("nope.wav"), dir.File("out.wav")),
              Text("File Not Found"));
    // None of the three refusals may leave an output behind. This has to be checked before the
    // join below creates out.wav.
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.wav")));

    EXPECT_EQ(ConcatFiles(dir.File("b16.wav"), dir.File("a16.wav"), dir.File("out.wav")), Text(""));
    const TBytes joined = ReadFile(dir.File("out.wav"));
    // The 20 bytes of mono a16.wav take 40 in the result: the second file is widened to the two
    // channels of the first, so its 10 frames stay 10 frames.
    EXPECT_EQ(joined.size(), 44u + 40 + 40);
    EXPECT_EQ(GetFileFormat(dir.File("out.wav")),
              Text("[#SampleRate:8000,#BitsPerSample:16,#ChannelNumber:2,#Duration:0]"));

    // No RIFF file at all, which sets apart two outcomes: paired with itself it throws, paired
    // with a real WAV it returns the format text.
    WriteFile(dir.File("text.wav"), Id("hello there"));
    // Files without a format are no case of differing formats: the join itself fails.
    EXPECT_THROW(ConcatFiles(dir.File("text.wav"), dir.File("text.wav"), dir.File("out.wav")),
                 EWavError);
    EXPECT_EQ(ConcatFiles(dir.File("text.wav"), dir.File("a16.wav"), dir.File("out.wav")),
              Text("invalid file format"));
    // Both failures left the earlier output byte for byte as it was, so a failed join must not
    // open or empty its destination first.
    EXPECT_EQ(ReadFile(dir.File("out.wav")), joined);
}

TEST(TaperWavUtilitiesTest, TruncateFileCutsExactlyTheTimeRange) {
    TTempDir dir;
    // Three seconds of 16-bit stereo at 176400 bytes a second, 529200 bytes in all. The byte
    // counts below follow from that rate.
    const TBytes data = Ramp(44100 * 3, 2, 16);
    WriteFile(dir.File("src.wav"),
              TWavBuilder().Format(2, 44100, 16).Chunk("LIST", Id("INFO")).Data(data).Build());

    EXPECT_EQ(TruncateFile(dir.File("src.wav"), dir.File("cut.wav"), 1000, 2000),
              TTaperResult::Integer(1));
    const TBytes cut = ReadFile(dir.File("cut.wav"));
    ASSERT_EQ(cut.size(), 44u + 176400);
    // One second in is byte 176400 of the data, not of the file: the source has a LIST chunk ahead
    // of its data, and the cut starts right behind a plain 44-byte header.
    EXPECT_TRUE(std::equal(cut.begin() + 44, cut.end(), data.begin() + 176400));

    EXPECT_EQ(TruncateFile(dir.File("missing.wav"), dir.File("x.wav"), 0, 10),
              TTaperResult::Integer(0));
    // A range past the data ends with it, as the cut of the selected file below does.
    EXPECT_EQ(TruncateFile(dir.File("src.wav"), dir.File("x.wav"), 0, 9000),
              TTaperResult::Integer(1));
    // The output is rebuilt from format and data alone, so the LIST chunk of the source does not
    // reach it even when the whole range is kept.
    EXPECT_EQ(ReadFile(dir.File("x.wav")), PcmWav(2, 44100, 16, data));
    std::filesystem::remove(dir.File("x.wav"));
    WriteFile(dir.File("zero.wav"),
              TWavBuilder().FormatRaw(1, 1, 8000, 8000, 0, 8).Data(TBytes(8)).Build());
    EXPECT_EQ(TruncateFile(dir.File("zero.wav"), dir.File("x.wav"), 0, 1),
              TTaperResult::Integer(0));

    // The selected file: loaded once, cut many times, then forgotten.
    EXPECT_EQ(TruncateFile(dir.File("src.wav")), TTaperResult());
    EXPECT_EQ(SelectedWav().Data, data);
    EXPECT_EQ(TruncateFile(dir.File("piece.wav"), 1000, 2000), TTaperResult::Integer(1));
    EXPECT_EQ(ReadFile(dir.File("piece.wav")), cut);
    // From 2500 ms to the end of three seconds leaves half a second, 88200 bytes.
    EXPECT_EQ(TruncateFile(dir.File("tail.wav"), 2500, 9000), TTaperResult::Integer(1));
    EXPECT_EQ(ReadFile(dir.File("tail.wav")).size(), 44u + 88200);
    // A start past the end is refused here with 0, unlike the four-argument cut, which writes an
    // empty WAV for such a range.
    EXPECT_EQ(TruncateFile(dir.File("none.wav"), 5000, 6000), TTaperResult::Integer(0));
    // A file that cannot be found does not disturb the selection: the data loaded earlier is still
    // there and can still be cut.
    EXPECT_EQ(TruncateFile(dir.File("not there.wav")), TTaperResult());
    EXPECT_EQ(SelectedWav().Data, data);
    // An empty path drops the samples but leaves the format fields as they were, so emptiness has
    // to be judged by Data and not by Format. The next cut then finds nothing to take and returns
    // 0.
    EXPECT_EQ(TruncateFile(""), TTaperResult());
    EXPECT_TRUE(SelectedWav().Data.empty());
    EXPECT_EQ(SelectedWav().Format.SamplesPerSec, 44100u);
    EXPECT_EQ(TruncateFile(dir.File("none.wav"), 0, 1000), TTaperResult::Integer(0));
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.wav")));
}

// The four-argument cut takes only the data chunk's bytes, whatever lies around it.
TEST(TaperWavUtilitiesTest, TruncateFileNeverTakesOtherChunksForSamples) {
    TTempDir dir;
    TBytes data(8000);
    for (size_t i = 0; i < data.size(); ++i) {
        // Neighbouring bytes differ by 3, wrapping at 256, so a piece taken from a slightly wrong
        // offset does not compare equal.
        data[i] = static_cast<uint8_t>(i * 3);
    }
    const TBytes cue = Concat({Le32(1), Le32(1), Le32(0), Id("data"), Le32(0), Le32(0), Le32(0)});
    // The 2000 bytes of bext come before the data. A cut that counted on samples at byte 44 would
    // pick up bytes of that chunk instead.
    WriteFile(dir.File("src.wav"), TWavBuilder()
                                       .Format(1, 8000, 8)
                                       .Chunk("bext", TBytes(2000, 0xEE))
                                       .Data(data)
                                       .Chunk("cue ", cue)
                                       .Chunk("LIST", Id("INFO"))
                                       .Build());
    // At 8 bytes per ms, 500..2000 asks for bytes 4000..16000 and is clipped to 8000. A start at
    // or past the end gives an empty piece, as does 250..250. An end before the start stands for
    // the end of the data: 900..100 yields 7200..8000. A negative start is refused, even in the
    // range -1..0.
    const struct {
        int32_t StartMs, EndMs;
        // The data bytes the piece holds; none for a refused cut.
        std::optional<std::pair<size_t, size_t>> Piece;
    } cases[] = {
        {-100, 100, std::nullopt},  {-1, 0, std::nullopt},      {500, 2000, {{4000, 8000}}},
        {0, 1000, {{0, 8000}}},     {2000, 1500, {{0, 0}}},     {1000, 5000, {{0, 0}}},
        {250, 250, {{2000, 2000}}}, {900, 100, {{7200, 8000}}},
    };
    for (const auto& [startMs, endMs, piece] : cases) {
        SCOPED_TRACE(std::to_string(startMs) + ".." + std::to_string(endMs));
        std::string reason;
        EXPECT_EQ(TruncateFile(dir.File("src.wav"), dir.File("cut.wav"), startMs, endMs, &reason),
                  TTaperResult::Boolean(piece.has_value()));
        if (!piece) {
            EXPECT_NE(reason.find(AudioMessages::RangeBeforeStart), std::string::npos) << reason;
            EXPECT_FALSE(std::filesystem::exists(dir.File("cut.wav")));
            continue;
        }
        EXPECT_EQ(ReadFile(dir.File("cut.wav")),
                  PcmWav(1, 8000, 8,
                         TBytes(data.begin() + static_cast<std::ptrdiff_t>(piece->first),
                                data.begin() + static_cast<std::ptrdiff_t>(piece->second))));
        // Removed so that the next round reads or misses its own output and not this one.
        std::filesystem::remove(dir.File("cut.wav"));
    }
}

TEST(TaperWavUtilitiesTest, ExtractSamplesListsTheValues) {
    TTempDir dir;
    TBytes data(8000);
    for (size_t i = 0; i < data.size(); ++i) {
        // Byte i holds i modulo 256, so the expected values can be worked out from the offsets.
        data[i] = static_cast<uint8_t>(i);
    }
    WriteFile(dir.File("m8.wav"), PcmWav(1, 8000, 8, data));
    // Four points over 8000 bytes are 2000 apart. Byte 2000 holds 2000 - 7 * 256 = 208, byte 4000
    // holds 160 and byte 6000 holds 112; the end itself is not sampled.
    EXPECT_EQ(ExtractSamples(dir.File("m8.wav"), 0, 1000, 4), Text("[0,208,160,112]"));
    // A count of 0 is treated as one point, which also keeps the step from being a division by
    // zero.
    EXPECT_EQ(ExtractSamples(dir.File("m8.wav"), 0, 1000, 0), Text("[0]"));
    // The values are those of bytes 0 and 400, the same as for 0..100 ms. A reversed range is thus
    // read differently here than by TruncateFile, which runs from the start to the end of the
    // data.
    EXPECT_EQ(ExtractSamples(dir.File("m8.wav"), 900, 100, 2), Text("[0,144]"));
    EXPECT_EQ(ExtractSamples(dir.File("missing.wav"), 0, 1000, 4), TTaperResult());

    WriteFile(dir.File("zero.wav"),
              TWavBuilder().FormatRaw(1, 1, 8000, 8000, 0, 8).Data(TBytes(8)).Build());
    EXPECT_THROW(ExtractSamples(dir.File("zero.wav"), 0, 1000, 4), EWavError);
}

// Points are whole frames a whole number of frames apart, and never outside the data: a step
// of 441 bytes on 16-bit audio would read half of one sample and half of the next.
TEST(TaperWavUtilitiesTest, ExtractSamplesStepsWholeFramesInsideTheData) {
    TTempDir dir;
    const TBytes cue = Concat({Le32(1), Le32(1), Le32(0), Id("data"), Le32(0), Le32(0), Le32(0)});
    // Writes one second of the same frame over and over. A read that began inside a sample or at
    // the second channel would show up as a changed or swapped value. The cue chunk after the data
    // does the same for a read past the end.
    const auto write = [&](const std::string& name, uint16_t channels, uint32_t rate, uint16_t bits,
                           std::initializer_list<int16_t> frame) {
        TBytes data;
        for (uint32_t i = 0; i < rate; ++i) {
            for (const int16_t value : frame) {
                data.push_back(static_cast<uint8_t>(value));
                if (bits == 16) {
                    data.push_back(static_cast<uint8_t>(value >> 8));
                }
            }
        }
        WriteFile(dir.File(name),
                  TWavBuilder().Format(channels, rate, bits).Data(data).Chunk("cue ", cue).Build());
        return dir.File(name);
    };
    const std::string mono = write("mono.wav", 1, 44100, 16, {1000});
    const std::string stereo = write("stereo.wav", 2, 44100, 16, {1000, -1000});
    const std::string bytes = write("bytes.wav", 2, 11025, 8, {10, 200});
    const auto repeated = [](std::initializer_list<int32_t> frame, size_t points) {
        std::string list = "[";
        for (size_t i = 0; i < points; ++i) {
            for (const int32_t value : frame) {
                list += (list.size() > 1 ? "," : "") + std::to_string(value);
            }
        }
        return Text(list + "]");
    };
    // Points can be fewer than Count. From 999 ms, 88111.8 bytes round to 88112, frame 44056,
    // which leaves 44 of the 44100 frames; the step is at least one frame, so 44 points come back
    // for 100. A start at the end of the data still gives one point, the last frame.
    const struct {
        std::string Path;
        int32_t StartMs, EndMs, Count;
        std::initializer_list<int32_t> Frame;
        size_t Points;
    } cases[] = {
        {mono, 0, 1000, 200, {1000}, 200},  {stereo, 0, 1000, 200, {1000, -1000}, 200},
        {bytes, 0, 1000, 7, {10, 200}, 7},  {stereo, 0, 1000, 30000, {1000, -1000}, 30000},
        {mono, 1000, 1000, 1, {1000}, 1},   {stereo, 1000, 2000, 3, {1000, -1000}, 1},
        {mono, 999, 1000, 100, {1000}, 44},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Path + " " + std::to_string(test.StartMs) + ".." +
                     std::to_string(test.EndMs) + " " + std::to_string(test.Count));
        EXPECT_EQ(ExtractSamples(test.Path, test.StartMs, test.EndMs, test.Count),
                  repeated(test.Frame, test.Points));
    }
}

// A list longer than the host's strings is refused before it is read or made.
TEST(TaperWavUtilitiesTest, ExtractSamplesRefusesAListLongerThanAString) {
    TTempDir dir;
    // Starts from a 44-byte header with no data and patches in the sizes: the data size at byte 40
    // and the RIFF size, 36 more, at byte 4, both lowest byte first.
    TBytes header = PcmWav(1, 44100, 16, {});
    const uint32_t dataSize = 1u << 30;
    for (int i = 0; i < 4; ++i) {
        header[40 + i] = static_cast<uint8_t>(dataSize >> (8 * i));
        header[4 + i] = static_cast<uint8_t>((36 + dataSize) >> (8 * i));
    }
    WriteFile(dir.File("long.wav"), header);
    // Growing the file fills it with zeros, so a gigabyte of samples exists without being built in
    // memory, and the short list at the end reads as zeros.
    std::filesystem::resize_file(dir.File("long.wav"), 44 + uint64_t{dataSize});
    // "-32768," for each value and the brackets.
    const int32_t fits = static_cast<int32_t>((MaxListText - 2) / 7);
    for (const int32_t count : {2000000000, fits + 1}) {
        try {
            ExtractSamples(dir.File("long.wav"), 0, 600000, count);
            ADD_FAILURE() << count << " points were listed";
        } catch (const EListTooLong& error) {
            EXPECT_NE(std::string(error.what()).find(TaperMessages::AskForFewerPoints),
                      std::string::npos);
        }
    }
    EXPECT_EQ(ExtractSamples(dir.File("long.wav"), 0, 600000, 3), Text("[0,0,0]"));
}

TEST(TaperWavUtilitiesTest, MillisecondsBecomeWholeFramesRoundingHalvesToEven) {
    // The byte offset is rounded first, halves going to the even number: 3 bytes a second for 500
    // ms is 1.5 and gives 2, for 1500 ms it is 4.5 and gives 4. It is then cut down to a multiple
    // of BlockAlign: 8 bytes in frames of 3 become 6, not 9.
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
    // 4,000,000,000 bytes a second over 1000 seconds is 4 * 10^12, far more than 32 bits hold. It
    // has to throw, since a wrapped offset could look like a valid position.
    EXPECT_THROW(MsToByteOffset(huge, 1000000), EWavError);
}

// Text that spells "data" inside another chunk is no data chunk: the chunks are walked by size.
TEST(TaperWavUtilitiesTest, BytesInsideAnotherChunkAreNeverTakenForTheData) {
    TTempDir dir;
    TBytes data(8000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    // Shaped like a real data chunk, with id, size 4 and four bytes. A plain search for "data"
    // would stop here and return 200 to 203 as samples.
    const TBytes decoy = Concat({Id("xxdata"), Le32(4), TBytes{200, 201, 202, 203}, TBytes(20)});
    WriteFile(dir.File("bext.wav"),
              TWavBuilder().Format(1, 8000, 8).Chunk("bext", decoy).Data(data).Build());
    WriteFile(dir.File("plain.wav"), PcmWav(1, 8000, 8, data));

    EXPECT_EQ(ExtractSamples(dir.File("bext.wav"), 0, 1000, 5),
              ExtractSamples(dir.File("plain.wav"), 0, 1000, 5));
    EXPECT_EQ(TruncateFile(dir.File("bext.wav"), dir.File("cut.wav"), 250, 500),
              TTaperResult::Integer(1));
    EXPECT_EQ(ReadFile(dir.File("cut.wav")),
              PcmWav(1, 8000, 8, TBytes(data.begin() + 2000, data.begin() + 4000)));

    // A size that runs past the end of the file is no size: the walk looks on inside.
    const TBytes format = Concat({TBytes{1, 0, 1, 0}, Le32(8000), Le32(8000), TBytes{1, 0, 8, 0}});
    WriteFile(dir.File("lying.wav"),
              TWavBuilder().Chunk("fmt ", format, 0x7FFFFFF0).Data(data).Build());
    // Equal lists mean that the fmt fields were still read from the chunk with the false size, and
    // that the data chunk behind it was found.
    EXPECT_EQ(ExtractSamples(dir.File("lying.wav"), 0, 1000, 5),
              ExtractSamples(dir.File("plain.wav"), 0, 1000, 5));
}

// One gate decides what the commands that write can read, with one reason each: a format they
// cannot use is refused before anything is written. The commands that only read describe and
// sample what the file states, failing only where their arithmetic cannot work.
TEST(TaperWavUtilitiesTest, TheFormatGateRefusesWhatTheCommandsCannotRead) {
    TTempDir dir;
    const TBytes imaExtra{2, 0, 0xF9, 0x01};
    const struct {
        const char* Name;
        TBytes File;
        const char* Info;
        const char* Reason;
    } cases[] = {
        {"no channels", TWavBuilder().FormatRaw(1, 0, 8000, 8000, 1, 8).Data(TBytes(800)).Build(),
         "[#SampleRate:8000,#BitsPerSample:8,#ChannelNumber:0,#Duration:0]", "0 channels"},
        {"no rate", TWavBuilder().FormatRaw(1, 1, 0, 8000, 1, 8).Data(TBytes(800)).Build(),
         "[#SampleRate:0,#BitsPerSample:8,#ChannelNumber:1,#Duration:0]", "sample rate is 0"},
        {"no block align",
         TWavBuilder().FormatRaw(1, 1, 8000, 8000, 0, 8).Data(TBytes(800)).Build(),
         "[#SampleRate:8000,#BitsPerSample:8,#ChannelNumber:1,#Duration:0]", "block align is 0"},
        {"no width", TWavBuilder().FormatRaw(1, 1, 8000, 8000, 1, 0).Data(TBytes(800)).Build(),
         "[#SampleRate:8000,#BitsPerSample:0,#ChannelNumber:1,#Duration:0]", "0 bits"},
        {"12 bits", TWavBuilder().FormatRaw(1, 1, 8000, 16000, 2, 12).Data(TBytes(800)).Build(),
         "[#SampleRate:8000,#BitsPerSample:12,#ChannelNumber:1,#Duration:0]", "whole number"},
        {"ima adpcm",
         TWavBuilder().FormatRaw(0x11, 1, 8000, 4055, 256, 4, imaExtra).Data(TBytes(1024)).Build(),
         "[#SampleRate:8000,#BitsPerSample:4,#ChannelNumber:1,#Duration:0]", "compressed"},
    };
    WriteFile(dir.File("good.wav"), PcmWav(1, 8000, 8, TBytes(800)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(dir.File("in.wav"), c.File);
        EXPECT_EQ(GetFileFormat(dir.File("in.wav")), Text(c.Info));
        std::string reason;
        // The range 0..50 ms lies inside the 100 ms that 800 bytes at 8000 a second make, so the
        // refusal must come from the format. The reason string shows which check made it.
        EXPECT_EQ(TruncateFile(dir.File("in.wav"), dir.File("out.wav"), 0, 50, &reason),
                  TTaperResult::Integer(0));
        EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
        reason.clear();
        EXPECT_EQ(
            ConcatFiles(dir.File("in.wav"), dir.File("good.wav"), dir.File("out.wav"), &reason),
            Text("invalid file format"));
        EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
        // The two-step path has no reason string, so the gate shows there just as a cut that
        // returns 0.
        TruncateFile(dir.File("in.wav"));
        EXPECT_EQ(TruncateFile(dir.File("out.wav"), 0, 50), TTaperResult::Integer(0));
        // Sampling steps in frames, so a block align of 0 is the one case here that its arithmetic
        // cannot handle. The other odd formats still give a list.
        if (std::string_view(c.Name) == "no block align") {
            EXPECT_THROW(ExtractSamples(dir.File("in.wav"), 0, 50, 4), EWavError);
        } else {
            EXPECT_TRUE(ExtractSamples(dir.File("in.wav"), 0, 50, 4).AsText().starts_with('['));
        }
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.wav")));
    }
    // Leaves no selection behind for later tests, since it is not tied to this directory.
    TruncateFile("");

    // Cue times need only the sample rate.
    const TBytes cue =
        Concat({Le32(1), Le32(1), Le32(0), Id("data"), Le32(0), Le32(0), Le32(4000)});
    // Channels, bytes per second and block align are all 0, yet offset 4000 at 8000 Hz still gives
    // 500 ms. With the rate at 0, below, there is nothing to divide by and the call throws.
    WriteFile(
        dir.File("cues.wav"),
        TWavBuilder().FormatRaw(1, 0, 8000, 0, 0, 8).Data(TBytes(800)).Chunk("cue ", cue).Build());
    EXPECT_EQ(GetCuePointList(dir.File("cues.wav")),
              Text("[[#SampleOffSet:4000,#TimeOffset:500,#Name:\"\",#Description:\"\"]]"));
    WriteFile(
        dir.File("cues.wav"),
        TWavBuilder().FormatRaw(1, 1, 0, 8000, 1, 8).Data(TBytes(800)).Chunk("cue ", cue).Build());
    EXPECT_THROW(GetCuePointList(dir.File("cues.wav")), EWavError);
}

// A destination whose owner made it read-only is refused, not replaced.
TEST(TaperWavUtilitiesTest, ReadOnlyDestinationsAreLeftAlone) {
    TTempDir dir;
    WriteFile(dir.File("a.wav"), PcmWav(1, 8000, 8, TBytes(8000, 9)));
    const TBytes kept{'k', 'e', 'p', 't'};
    WriteFile(dir.File("locked.wav"), kept);
    std::filesystem::permissions(dir.File("locked.wav"), std::filesystem::perms::owner_read);
    std::string reason;
    // Source and range are valid, so the destination is what is refused. The same obstacle shows
    // up three ways: 0 with a reason here, an exception from ConcatFiles, and a bare 0 from the
    // cut of the selected file.
    EXPECT_EQ(TruncateFile(dir.File("a.wav"), dir.File("locked.wav"), 0, 500, &reason),
              TTaperResult::Integer(0));
    EXPECT_NE(reason.find("read-only"), std::string::npos) << reason;
    EXPECT_THROW(ConcatFiles(dir.File("a.wav"), dir.File("a.wav"), dir.File("locked.wav")),
                 EWavError);
    TruncateFile(dir.File("a.wav"));
    EXPECT_EQ(TruncateFile(dir.File("locked.wav"), 0, 500), TTaperResult::Integer(0));
    TruncateFile("");
    EXPECT_EQ(ReadFile(dir.File("locked.wav")), kept);
}

} // namespace

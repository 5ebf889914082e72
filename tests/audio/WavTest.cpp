/*
 * Tests the WAV model and its format checks by building files byte by byte and comparing what is
 * loaded, saved, cut, joined or sampled. TBytesOut and the small helpers under it lay out bytes
 * without TWav's own writer, so a mistake in that writer cannot hide in the expectation. Several
 * tests run twice, with the samples in memory and with just the file to read from, because both
 * ways must give the same result. The last two exchange files with sox, ffmpeg and ffprobe, which
 * must be installed.
 */
#include "audio/UWav.h"
#include "audio/WavReader.h"
#include "tests/support/Shell.h"
#include "tests/support/WavBuilder.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

// Entries hold a string, which a byte dump of the record would hide.
static void PrintTo(const TAdtlComment& entry, std::ostream* out) {
    *out << "{kind " << static_cast<int>(entry.Kind) << ", cue " << entry.CueId << ", \""
         << entry.Text << "\"}";
}

namespace {

using testsupport::PcmWav;
using testsupport::Ramp;
using testsupport::ReadFile;
using testsupport::Samples16;
using testsupport::TBytes;
using testsupport::TTempDir;
using testsupport::TWavBuilder;
using testsupport::WriteFile;

// Little-endian bytes written in order, for the files a test expects.
struct TBytesOut {
    // Each method appends here and returns the object, so a whole file reads as one chain that
    // ends by taking this field.
    TBytes Bytes;
    TBytesOut& Id(std::string_view text) {
        Bytes.insert(Bytes.end(), text.begin(), text.end());
        return *this;
    }
    TBytesOut& U16(uint16_t value) {
        Bytes.push_back(static_cast<uint8_t>(value));
        Bytes.push_back(static_cast<uint8_t>(value >> 8));
        return *this;
    }
    // The low half goes first, which together with U16 gives little-endian order: 0x00010002
    // becomes 02 00 01 00.
    TBytesOut& U32(uint32_t value) { return U16(static_cast<uint16_t>(value)).U16(value >> 16); }
    TBytesOut& Raw(std::span<const uint8_t> bytes) {
        Bytes.insert(Bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    TBytesOut& Format(uint16_t channels, uint32_t rate, uint16_t bits) {
        // The 16 bytes of a plain PCM format block. For 2 channels at 8000 Hz with 16 bits the
        // align is 4 and the byte rate 32000.
        const auto align = static_cast<uint16_t>(channels * bits / 8);
        return U16(1).U16(channels).U32(rate).U32(rate * align).U16(align).U16(bits);
    }
};

// Its position lies 100 past its sample offset, so mixing up the two fields shows.
TBytes Cue(uint32_t id, uint32_t offset) {
    // One record of 24 bytes. Cue(7, 2) has position 102 and sample offset 2.
    return TBytesOut().U32(id).U32(offset + 100).Id("data").U32(0).U32(0).U32(offset).Bytes;
}

TBytes CueChunk(std::initializer_list<std::pair<uint32_t, uint32_t>> cues) {
    TBytesOut out;
    // The count leads the records, so a chunk of n cues is 4 + 24 * n bytes long: 28 for one.
    out.U32(static_cast<uint32_t>(cues.size()));
    for (const auto& [id, offset] : cues) {
        out.Raw(Cue(id, offset));
    }
    return out.Bytes;
}

// A sub-chunk of an adtl list as other writers pad it: the size excludes the pad byte.
TBytes Labl(std::string_view id, uint32_t cueId, std::string_view text) {
    TBytesOut out;
    // The size covers the cue id, the text and its closing zero. For "one" that is 8 and even; for
    // "two!" it is 9, so a pad byte follows that the size leaves out.
    out.Id(id).U32(static_cast<uint32_t>(4 + text.size() + 1)).U32(cueId).Id(text).Raw(TBytes{0});
    if (text.size() % 2 == 0) {
        out.Raw(TBytes{0});
    }
    return out.Bytes;
}

TWavFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
    const auto align = static_cast<uint16_t>(channels * bits / 8);
    return {1, channels, rate, rate * align, align, bits};
}

TWav Loaded(const std::string& fileName, bool loadData = true) {
    TWav wav;
    // A file that cannot be opened leaves the model as it was, so a wrong name shows up as default
    // values in the checks.
    wav.LoadFromFile(fileName, loadData);
    return wav;
}

std::string Shell(const std::string& command) {
    return testsupport::RunShell(command).Output;
}

TBytes SoxRawData(const std::string& fileName) {
    const std::string raw = Shell("sox '" + fileName + "' -t raw - 2>/dev/null");
    return TBytes(raw.begin(), raw.end());
}

TEST(WavTest, SaveToFileWritesEveryHeldChunkInItsPlaceToTheByte) {
    TTempDir dir;
    TWav wav;
    wav.Format = Pcm(1, 8000, 8);
    // Three bytes, an odd count: the expected file has the next chunk id straight after them.
    wav.Data = {1, 2, 3};
    wav.Fact = {3, 0, 0, 0};
    wav.CuePoints = {{7, 102, {'d', 'a', 't', 'a'}, 0, 0, 2}};
    wav.Plst = {9, 9};
    // Covers three text cases: an empty text, one that needs a pad byte, and a labelled text with
    // its extra fields.
    wav.Adtl.Entries = {{TAdtlKind::Label, 7, ""},
                        {TAdtlKind::Note, 7, "ab"},
                        {TAdtlKind::LabeledText, 7, "x", 2, {'r', 'g', 'n', ' '}, 1, 2, 3, 4}};
    wav.Smpl = {5, 6};
    wav.Inst = {8};
    ASSERT_TRUE(wav.SaveToFile(dir.File("out.wav")));

    // The empty label is stored as one space, so its size is 4 + 1 + 1 = 6. The note needs 4 + 2 +
    // 1 = 7 and its pad byte is counted, giving 8. The labelled text has 20 bytes of fields, then
    // 2 for the text and its zero, giving 22.
    const TBytes list = TBytesOut()
                            .Id("adtl")
                            .Id("labl")
                            .U32(6)
                            .U32(7)
                            .Id(" ")
                            .Raw(TBytes{0})
                            .Id("note")
                            .U32(8)
                            .U32(7)
                            .Id("ab")
                            .Raw(TBytes{0, 0})
                            .Id("ltxt")
                            .U32(22)
                            .U32(7)
                            .U32(2)
                            .Id("rgn ")
                            .U16(1)
                            .U16(2)
                            .U16(3)
                            .U16(4)
                            .Id("x")
                            .Raw(TBytes{0})
                            .Bytes;
    TBytesOut expected;
    expected.Id("RIFF").U32(0).Id("WAVEfmt ").U32(16).Format(1, 8000, 8).Id("data").U32(3);
    expected.Raw(TBytes{1, 2, 3}).Id("fact").U32(4).Raw(wav.Fact);
    expected.Id("cue ").U32(28).Raw(CueChunk({{7, 2}})).Id("plst").U32(2).Raw(wav.Plst);
    expected.Id("LIST").U32(static_cast<uint32_t>(list.size())).Raw(list);
    expected.Id("smpl").U32(2).Raw(wav.Smpl).Id("inst").U32(1).Raw(wav.Inst);
    TBytes& bytes = expected.Bytes;
    // The file is 196 bytes long, and the size leaves out the first 8, so 188 replaces the 0
    // written at the start.
    const auto riffSize = static_cast<uint32_t>(bytes.size() - 8);
    std::copy_n(TBytesOut().U32(riffSize).Bytes.begin(), 4, bytes.begin() + 4);
    EXPECT_EQ(ReadFile(dir.File("out.wav")), bytes);
    // Saving also updates the model itself, not just the file.
    EXPECT_EQ(wav.RiffSize, static_cast<int32_t>(riffSize));

    const TWav back = Loaded(dir.File("out.wav"));
    EXPECT_EQ(back.Data, wav.Data);
    EXPECT_EQ(back.Fact, wav.Fact);
    EXPECT_EQ(back.CuePoints, wav.CuePoints);
    EXPECT_EQ(back.Smpl, wav.Smpl);
    EXPECT_EQ(back.Inst, wav.Inst);
    ASSERT_EQ(back.Adtl.Entries.size(), 3u);
    // The empty label does not survive the round trip: it comes back as the space that was
    // written.
    EXPECT_EQ(back.Adtl.Entries[0].Text, " ");
    EXPECT_EQ(back.Adtl.Entries[1], wav.Adtl.Entries[1]);
    EXPECT_EQ(back.Adtl.Entries[2], wav.Adtl.Entries[2]);
}

TEST(WavTest, SaveToFileWithoutDataWritesNothing) {
    TTempDir dir;
    TWav wav;
    wav.Format = Pcm(1, 8000, 8);
    wav.Fact = {1, 0, 0, 0};
    // A fact chunk alone is not enough; without samples the save answers false and must not even
    // leave a temporary file.
    EXPECT_FALSE(wav.SaveToFile(dir.File("out.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.wav")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(WavTest, LoadsWithOrWithoutTheData) {
    TTempDir dir;
    const TBytes data = Ramp(10, 2, 16);
    WriteFile(dir.File("a.wav"), PcmWav(2, 22050, 16, data));
    const TWav with = Loaded(dir.File("a.wav"), true);
    const TWav without = Loaded(dir.File("a.wav"), false);
    for (const TWav* wav : {&with, &without}) {
        EXPECT_EQ(wav->Format, Pcm(2, 22050, 16));
        // 44 is the length of the plain header, 40 is 10 frames of 4 bytes, and the RIFF size is
        // 36 + 40 = 76. All three are known even when the samples are not read.
        EXPECT_EQ(wav->DataOffset, 44);
        EXPECT_EQ(wav->DataSize, 40);
        EXPECT_EQ(wav->RiffSize, 76);
        EXPECT_EQ(wav->FileName, dir.File("a.wav"));
    }
    EXPECT_EQ(with.Data, data);
    EXPECT_TRUE(without.Data.empty());

    TWav untouched = with;
    // A load from a missing file changes nothing: name and samples stay those of the earlier load.
    untouched.LoadFromFile(dir.File("missing.wav"), true);
    EXPECT_EQ(untouched.FileName, dir.File("a.wav"));
    EXPECT_EQ(untouched.Data, data);

    untouched.Clear();
    EXPECT_TRUE(untouched.FileName.empty());
    EXPECT_EQ(untouched.RiffSize, -1);
    EXPECT_EQ(untouched.DataOffset, -1);
    EXPECT_EQ(untouched.DataSize, -1);
    EXPECT_TRUE(untouched.Data.empty());
    // Clear keeps the format, unlike the other fields checked here.
    EXPECT_EQ(untouched.Format, Pcm(2, 22050, 16));
}

TEST(WavTest, WalksPastPadBytesLongFormatsInfoListsAndTrailingBytes) {
    TTempDir dir;
    const TBytes odd = {10, 20, 30};
    const TBytes info =
        TBytesOut().Id("INFO").Raw(Labl("INAM", 0, "title")).Raw(Labl("ISFT", 0, "x")).Bytes;
    const TBytes adtl =
        TBytesOut().Id("adtl").Raw(Labl("labl", 1, "one")).Raw(Labl("note", 2, "two!")).Bytes;
    const TBytes file = TWavBuilder()
                            .Format(1, 8000, 8, 1, true)
                            .Data(odd)
                            .Chunk("cue ", CueChunk({{1, 0}, {2, 2}}))
                            .Chunk("LIST", info)
                            .Chunk("LIST", adtl)
                            .Trailing(TBytes{1, 2, 3})
                            .Build();
    WriteFile(dir.File("a.wav"), file);
    const TWav wav = Loaded(dir.File("a.wav"));
    EXPECT_EQ(wav.Format, Pcm(1, 8000, 8));
    EXPECT_EQ(wav.Data, odd);
    EXPECT_EQ(wav.DataSize, 3);
    ASSERT_EQ(wav.LastCueIndex(), 1);
    TCuePointInfo info0, info1;
    wav.GetCuePoint(0, info0);
    wav.GetCuePoint(1, info1);
    EXPECT_EQ(info0.Label, "one");
    EXPECT_EQ(info0.Note, "");
    // 2 is the sample offset; taking the position field by mistake would give 102.
    EXPECT_EQ(info1.SampleOffset, 2);
    EXPECT_EQ(info1.Note, "two!");

    // One to three bytes cannot hold a chunk id, and the samples already loaded must survive them.
    for (size_t trailing = 1; trailing <= 3; ++trailing) {
        SCOPED_TRACE(trailing);
        WriteFile(dir.File("t.wav"), TWavBuilder()
                                         .Format(1, 8000, 8)
                                         .Data(TBytes{1, 2})
                                         .Trailing(TBytes(trailing, 'd'))
                                         .Build());
        EXPECT_EQ(Loaded(dir.File("t.wav")).Data, (TBytes{1, 2}));
    }
}

TEST(WavTest, CuePointsTakeTheLastMatchingLabelAndNote) {
    TTempDir dir;
    const TBytes adtl = TBytesOut()
                            .Id("adtl")
                            .Raw(Labl("labl", 1, "first"))
                            .Raw(Labl("labl", 3, "third"))
                            .Raw(Labl("note", 3, "old"))
                            .Raw(Labl("note", 3, "new"))
                            .Bytes;
    WriteFile(dir.File("a.wav"), TWavBuilder()
                                     .Format(1, 8000, 8)
                                     .Data(TBytes{1, 2})
                                     .Chunk("cue ", CueChunk({{1, 0}, {2, 1}, {3, 2}}))
                                     .Chunk("LIST", adtl)
                                     .Build());
    const TWav wav = Loaded(dir.File("a.wav"));
    TCuePointInfo info;
    // Index 1 is cue id 2, which has no label. Texts are matched by id; going by their place in
    // the list would give "third" here.
    wav.GetCuePoint(1, info);
    EXPECT_EQ(info.Label, "");
    wav.GetCuePoint(2, info);
    EXPECT_EQ(info.Label, "third");
    EXPECT_EQ(info.Note, "new");
    EXPECT_THROW(wav.GetCuePoint(3, info), EWavError);
    EXPECT_THROW(wav.GetCuePoint(-1, info), EWavError);
}

// What a load must leave in the model; the defaults are those of a model that found nothing.
struct TLoaded {
    // Cases name just the fields that differ from these defaults. Designated initialisers must
    // follow the order of declaration, so reordering the members breaks the table.
    int32_t RiffSize = -1;
    TWavFormat Format{};
    int32_t DataOffset = -1;
    int32_t DataSize = -1;
    TBytes Data{};
    TBytes Fact{};
    TBytes Smpl{};
    std::vector<TCuePoint> CuePoints{};
    std::vector<TAdtlComment> Entries{};
};

// Bytes that lie about their sizes: each loads exactly what the file holds, never more.
TEST(WavTest, LyingOrTruncatedFilesLoadWhatTheyHold) {
    const TBytes fmt16 = TBytesOut().Format(1, 8000, 8).Bytes;
    // The label claims 100 bytes but just 4 + 6 follow, and its text has no closing zero.
    const TBytes adtl = TBytesOut().Id("adtl").Id("labl").U32(100).U32(1).Id("no end").Bytes;
    // A label whose text runs to the list's end, with another chunk right behind the list.
    const TBytes cutLabel = TBytesOut().Id("adtl").Id("labl").U32(8).U32(1).Id("mark").Bytes;
    const TCuePoint cue{1, 101, {'d', 'a', 't', 'a'}, 0, 0, 1};
    // Sizes are cut to what the file holds. A cue count of 0xFFFFFFFF with one record behind it
    // loads one cue, and a data size of 0x7FFFFFF0 with two bytes behind it gives DataSize 2. A
    // RIFF size of 0xFFFFFFFF reads as -1 in the signed field. Files without a RIFF header are
    // still searched for chunks, and their RiffSize stays -1.
    const struct {
        const char* Name;
        TBytes File;
        TLoaded Expected;
    } cases[] = {
        {"empty", {}, {}},
        {"one byte", {'R'}, {}},
        {"three bytes", {'R', 'I', 'F'}, {}},
        {"truncated header",
         TBytesOut().Id("RIFF").U32(36).Id("WAVEfmt ").U32(16).U16(1).Bytes,
         {.RiffSize = 36}},
        {"cue count beyond the file",
         TBytesOut().Id("RIFF").U32(0).Id("WAVEcue ").U32(28).U32(0xFFFFFFFF).Raw(Cue(1, 1)).Bytes,
         {.RiffSize = 0, .CuePoints = {cue}}},
        {"data size beyond the file",
         TBytesOut()
             .Id("RIFF")
             .U32(0)
             .Id("WAVEfmt ")
             .U32(16)
             .Raw(fmt16)
             .Id("data")
             .U32(0x7FFFFFF0)
             .Raw(TBytes{1, 2})
             .Bytes,
         {.RiffSize = 0,
          .Format = Pcm(1, 8000, 8),
          .DataOffset = 44,
          .DataSize = 2,
          .Data = {1, 2}}},
        {"data size 4 GiB",
         TBytesOut()
             .Id("RIFF")
             .U32(0xFFFFFFFF)
             .Id("WAVEdata")
             .U32(0xFFFFFFFF)
             .Raw(TBytes(8, 1))
             .Bytes,
         {.RiffSize = -1, .DataOffset = 20, .DataSize = 8, .Data = TBytes(8, 1)}},
        {"fact size near 2^31",
         TBytesOut().Id("RIFF").U32(0).Id("WAVEfact").U32(0x80000001).U32(7).Bytes,
         {.RiffSize = 0, .Fact = {7, 0, 0, 0}}},
        {"list size near 2^31",
         TBytesOut().Id("RIFF").U32(0).Id("WAVELIST").U32(0x7FFFFFFF).Raw(adtl).Bytes,
         {.RiffSize = 0, .Entries = {{TAdtlKind::Label, 1, "no end"}}}},
        {"info size beyond the list",
         TBytesOut().Id("LIST").U32(12).Id("INFOINAM").U32(0xFFFFFFF0).Id("abcd").Bytes,
         {}},
        {"label without its zero",
         TBytesOut().Id("LIST").U32(static_cast<uint32_t>(adtl.size())).Raw(adtl).Bytes,
         {.Entries = {{TAdtlKind::Label, 1, "no end"}}}},
        {"label without its zero before another chunk",
         TBytesOut()
             .Id("LIST")
             .U32(static_cast<uint32_t>(cutLabel.size()))
             .Raw(cutLabel)
             .Id("smpl")
             .U32(2)
             .Raw(TBytes{5, 6})
             .Bytes,
         {.Smpl = {5, 6}, .Entries = {{TAdtlKind::Label, 1, "mark"}}}},
        {"cue header without count", TBytesOut().Id("WAVEcue ").U32(4).Bytes, {}},
        {"fmt without its block", TBytesOut().Id("fmt ").U32(16).U32(1).Bytes, {}},
    };
    TTempDir dir;
    for (const auto& [name, file, expected] : cases) {
        WriteFile(dir.File("bad.wav"), file);
        for (bool loadData : {true, false}) {
            SCOPED_TRACE(std::string(name) + (loadData ? " with data" : " without data"));
            TWav wav;
            // Broken content is no error for the loader; a throw would end the whole test at this
            // case.
            ASSERT_NO_THROW(wav.LoadFromFile(dir.File("bad.wav"), loadData));
            // Even an empty file counts as opened and leaves its name, unlike a missing one.
            EXPECT_EQ(wav.FileName, dir.File("bad.wav"));
            EXPECT_EQ(wav.RiffSize, expected.RiffSize);
            EXPECT_EQ(wav.Format, expected.Format);
            EXPECT_EQ(wav.DataOffset, expected.DataOffset);
            EXPECT_EQ(wav.DataSize, expected.DataSize);
            // Without the samples the sizes must still be the corrected ones, while Data stays
            // empty.
            EXPECT_EQ(wav.Data, loadData ? expected.Data : TBytes{});
            EXPECT_EQ(wav.Fact, expected.Fact);
            EXPECT_EQ(wav.Smpl, expected.Smpl);
            EXPECT_TRUE(wav.Plst.empty());
            EXPECT_TRUE(wav.Inst.empty());
            EXPECT_EQ(wav.CuePoints, expected.CuePoints);
            EXPECT_EQ(wav.Adtl.Entries, expected.Entries);
        }
    }
}

TEST(WavTest, ChunkIndexIgnoresLetterCase) {
    // The index is the chunk's place in a fixed list, or -1 for an unknown id. Case is ignored but
    // length is not: "fmt" without a space and "fmt  " with two do not match "fmt ".
    const std::pair<const char*, int> cases[] = {
        {"RIFF", 0},  {"wave", 1}, {"fmt ", 2},  {"DATA", 3},  {"fact", 4},  {"Cue ", 5},
        {"plst", 6},  {"LIST", 7}, {"labl", 8},  {"ltxt", 9},  {"note", 10}, {"smpl", 11},
        {"INST", 12}, {"fmt", -1}, {"junk", -1}, {"fmt  ", -1}};
    for (const auto& [id, index] : cases) {
        EXPECT_EQ(TWav::ChunkIndex(id), index) << id;
    }
}

TEST(WavTest, ReadAndWriteListKeepEveryEntryKind) {
    TAdtl adtl;
    adtl.Entries = {{TAdtlKind::Note, 4, "odd"},
                    {TAdtlKind::LabeledText, 5, "even", 9, {'s', 'c', 'r', 'p'}, 1, 2, 3, 4},
                    {TAdtlKind::Label, 6, "x"}};
    TBytes list;
    adtl.WriteList(list);
    // An extra byte behind the list, to catch a read that goes too far.
    list.push_back(0xEE);
    // The span points into `list`, so it is taken after the last push_back, which may move the
    // bytes. It skips the 4-byte "adtl" id that WriteList puts in front and ReadList does not
    // expect.
    TWavReader stream(std::span<const uint8_t>(list).subspan(4));
    TAdtl back;
    // An old entry, to show that reading replaces the entries and does not append to them.
    back.Entries = {{TAdtlKind::Label, 1, "replaced"}};
    // All bytes but the id in front and the extra byte behind: 69 - 5 = 64.
    back.ReadList(stream, static_cast<int32_t>(list.size() - 5));
    EXPECT_EQ(back.Entries, adtl.Entries);
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(list.size() - 5));
}

TEST(WavTest, ConcatenationConvertsTheSecondFilesChannels) {
    TTempDir dir;
    const TBytes stereo16 = Samples16(std::array<int16_t, 4>{1, -1, 2, -2});
    const TBytes mono16 = Samples16(std::array<int16_t, 3>{100, -200, 300});
    const TBytes stereo8 = {1, 2, 3, 4, 5, 6};
    const TBytes mono8 = {7, 8, 9};
    // The fact chunk comes before the samples, so the data does not start at byte 44, and the
    // joined file must not carry that chunk over.
    WriteFile(
        dir.File("s16.wav"),
        TWavBuilder().Format(2, 8000, 16).Chunk("fact", TBytes{4, 0, 0, 0}).Data(stereo16).Build());
    WriteFile(dir.File("m16.wav"), PcmWav(1, 8000, 16, mono16));
    WriteFile(dir.File("s8.wav"), PcmWav(2, 8000, 8, stereo8));
    WriteFile(dir.File("m8.wav"), PcmWav(1, 8000, 8, mono8));

    // The first file sets the format. A mono second file gives each sample twice, 7 8 9 becoming 7
    // 7 8 8 9 9; a stereo one gives just its left samples, 1 2 3 4 5 6 becoming 1 3 5.
    const struct {
        const char* First;
        const char* Second;
        uint16_t Channels;
        uint16_t Bits;
        TBytes Data;
    } cases[] = {
        {"s16.wav", "m16.wav", 2, 16,
         TBytesOut()
             .Raw(stereo16)
             .Raw(Samples16(std::array<int16_t, 6>{100, 100, -200, -200, 300, 300}))
             .Bytes},
        {"m16.wav", "s16.wav", 1, 16,
         TBytesOut().Raw(mono16).Raw(Samples16(std::array<int16_t, 2>{1, 2})).Bytes},
        {"s8.wav", "m8.wav", 2, 8, {1, 2, 3, 4, 5, 6, 7, 7, 8, 8, 9, 9}},
        {"m8.wav", "s8.wav", 1, 8, {7, 8, 9, 1, 3, 5}},
        {"m8.wav", "m8.wav", 1, 8, {7, 8, 9, 7, 8, 9}},
    };
    for (const auto& [first, second, channels, bits, data] : cases) {
        SCOPED_TRACE(std::string(first) + " + " + second);
        // Both models hold no samples, so the join has to fetch them from the files.
        TWav a = Loaded(dir.File(first), false);
        const TWav b = Loaded(dir.File(second), false);
        a.SaveConcatenated(dir.File("out.wav"), b);
        // A plain 44-byte header and the samples. For the first case these are 8 + 12 = 20 bytes,
        // with a RIFF size of 56.
        const TBytes expected = TBytesOut()
                                    .Id("RIFF")
                                    .U32(static_cast<uint32_t>(36 + data.size()))
                                    .Id("WAVEfmt ")
                                    .U32(16)
                                    .Format(channels, 8000, bits)
                                    .Id("data")
                                    .U32(static_cast<uint32_t>(data.size()))
                                    .Raw(data)
                                    .Bytes;
        EXPECT_EQ(ReadFile(dir.File("out.wav")), expected);
    }
}

TEST(WavTest, ConcatenationOntoItsOwnSourceKeepsTheSource) {
    TTempDir dir;
    const TBytes data = Ramp(100, 1, 16);
    WriteFile(dir.File("a.wav"), PcmWav(1, 8000, 16, data));
    TWav a = Loaded(dir.File("a.wav"), false);
    // The target is also the source of both halves. Emptying it for writing before the samples are
    // read would lose them, so the result must hold the 200 bytes twice.
    a.SaveConcatenated(dir.File("a.wav"), a);
    EXPECT_EQ(Loaded(dir.File("a.wav")).Data, TBytesOut().Raw(data).Raw(data).Bytes);
}

TEST(WavTest, ExtractToFileCopiesTheRangeBehindACanonicalHeader) {
    TTempDir dir;
    const TBytes data = Ramp(50, 2, 8);
    // The list chunk moves the samples away from byte 44, so a cut that assumed a plain header
    // would take the wrong bytes.
    WriteFile(dir.File("a.wav"), TWavBuilder()
                                     .Format(2, 8000, 8)
                                     .Chunk("LIST", TBytesOut().Id("INFO").Bytes)
                                     .Data(data)
                                     .Build());
    TWav wav = Loaded(dir.File("a.wav"), false);
    // Both numbers are byte offsets into the samples, not frames: 10 to 30 is 20 bytes.
    wav.ExtractToFile(dir.File("cut.wav"), 10, 30);
    EXPECT_EQ(ReadFile(dir.File("cut.wav")), TBytesOut()
                                                 .Raw(CanonicalHeader(Pcm(2, 8000, 8), 20))
                                                 .Raw(std::span(data).subspan(10, 20))
                                                 .Bytes);
    // The model takes over the size of the file just written: 36 + 20.
    EXPECT_EQ(wav.RiffSize, 56);
    // When the end lies before the start, the distance counts and the cut still begins at the
    // start: bytes 30 to 49, not 10 to 29.
    wav.ExtractToFile(dir.File("reverse.wav"), 30, 10);
    EXPECT_EQ(ReadFile(dir.File("reverse.wav")), TBytesOut()
                                                     .Raw(CanonicalHeader(Pcm(2, 8000, 8), 20))
                                                     .Raw(std::span(data).subspan(30, 20))
                                                     .Bytes);

    wav.ExtractToFile(dir.File("empty.wav"), 7, 7);
    EXPECT_EQ(ReadFile(dir.File("empty.wav")).size(), 44u);

    // The range is cut at the end of the data; one before it is refused.
    wav.ExtractToFile(dir.File("past.wav"), 60, 1000);
    EXPECT_EQ(ReadFile(dir.File("past.wav")), TBytesOut()
                                                  .Raw(CanonicalHeader(Pcm(2, 8000, 8), 40))
                                                  .Raw(std::span(data).subspan(60, 40))
                                                  .Bytes);
    EXPECT_THROW(wav.ExtractToFile(dir.File("before.wav"), -2, 10), EWavError);
    EXPECT_FALSE(std::filesystem::exists(dir.File("before.wav")));
    EXPECT_THROW(wav.ExtractToFile(dir.Path().string() + "/no/such/dir.wav", 0, 2), EWavError);

    // Cutting a file onto itself works as well, and must leave the first 20 bytes of its old
    // samples.
    wav.ExtractToFile(dir.File("a.wav"), 0, 20);
    EXPECT_EQ(Loaded(dir.File("a.wav")).Data, TBytes(data.begin(), data.begin() + 20));
    // The five are a, cut, reverse, empty and past, so neither the refused cuts nor the
    // replacement of a.wav left a file behind.
    const auto leftovers = std::distance(std::filesystem::directory_iterator(dir.Path()), {});
    EXPECT_EQ(leftovers, 5);
}

TEST(WavTest, CopyDataFromTakesTheRangeThatTheSourceHolds) {
    TWav source;
    source.Data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // A range with its end first takes the distance from its start, so 5 to 2 gives the three
    // bytes from 5 on. A range that runs past the ten bytes is cut, and one that starts at or
    // after their end is empty but no error.
    const struct {
        int32_t Start, End;
        TBytes Data;
    } cases[] = {{2, 5, {2, 3, 4}}, {5, 2, {5, 6, 7}}, {8, 20, {8, 9}},
                 {4, 4, {}},        {10, 12, {}},      {30, 40, {}}};
    for (const auto& [start, end, data] : cases) {
        TWav wav;
        wav.Data = {42};
        wav.CopyDataFrom(source, start, end);
        EXPECT_EQ(wav.Data, data) << start << ".." << end;
    }
    TWav wav;
    EXPECT_THROW(wav.CopyDataFrom(source, -1, 3), EWavError);
}

TEST(WavTest, ReadSamplePointsStepsThroughDataOrFile) {
    TTempDir dir;
    TBytes bytes8(2000);
    for (size_t i = 0; i < bytes8.size(); ++i) {
        // The pattern wraps at 256 and differs between neighbours, so a wrong step is visible.
        bytes8[i] = static_cast<uint8_t>(i * 7);
    }
    WriteFile(dir.File("m8.wav"), PcmWav(1, 8000, 8, bytes8));
    for (bool loadData : {true, false}) {
        const TWav wav = Loaded(dir.File("m8.wav"), loadData);
        TIntArray samples;
        // 1000 bytes in 10 points makes a step of 100, and each point takes one value, not an
        // average.
        wav.ReadSamplePoints(0, 1000, 10, samples);
        TIntArray expected;
        for (int i = 0; i < 10; ++i) {
            expected.push_back(bytes8[i * 100]);
        }
        EXPECT_EQ(samples, expected);
        // A count of 0 with a reversed range still gives one value, the first byte.
        wav.ReadSamplePoints(1500, 100, 0, samples);
        EXPECT_EQ(samples, TIntArray{bytes8[0]});
        // The range is cut to the 2000 bytes there are, so the two points lie 1000 apart.
        wav.ReadSamplePoints(-50, 99999, 2, samples);
        EXPECT_EQ(samples, (TIntArray{bytes8[0], bytes8[1000]}));
    }

    const TBytes stereo = Samples16(std::array<int16_t, 8>{-1, 1, -2, 2, -3, 3, -4, 4});
    WriteFile(dir.File("s16.wav"), PcmWav(2, 8000, 16, stereo));
    const TWav wav = Loaded(dir.File("s16.wav"), false);
    TIntArray samples;
    // 16 bytes are 4 frames; two points give every second frame, with the values of both channels
    // side by side.
    wav.ReadSamplePoints(0, 16, 2, samples);
    EXPECT_EQ(samples, (TIntArray{-1, 1, -3, 3}));

    // No more points than the range holds frames, each a whole frame inside the data.
    wav.ReadSamplePoints(0, 16, 8, samples);
    EXPECT_EQ(samples, (TIntArray{-1, 1, -2, 2, -3, 3, -4, 4}));
    // A start at the very end falls back to the last whole frame.
    wav.ReadSamplePoints(16, 16, 1, samples);
    EXPECT_EQ(samples, (TIntArray{-4, 4}));
    WriteFile(dir.File("m16.wav"), PcmWav(1, 8000, 16, TBytes{1, 0, 2}));
    WriteFile(dir.File("odd.wav"), PcmWav(1, 8000, 16, TBytes{1}));
    for (bool loadData : {true, false}) {
        // Three bytes hold one 16-bit sample and a half; the half is not read.
        Loaded(dir.File("m16.wav"), loadData).ReadSamplePoints(0, 3, 3, samples);
        EXPECT_EQ(samples, (TIntArray{1}));
        // With not one whole frame the result is a single 0 instead of nothing.
        Loaded(dir.File("odd.wav"), loadData).ReadSamplePoints(0, 1, 1, samples);
        EXPECT_EQ(samples, (TIntArray{0}));
    }

    TWav noFile;
    EXPECT_THROW(noFile.ReadSamplePoints(0, 10, 1, samples), EWavError);
}

// Extensible PCM of 16 bits gives its values; a layout the readers cannot take is refused by
// what it holds, not read as 16-bit values.
TEST(WavTest, ReadSamplePointsTakesOnlyExtensibleLayoutsItCanRead) {
    TTempDir dir;
    const TBytes pcmGuid{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    const TBytes stereo = Samples16(std::array<int16_t, 6>{-1, 1, -2, 2, -3, 3});
    for (const uint16_t bits : {16, 24}) {
        // 4 bytes a frame for 16 bits and 6 for 24, so the header agrees with itself and the width
        // alone decides.
        const auto align = static_cast<uint16_t>(2 * bits / 8);
        // 22 counts the bytes after the size field: 2 + 4 + 16.
        const TBytes layout = TBytesOut().U16(22).U16(bits).U32(3).Raw(pcmGuid).Bytes;
        WriteFile(dir.File("ext.wav"), TWavBuilder()
                                           .FormatRaw(WAVE_FORMAT_EXTENSIBLE, 2, 8000,
                                                      8000u * align, align, bits, layout)
                                           .Data(stereo)
                                           .Build());
        for (bool loadData : {true, false}) {
            SCOPED_TRACE(std::to_string(bits) + (loadData ? " loaded" : " from the file"));
            const TWav wav = Loaded(dir.File("ext.wav"), loadData);
            TIntArray samples;
            if (bits == 16) {
                wav.ReadSamplePoints(0, 12, 3, samples);
                EXPECT_EQ(samples, (TIntArray{-1, 1, -2, 2, -3, 3}));
                continue;
            }
            // The values must not be read at all, and the error has to say why; its text is
            // searched for the reason and not compared whole.
            try {
                wav.ReadSamplePoints(0, 12, 3, samples);
                ADD_FAILURE() << "read " << samples.size() << " values";
            } catch (const EWavError& error) {
                EXPECT_NE(std::string(error.what()).find("holds 24-bit samples"), std::string::npos)
                    << error.what();
            }
        }
    }
}

// The largest counts a header can hold: the arithmetic stays in range and the gate refuses the
// format, in every loader.
TEST(WavTest, HeadersWithTheLargestChannelAndWidthFieldsAreRefusedCleanly) {
    // 65535 * 65535 / 8 does not fit the 16-bit align, so it is held at 65535.
    const TWavFormat made = PcmFormat(65535, 44100, 65535);
    EXPECT_EQ(made.BlockAlign, 65535);
    // 65535u makes the product unsigned. 2890093500 fits 32 unsigned bits but would overflow a
    // signed int.
    EXPECT_EQ(made.AvgBytesPerSec, 65535u * 44100);
    EXPECT_NE(CheckFormat(made, TFormatNeed::Frames), TFormatFault::None);

    TTempDir dir;
    for (const uint16_t tag : {WAVE_FORMAT_PCM, WAVE_FORMAT_EXTENSIBLE}) {
        SCOPED_TRACE(tag);
        const TBytes layout =
            TBytesOut()
                .U16(22)
                .U16(65535)
                .U32(0)
                .U32(1)
                .Raw(TBytes{0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
                .Bytes;
        WriteFile(dir.File("huge.wav"),
                  TWavBuilder()
                      .FormatRaw(tag, 65535, 44100, UINT32_MAX, 65535, 65535, layout)
                      .Data(TBytes(64, 1))
                      .Build());
        // Loading accepts the header and keeps its numbers; refusing it is left to RequireFormat
        // and CheckFormat.
        const TWav wav = Loaded(dir.File("huge.wav"));
        EXPECT_EQ(wav.Format.Channels, 65535);
        EXPECT_THROW(RequireFormat(wav.Format, TFormatNeed::Frames, "cut"), EWavError);
        TWavReader reader(dir.File("huge.wav"));
        EXPECT_NE(CheckFormat(ReadLayout(reader).Format, TFormatNeed::Frames), TFormatFault::None);
    }
}

// The layout after an extensible block: plain PCM only for a PCM subformat of 8 or 16 bits in
// one or two channels, with a complete layout.
TEST(WavTest, ExtensibleBlocksResolveToPlainPcmOnlyForReadableLayouts) {
    const auto layout = [](uint16_t size, uint16_t validBits, uint32_t subformat) {
        return TBytesOut()
            .U16(size)
            .U16(validBits)
            .U32(3)
            .U32(subformat)
            .Raw(TBytes{0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
            .Bytes;
    };
    const auto extensible = [](uint16_t channels, uint16_t bits) {
        TWavFormat format = Pcm(channels, 8000, bits);
        format.FormatTag = WAVE_FORMAT_EXTENSIBLE;
        return format;
    };
    TBytes otherGuid = layout(22, 16, 1);
    otherGuid.back() ^= 1;
    TBytes cutShort = layout(22, 16, 1);
    // The size field still says 22 while one byte is missing.
    cutShort.pop_back();
    // Fewer valid bits than the container, 12 or 0 in 16, are accepted, but 20 in 16 are not. When
    // channels and width are both out of range, the text names both. The last row has a plain PCM
    // tag, so its extra bytes are ignored.
    const struct {
        TWavFormat Format;
        TBytes Extra;
        bool Plain;
        std::string Holds;
    } cases[] = {
        {extensible(2, 16), layout(22, 16, 1), true, ""},
        {extensible(1, 8), layout(22, 8, 1), true, ""},
        {extensible(2, 16), layout(22, 12, 1), true, ""},
        {extensible(2, 16), layout(22, 0, 1), true, ""},
        {extensible(2, 24), layout(22, 24, 1), false, "24-bit samples"},
        {extensible(6, 16), layout(22, 16, 1), false, "6 channels"},
        {extensible(6, 24), layout(22, 24, 1), false, "6 channels of 24-bit samples"},
        {extensible(1, 32), layout(22, 32, 3), false, "32-bit samples"},
        {extensible(2, 16), layout(22, 16, 3), false, "samples that are not PCM"},
        {extensible(2, 16), layout(22, 20, 1), false, "samples that are not PCM"},
        {extensible(2, 16), layout(20, 16, 1), false, "samples that are not PCM"},
        {extensible(2, 16), cutShort, false, "samples that are not PCM"},
        {extensible(2, 16), otherGuid, false, "samples that are not PCM"},
        {Pcm(2, 16, 16), layout(22, 16, 3), true, ""},
    };
    for (const auto& c : cases) {
        const TWavFormat resolved = ResolveExtensible(c.Format, c.Extra);
        SCOPED_TRACE(c.Holds + " " + std::to_string(c.Format.Channels));
        if (c.Plain) {
            TWavFormat plain = c.Format;
            plain.FormatTag = WAVE_FORMAT_PCM;
            EXPECT_EQ(resolved, plain);
            EXPECT_EQ(CheckFormat(resolved, TFormatNeed::Samples), TFormatFault::None);
        } else {
            // An unreadable layout comes back unchanged. It keeps the extensible tag, and
            // CheckFormat then reports the layout.
            EXPECT_EQ(resolved, c.Format);
            const TFormatFault fault = CheckFormat(resolved, TFormatNeed::Described);
            EXPECT_EQ(fault, TFormatFault::ExtensibleLayout);
            EXPECT_EQ(FormatFaultText(fault, resolved),
                      "the extensible format block holds " + c.Holds);
        }
    }
}

// Files that sox and ffmpeg write load with their format and sample bytes.
TEST(WavPeerTest, LoadsWhatSoxAndFfmpegWrite) {
    TTempDir dir;
    for (int bits : {8, 16}) {
        for (int channels : {1, 2}) {
            const std::string name =
                dir.File("sox" + std::to_string(bits) + "_" + std::to_string(channels) + ".wav");
            // Two tones, so the channels of a stereo file differ and a swap would show.
            Shell("sox -n -r 11025 -b " + std::to_string(bits) + " -c " + std::to_string(channels) +
                  " '" + name + "' synth 0.25 sine 300 sine 500 2>&1");
            const std::string ffName = name + ".ff.wav";
            // The samples are copied as they are; the title makes ffmpeg add a list chunk for the
            // loader to walk past.
            Shell("ffmpeg -v error -y -i '" + name + "' -c:a copy -metadata title=peer '" + ffName +
                  "'");
            for (const std::string& file : {name, ffName}) {
                SCOPED_TRACE(file);
                const TWav wav = Loaded(file);
                EXPECT_EQ(wav.Format,
                          Pcm(static_cast<uint16_t>(channels), 11025, static_cast<uint16_t>(bits)));
                // A quarter second at 11025 Hz is 2756 whole frames, which for 16-bit stereo makes
                // 11024 bytes.
                EXPECT_EQ(wav.Data.size(), 2756u * channels * bits / 8);
                EXPECT_EQ(wav.Data, SoxRawData(file));
            }
        }
    }
}

// Files we write read back through sox and ffprobe with the same format and samples: a save
// with cue points and labels, a cut, and a join that converts the channels of its second file.
TEST(WavPeerTest, SoxAndFfprobeReadWhatWeWrite) {
    for (uint16_t bits : {8, 16}) {
        for (uint16_t channels : {1, 2}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels");
            TTempDir dir;
            const size_t width = bits / 8;
            const size_t frame = width * channels;
            const TBytes data = Ramp(4410, channels, bits);
            WriteFile(dir.File("src.wav"), PcmWav(channels, 44100, bits, data));
            TWav wav = Loaded(dir.File("src.wav"));
            // The cue and its two texts put optional chunks into the saved file, which the outside
            // tools must get past without losing samples.
            wav.CuePoints = {{1, 0, {'d', 'a', 't', 'a'}, 0, 0, 100}};
            wav.Adtl.Entries = {{TAdtlKind::Label, 1, "mark"}, {TAdtlKind::Note, 1, ""}};
            wav.SaveToFile(dir.File("saved.wav"));
            // 400 and 4000 are multiples of the frame sizes used here, 1, 2 and 4 bytes, so the
            // cut does not split a frame.
            wav.ExtractToFile(dir.File("cut.wav"), 400, 4000);

            // The other channel count: a stereo file gives its left channel to a mono one, a
            // mono file gives each sample to both channels of a stereo one.
            const auto otherChannels = static_cast<uint16_t>(3 - channels);
            const TBytes other = Ramp(100, otherChannels, bits);
            WriteFile(dir.File("other.wav"), PcmWav(otherChannels, 44100, bits, other));
            wav.SaveConcatenated(dir.File("joined.wav"), Loaded(dir.File("other.wav"), false));
            TBytes joined = data;
            // Works out the expected join: it steps through the second file frame by frame and
            // writes the frame's first sample once for each channel of the first file. For 16-bit
            // stereo joined with mono the step is 2 bytes and each sample goes in twice.
            for (size_t at = 0; at < other.size(); at += width * otherChannels) {
                for (size_t copy = 0; copy < frame / width; ++copy) {
                    joined.insert(joined.end(), other.begin() + at, other.begin() + at + width);
                }
            }

            const std::pair<const char*, TBytes> outputs[] = {
                {"saved.wav", data},
                {"cut.wav", TBytes(data.begin() + 400, data.begin() + 4000)},
                {"joined.wav", joined}};
            // The line that ffprobe prints for the one stream, such as pcm_s16le,44100,2.
            const std::string probe = std::string(bits == 8 ? "pcm_u8" : "pcm_s16le") + ",44100," +
                                      std::to_string(channels) + "\n";
            for (const auto& [name, samples] : outputs) {
                SCOPED_TRACE(name);
                const std::string file = dir.File(name);
                EXPECT_EQ(SoxRawData(file), samples);
                EXPECT_EQ(Shell("ffprobe -v error -show_entries "
                                "stream=codec_name,sample_rate,channels -of csv=p=0 '" +
                                file + "'"),
                          probe);
            }
        }
    }
}

} // namespace

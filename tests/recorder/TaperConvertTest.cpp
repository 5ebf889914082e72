/*
 * Runs ConvertFileFormat on small WAV files in a temporary folder and judges it from outside: by
 * its answer, 1 or 0, the bytes of the output, the progress reports and the files left in the
 * folder. Expected audio is worked out again in the tests from the source samples, then wrapped by
 * PcmWav so that header and data are compared together. Listing the whole folder after a
 * conversion is what exposes forgotten intermediate files. Later tests cover refusals and their
 * reasons, files that already hold the intermediate names, and the virtual clock.
 */
#include "recorder/TaperConvert.h"

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "tests/support/WavBuilder.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// Returns a sorted set because directory iteration has no fixed order. Anything unexpected in the
// folder makes the comparison fail, whatever its name.
std::set<std::string> Files(const TTempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Reads a little-endian sample by its index, not its byte offset: bytes 0x34 0x12 give 0x1234, and
// 0x00 0x80 give -32768. In stereo data the channels of frame f are samples 2 * f and 2 * f + 1.
int16_t At(const TBytes& bytes, size_t sample) {
    return static_cast<int16_t>(bytes[2 * sample] | (bytes[2 * sample + 1] << 8));
}

// The sets fold repeated reports together, leaving only which pass numbers and totals occurred.
// Last stays -1 if no report came at all, which differs from a report of 0 percent.
struct TSeenProgress {
    std::set<int32_t> Passes;
    std::set<int32_t> Totals;
    int32_t Last = -1;
};

TConvertProgress Recorder(TSeenProgress& seen) {
    // Holds a reference to seen, which must outlive the conversion.
    return [&seen](int32_t pass, int32_t passes, int32_t percent) {
        seen.Passes.insert(pass);
        seen.Totals.insert(passes);
        seen.Last = percent;
    };
}

TEST(ConvertFileFormatTest, ChangesRateChannelsAndWidthInThreePassesAndLeavesOnlyTheResult) {
    TTempDir dir;
    const TBytes data = Ramp(44100, 2, 16);
    WriteFile(dir.File("in.wav"), PcmWav(2, 44100, 16, data));
    TSeenProgress seen;
    EXPECT_EQ(
        ConvertFileFormat(dir.File("in.wav"), dir.File("out.wav"), 22050, 8, 1, Recorder(seen)),
        TTaperResult::Integer(1));
    EXPECT_EQ(Files(dir), (std::set<std::string>{"in.wav", "out.wav"}));
    EXPECT_EQ(seen.Passes, (std::set<int32_t>{1, 2, 3}));
    EXPECT_EQ(seen.Totals, (std::set<int32_t>{3}));
    EXPECT_EQ(seen.Last, 100);

    // Every second frame, its two channels averaged, then the high byte made unsigned.
    TBytes expected;
    for (size_t frame = 0; frame < 44100; frame += 2) {
        // The division drops the fraction towards zero, so channels of -1 and -2 average to -1.
        // Adding 32768 moves the signed range to 0..65535, whose high byte is the 8-bit sample:
        // -32768 gives 0, 0 gives 128 and 32767 gives 255.
        const int mean = (At(data, 2 * frame) + At(data, 2 * frame + 1)) / 2;
        expected.push_back(static_cast<uint8_t>((mean + 32768) >> 8));
    }
    EXPECT_EQ(ReadFile(dir.File("out.wav")), PcmWav(1, 22050, 8, expected));
}

TEST(ConvertFileFormatTest, AWidthChangeAloneTakesOnePass) {
    TTempDir dir;
    const TBytes data = Ramp(1000, 1, 8);
    WriteFile(dir.File("in.wav"), PcmWav(1, 8000, 8, data));
    // The destination already exists with other content and must be replaced as a whole.
    WriteFile(dir.File("out.wav"), TBytes{1, 2, 3});
    TSeenProgress seen;
    EXPECT_EQ(
        ConvertFileFormat(dir.File("in.wav"), dir.File("out.wav"), 8000, 16, 1, Recorder(seen)),
        TTaperResult::Integer(1));
    EXPECT_EQ(seen.Totals, (std::set<int32_t>{1}));
    TBytes expected;
    for (uint8_t sample : data) {
        // The sample's offset of 128 is removed and the result becomes the high byte, after a low
        // byte of 0. A sample of 200 gives 72, stored as 0x4800, and a sample of 0 gives -32768.
        expected.push_back(0);
        expected.push_back(static_cast<uint8_t>(sample - 128));
    }
    EXPECT_EQ(ReadFile(dir.File("out.wav")), PcmWav(1, 8000, 16, expected));
    EXPECT_EQ(Files(dir), (std::set<std::string>{"in.wav", "out.wav"}));
}

TEST(ConvertFileFormatTest, EightBitAudioIsWidenedBeforeItsRateChanges) {
    TTempDir dir;
    const TBytes data = Ramp(500, 1, 8);
    WriteFile(dir.File("in.wav"), PcmWav(1, 11025, 8, data));
    EXPECT_EQ(ConvertFileFormat(dir.File("in.wav"), dir.File("out.wav"), 22050, 8, 1),
              TTaperResult::Integer(1));
    TBytes expected;
    for (uint8_t sample : data) {
        // Doubling the rate repeats each sample. Widening and narrowing must cancel out exactly: s
        // becomes (s - 128) * 256, and (that + 32768) >> 8 is s again.
        expected.insert(expected.end(), {sample, sample});
    }
    EXPECT_EQ(ReadFile(dir.File("out.wav")), PcmWav(1, 22050, 8, expected));
}

// 8-bit audio is widened for the rate and channel converters, so narrowing it back takes a
// pass of its own: every report must count that pass in its total.
TEST(ConvertFileFormatTest, ReportsEachPassOutOfTheTotalItRuns) {
    // A rate change and a channel change cost one pass each, and narrowing to 8 bits at the end
    // costs one more. Widening is a pass only when nothing else changes. So 8000/8/2 to 16000/8/1
    // takes 3 passes, while 11025/8/1 to 22050/16/2 takes 2.
    const struct {
        uint32_t Rate;
        uint16_t Bits, Channels;
        int32_t ToRate, ToBits, ToChannels, Passes;
    } cases[] = {
        {44100, 16, 2, 22050, 8, 1, 3}, {8000, 8, 1, 8000, 16, 1, 1},
        {11025, 8, 1, 22050, 8, 1, 2},  {11025, 8, 2, 11025, 8, 1, 2},
        {11025, 8, 1, 22050, 16, 2, 2}, {22050, 16, 1, 22050, 8, 2, 2},
        {8000, 8, 2, 16000, 8, 1, 3},   {22050, 16, 2, 44100, 16, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Rate) + "/" + std::to_string(c.Bits) + "/" +
                     std::to_string(c.Channels) + " to " + std::to_string(c.ToRate) + "/" +
                     std::to_string(c.ToBits) + "/" + std::to_string(c.ToChannels));
        TTempDir dir;
        // A quarter of a second of audio at the source's rate.
        WriteFile(dir.File("in.wav"),
                  PcmWav(c.Channels, c.Rate, c.Bits, Ramp(c.Rate / 4, c.Channels, c.Bits)));
        std::vector<std::array<int32_t, 3>> reports;
        const auto progress = [&reports](int32_t pass, int32_t passes, int32_t percent) {
            reports.push_back({pass, passes, percent});
        };
        ASSERT_EQ(ConvertFileFormat(dir.File("in.wav"), dir.File("out.wav"), c.ToRate, c.ToBits,
                                    c.ToChannels, progress),
                  TTaperResult::Integer(1));
        ASSERT_FALSE(reports.empty());
        std::set<int32_t> passes;
        for (size_t at = 0; at < reports.size(); ++at) {
            const auto [pass, total, percent] = reports[at];
            EXPECT_EQ(total, c.Passes) << "report " << at;
            // Pass numbers start at 1 or above and never go back from one report to the next.
            EXPECT_GE(pass, at == 0 ? 1 : reports[at - 1][0]) << "report " << at;
            EXPECT_TRUE(percent >= 0 && percent <= 100) << percent;
            passes.insert(pass);
        }
        std::set<int32_t> every;
        for (int32_t pass = 1; pass <= c.Passes; ++pass) {
            every.insert(pass);
        }
        // Each pass must have reported at least once, and none may lie outside 1 to the total.
        EXPECT_EQ(passes, every);
        EXPECT_EQ(reports.back()[2], 100);
        const TBytes out = ReadFile(dir.File("out.wav"));
        // Guards the 44-byte comparison and the subtraction below, which would wrap around on a
        // shorter file.
        ASSERT_GE(out.size(), 44u);
        // Compares only the header, against one built for the same amount of data, so the sizes it
        // declares must fit the file's real length. The audio itself is checked by other tests.
        EXPECT_TRUE(
            std::equal(out.begin(), out.begin() + 44,
                       PcmWav(static_cast<uint16_t>(c.ToChannels), static_cast<uint32_t>(c.ToRate),
                              static_cast<uint16_t>(c.ToBits), TBytes(out.size() - 44))
                           .begin()));
    }
}

TEST(ConvertFileFormatTest, AMatchingFormatCopiesTheSource) {
    TTempDir dir;
    const TBytes file = PcmWav(2, 22050, 16, Ramp(100, 2, 16));
    WriteFile(dir.File("in.wav"), file);
    EXPECT_EQ(ConvertFileFormat(dir.File("in.wav"), dir.File("out.wav"), 22050, 16, 2),
              TTaperResult::Integer(1));
    EXPECT_EQ(ReadFile(dir.File("out.wav")), file);
    // Source and destination are the same file here. Opening it for writing before it was read
    // would lose the audio.
    EXPECT_EQ(ConvertFileFormat(dir.File("in.wav"), dir.File("in.wav"), 22050, 16, 2),
              TTaperResult::Integer(1));
    EXPECT_EQ(ReadFile(dir.File("in.wav")), file);
}

TEST(ConvertFileFormatTest, ACompressedSourceInTheRequestedFormatIsWrittenAsPcm) {
    TTempDir dir;
    WriteFile(dir.File("alaw.wav"),
              TWavBuilder().Format(1, 8000, 8, 6).Data(TBytes{0x55, 0xD5}).Build());
    EXPECT_EQ(ConvertFileFormat(dir.File("alaw.wav"), dir.File("out.wav"), 8000, 16, 1),
              TTaperResult::Integer(1));
    EXPECT_EQ(ReadFile(dir.File("out.wav")),
              PcmWav(1, 8000, 16, Samples16(std::vector<int16_t>{-8, 8})));
    EXPECT_EQ(Files(dir), (std::set<std::string>{"alaw.wav", "out.wav"}));
}

TEST(ConvertFileFormatTest, FailuresAnswerZeroAndLeaveNoIntermediateFile) {
    TTempDir dir;
    WriteFile(dir.File("in.wav"), PcmWav(2, 44100, 16, Ramp(5000, 2, 16)));
    WriteFile(dir.File("text.wav"), TBytes(200, 'x'));
    // In order: no source, a source that is no WAV file, a destination in a folder that does not
    // exist, and a rate of zero.
    const std::vector<std::tuple<std::string, std::string, int32_t>> cases = {
        {"missing.wav", "out.wav", 22050},
        {"text.wav", "out.wav", 22050},
        {"in.wav", "no-folder/out.wav", 22050},
        {"in.wav", "out.wav", 0},
    };
    for (const auto& [source, destination, rate] : cases) {
        EXPECT_EQ(ConvertFileFormat(dir.File(source), dir.File(destination), rate, 8, 1),
                  TTaperResult::Integer(0))
            << source << " -> " << destination << " at " << rate;
        // The folder is shared by all the cases, so this also shows that no out.wav was left
        // behind by a failed one.
        EXPECT_EQ(Files(dir), (std::set<std::string>{"in.wav", "text.wav"}));
    }
}

// The converters handle 8- and 16-bit mono and stereo only; anything else would come out in
// another format than asked for, or as noise.
TEST(ConvertFileFormatTest, FormatsTheConvertersCannotMakeOrReadAnswerZero) {
    TTempDir dir;
    WriteFile(dir.File("in.wav"), PcmWav(2, 44100, 16, Ramp(5000, 2, 16)));
    // A 24-bit stereo frame takes 6 bytes and a 16-bit frame of four channels takes 8, so both
    // files hold 5000 whole frames.
    WriteFile(dir.File("wide.wav"), PcmWav(2, 44100, 24, TBytes(5000 * 6, 7)));
    WriteFile(dir.File("quad.wav"), PcmWav(4, 44100, 16, TBytes(5000 * 8, 7)));
    // The first two cases have a source that cannot be read, the other three ask for a width or
    // channel count that cannot be made.
    const std::vector<std::tuple<std::string, int32_t, int32_t>> cases = {
        {"wide.wav", 16, 2}, {"quad.wav", 16, 1}, {"in.wav", 24, 2},
        {"in.wav", 16, 3},   {"in.wav", 8, 0},
    };
    for (const auto& [source, bits, channels] : cases) {
        EXPECT_EQ(ConvertFileFormat(dir.File(source), dir.File("out.wav"), 22050, bits, channels),
                  TTaperResult::Integer(0))
            << source << " to " << bits << " bits, " << channels << " channels";
        EXPECT_EQ(Files(dir), (std::set<std::string>{"in.wav", "quad.wav", "wide.wav"}));
    }
}

// Intermediate files never replace or remove a file the conversion did not make.
TEST(ConvertFileFormatTest, FilesWithTheIntermediateNamesAreLeftAsTheyWere) {
    TTempDir dir;
    const TBytes data = Ramp(4000, 2, 16);
    WriteFile(dir.File("in.wav"), PcmWav(2, 44100, 16, data));
    // Known content under names the conversion might pick for its own files shows whether it
    // overwrote or deleted them.
    const TBytes mine{'m', 'i', 'n', 'e'};
    for (const char* extension : {".tmp", ".tm2", ".tm3"}) {
        WriteFile(dir.File(std::string("in.wav") + extension), mine);
    }
    EXPECT_EQ(ConvertFileFormat(dir.File("in.wav"), dir.File("out.wav"), 22050, 8, 1),
              TTaperResult::Integer(1));
    // Halving the rate turns 4000 frames into 2000, at one byte each in 8-bit mono.
    EXPECT_EQ(ReadFile(dir.File("out.wav")).size(), 44u + 2000);
    std::string reason;
    // The second run fails, so the clean-up after a failure is tried against the same files. The
    // empty braces stand for no progress callback.
    EXPECT_EQ(ConvertFileFormat(dir.File("in.wav"), dir.File("no-folder/out.wav"), 22050, 8, 1, {},
                                &reason),
              TTaperResult::Integer(0));
    EXPECT_NE(reason.find("no-folder/out.wav"), std::string::npos) << reason;
    for (const char* extension : {".tmp", ".tm2", ".tm3"}) {
        EXPECT_EQ(ReadFile(dir.File(std::string("in.wav") + extension)), mine) << extension;
    }
    // The source, the result of the first run and the three files made above: no intermediate
    // remains under any other name either.
    EXPECT_EQ(Files(dir).size(), 5u);
}

// Each refusal says why, and nothing is written.
TEST(ConvertFileFormatTest, RefusalsGiveTheirReason) {
    TTempDir dir;
    WriteFile(dir.File("wide.wav"), PcmWav(2, 44100, 24, TBytes(600, 7)));
    // Built without a Data call, so the file has a format but no data chunk.
    WriteFile(dir.File("no-data.wav"), TWavBuilder().Format(1, 8000, 8).Build());
    WriteFile(dir.File("in.wav"), PcmWav(1, 8000, 8, TBytes(800, 7)));
    WriteFile(dir.File("locked.wav"), TBytes{1, 2, 3});
    std::filesystem::permissions(dir.File("locked.wav"), std::filesystem::perms::owner_read);
    // A data chunk that declares 3 GiB and holds it, as a sparse file.
    const uint32_t huge = 3u << 30;
    {
        TBytes header = PcmWav(1, 8000, 8, {});
        // Bytes 40 to 43 of the header hold the size of the data chunk, low byte first. The file
        // is then extended to match, so it is refused for its size and not for being cut short.
        header[40] = static_cast<uint8_t>(huge);
        header[41] = static_cast<uint8_t>(huge >> 8);
        header[42] = static_cast<uint8_t>(huge >> 16);
        header[43] = static_cast<uint8_t>(huge >> 24);
        WriteFile(dir.File("huge.wav"), header);
        std::filesystem::resize_file(dir.File("huge.wav"), 44 + uint64_t{huge});
    }
    const struct {
        const char* Source;
        const char* Destination;
        const char* Reason;
    } cases[] = {
        {"wide.wav", "out.wav", "not 8- or 16-bit"}, {"no-data.wav", "out.wav", "no data chunk"},
        {"huge.wav", "out.wav", "at most 2 GiB"},    {"missing.wav", "out.wav", "File Not Found"},
        {"in.wav", "locked.wav", "read-only"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(ConvertFileFormat(dir.File(c.Source), dir.File(c.Destination), 22050, 16, 1, {},
                                    &reason),
                  TTaperResult::Integer(0))
            << c.Source;
        // Only a part of the message is compared, so the rest of its wording may change.
        EXPECT_NE(reason.find(c.Reason), std::string::npos) << c.Source << ": " << reason;
    }
    EXPECT_EQ(Files(dir), (std::set<std::string>{"huge.wav", "in.wav", "locked.wav", "no-data.wav",
                                                 "wide.wav"}));
    EXPECT_EQ(ReadFile(dir.File("locked.wav")), (TBytes{1, 2, 3}));
}

// A timer that repeats while a conversion runs on the virtual clock: time moves only while no
// pass is running, so a repeating timer cannot run it away.
TEST(ConvertFileFormatTest, TheVirtualClockStandsStillWhileAPassRuns) {
    TTempDir dir;
    // Ten seconds of audio, to give each of the three passes real work.
    WriteFile(dir.File("in.wav"), PcmWav(2, 44100, 16, Ramp(441000, 2, 16)));
    platform::UseVirtualClock(true);
    const HWND window = CreateMessageWindow(nullptr, nullptr);
    // The timer is never stopped during the conversion, so it always has a next due time that the
    // clock could jump to.
    ASSERT_NE(SetTimer(window, 1, 500, nullptr), 0u);
    const int64_t start = platform::ClockNow();
    EXPECT_EQ(ConvertFileFormat(dir.File("in.wav"), dir.File("out.wav"), 22050, 8, 1),
              TTaperResult::Integer(1));
    // Measured before the window is destroyed and the real clock returns. The check on the
    // conversion is an EXPECT, so a failure there still reaches this clean-up.
    const int64_t moved = platform::ClockNow() - start;
    DestroyMessageWindow(window);
    platform::UseVirtualClock(false);
    // At most a few timer steps between passes, not one per poll.
    EXPECT_LE(moved, 3 * 500 * 3);
}

} // namespace

/*
 * Exports WAV files built on the spot and judges the MP3 and Ogg Vorbis results with independent
 * readers: by stream properties, by duration and by the decoded sound. The fixture gives a test
 * its temporary folder, its exporter and a log of the narration and progress that the exporter's
 * callbacks deliver. Tests then compare the exact text, the order of the percentages and the names
 * of the files left behind. Failed exports must leave the recording and the target byte for byte
 * as they were. The last test destroys the exporter from inside its own progress callback.
 */
#include "recorder/TaperExport.h"

#include "audio/AudioMessages.h"
#include "audio/Lame_dll.h"
#include "audio/VorbisFile.h"
#include "tests/support/Mp3Check.h"
#include "tests/support/PeerCheck.h"
#include "tests/support/WavBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::TBytes;

// Said and Progress gather what the two callbacks deliver and keep growing over several exports in
// one test. A test that looks at one export at a time has to clear them first.
class TaperExportTest : public testing::Test {
protected:
    // A canonical WAV recording of `frames` frames.
    TTaperRecording Record(uint32_t rate, int32_t channels, int32_t bits, uint32_t frames,
                           const std::string& name = "take.wav") {
        // The bit depth goes in twice, into the file's header and into the recording, where it
        // stands for the recorder's setting. Tests of a mismatch therefore build the recording by
        // hand. A second call with the same name overwrites the first file.
        TTaperRecording recording{Folder.File(name), bits};
        testsupport::WriteFile(
            recording.File,
            testsupport::PcmWav(static_cast<uint16_t>(channels), rate, static_cast<uint16_t>(bits),
                                testsupport::Ramp(frames, static_cast<uint16_t>(channels),
                                                  static_cast<uint16_t>(bits))));
        return recording;
    }

    std::set<std::string> Files() const {
        // A set does not depend on the order in which the directory is listed, and comparing the
        // whole of it catches a scratch file of whatever name.
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder.Path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Progress went up step by step to 100, on the host thread only.
    void ExpectProgressInOrder() const {
        // This has to come first, since front() and back() of an empty vector are undefined. The
        // sort check lets a percentage repeat: 0, 50, 50, 100 passes, 0, 50, 40, 100 does not.
        ASSERT_FALSE(Progress.empty());
        EXPECT_TRUE(std::ranges::is_sorted(Progress));
        EXPECT_GE(Progress.front(), 0);
        EXPECT_EQ(Progress.back(), 100);
        EXPECT_FALSE(ProgressOffHost);
    }

    testsupport::TTempDir Folder;
    TTaperExport Export;
    std::string Said;
    std::vector<int32_t> Progress;
    // Taken while the fixture is constructed, on the thread that also runs the test body and calls
    // the exporter.
    std::thread::id Host = std::this_thread::get_id();
    bool ProgressOffHost = false;

    void SetUp() override {
        Export.Narrate = [this](std::string_view text) { Said += text; };
        Export.OnProgress = [this](int32_t percent) {
            Progress.push_back(percent);
            // Or-ing keeps one call from a wrong thread on record, whatever the later calls do.
            ProgressOffHost |= std::this_thread::get_id() != Host;
        };
    }
};

TEST(TaperExportSettings, BitratesAndQualityTexts) {
    // An accepted rate comes back unchanged and the refused ones become 128, not the nearest rate:
    // 100 gives 128 although the MP3 rates 96 and 112 lie closer.
    for (auto [asked, used] : {std::pair{100, 128},
                               {256, 256},
                               {320, 320},
                               {32, 32},
                               {0, 128},
                               {-128, 128},
                               {144, 128}}) {
        EXPECT_EQ(Mp3BitrateOrDefault(asked), used) << asked;
    }
    // Case does not matter to the match, and a word that is not known means normal quality, so
    // BEST asks for nothing better than NORMAL.
    for (auto [text, quality] : {std::pair{"high", MPEG_QUALITY::HIGH_QUALITY},
                                 {"High", MPEG_QUALITY::HIGH_QUALITY},
                                 {"HIGH", MPEG_QUALITY::HIGH_QUALITY},
                                 {"low", MPEG_QUALITY::LOW_QUALITY},
                                 {"Voice", MPEG_QUALITY::VOICE_QUALITY},
                                 {"NORMAL", MPEG_QUALITY::NORMAL_QUALITY},
                                 {"BEST", MPEG_QUALITY::NORMAL_QUALITY},
                                 {"", MPEG_QUALITY::NORMAL_QUALITY}}) {
        EXPECT_EQ(Mp3QualityFromText(text), quality) << text;
    }
}

TEST_F(TaperExportTest, Mp3FilesAsThePeersSeeThem) {
    struct TCase {
        uint32_t Rate;
        // Bitrate is what the export is asked for, HeaderBitrate what the finished file must
        // state. They differ in the first case, where 128 takes the place of 100.
        int32_t Channels, Bitrate, HeaderBitrate;
        std::string Mode, Version;
        // An MPEG-1 Layer III frame holds 1152 samples per channel, an MPEG-2 one 576. This sets
        // the tolerance on the duration below.
        double SamplesPerFrame;
    };
    const TCase cases[] = {
        {44100, 2, 100, 128, "stereo", "1.0", 1152}, {44100, 1, 256, 256, "mono", "1.0", 1152},
        {48000, 2, 320, 320, "stereo", "1.0", 1152}, {32000, 1, 64, 64, "mono", "1.0", 1152},
        {22050, 2, 32, 32, "stereo", "2.0", 576},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Rate) + " Hz, " + std::to_string(c.Bitrate) + " kbit/s");
        // One and a third seconds, 44100 + 14700 = 58800 frames in the first case. That is 51.04
        // MP3 frames of 1152 samples, so the sound does not end on a frame boundary.
        const uint32_t frames = c.Rate + c.Rate / 3;
        const auto recording = Record(c.Rate, c.Channels, 16, frames);
        const auto target = Folder.File("out.mp3");
        // The 100 that ended the round before would make the next round's first percentage look
        // like a step back. Said is left alone, because the text of all rounds is compared after
        // the loop.
        Progress.clear();
        ASSERT_EQ(Export.SaveToMp3(recording, target, c.Bitrate, "high"),
                  TTaperResult::Boolean(true));
        EXPECT_EQ(Files(), (std::set<std::string>{"take.wav", "out.mp3"}));
        ExpectProgressInOrder();

        const auto probe = testsupport::FfProbe(target);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->Codec, "mp3");
        EXPECT_EQ(probe->SampleRate, static_cast<int>(c.Rate));
        EXPECT_EQ(probe->Channels, c.Channels);
        EXPECT_EQ(probe->BitRate, c.HeaderBitrate * 1000);
        // The encoder pads the sound to whole frames, so the file may last longer than the
        // recording but not shorter.
        EXPECT_GE(probe->Duration, static_cast<double>(frames) / c.Rate);
        const auto reference = testsupport::LameReferenceDuration(
            recording.File, static_cast<int>(c.Rate), c.Channels, c.HeaderBitrate);
        ASSERT_TRUE(reference);
        // The two must be less than one MP3 frame apart, 1152 / 44100 or about 26 ms in the first
        // case, so a whole frame lost or added fails.
        EXPECT_LT(std::abs(probe->Duration - *reference), c.SamplesPerFrame / c.Rate);

        const auto stream = testsupport::Mpg123Stream(target);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->Version, c.Version);
        EXPECT_EQ(stream->Bitrate, "cbr" + std::to_string(c.HeaderBitrate));
        EXPECT_EQ(stream->SampleRate, static_cast<int>(c.Rate));
        EXPECT_EQ(stream->Mode, c.Mode);

        const auto scan = testsupport::ScanMp3(testsupport::ReadFile(target));
        ASSERT_FALSE(scan.Frames.empty());
        EXPECT_EQ(scan.Unparsed, 0u);
        for (const auto& frame : scan.Frames) {
            ASSERT_TRUE(frame.Crc);
            ASSERT_FALSE(frame.Copyright || frame.Original || frame.Private);
        }
    }
    // One exporter serves all the cases, so the library is announced once, on the first export,
    // while the other two lines come with each of the five.
    std::string expected = "Lame_enc.dll found\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        expected += "Calling dll to encode mp3\nmp3 finished\n";
    }
    EXPECT_EQ(Said, expected);
}

TEST_F(TaperExportTest, Mp3ReadsOnlyTheDataOfTheFileAtItsOwnRate) {
    // A file brought in from elsewhere: a chunk ahead of the data, and a rate and channel count
    // that the recorder's settings may not have.
    const uint32_t frames = 30000;
    // Record writes canonical files, so this one is built chunk by chunk. RIFF pads a chunk of odd
    // size, which makes 33 bytes take up 34, and a reader that expects the samples at a fixed
    // offset would encode part of the chunk as sound.
    const TTaperRecording recording{Folder.File("take.wav"), 16};
    testsupport::WriteFile(recording.File, testsupport::TWavBuilder()
                                               .Format(2, 22050, 16)
                                               .Chunk("LIST", TBytes(33, 'x'))
                                               .Data(testsupport::Ramp(frames, 2, 16))
                                               .Build());
    const auto target = Folder.File("out.mp3");
    ASSERT_EQ(Export.SaveToMp3(recording, target, 64, "NORMAL"), TTaperResult::Boolean(true));
    EXPECT_EQ(Files(), (std::set<std::string>{"take.wav", "out.mp3"}));
    const auto probe = testsupport::FfProbe(target);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->SampleRate, 22050);
    EXPECT_EQ(probe->Channels, 2);
    // The same samples in a plain file, so that the reference does not depend on how its encoder
    // treats the extra chunk. It is written after the check of the file list, which would
    // otherwise have to name it.
    testsupport::WriteFile(Folder.File("plain.wav"),
                           testsupport::PcmWav(2, 22050, 16, testsupport::Ramp(frames, 2, 16)));
    const auto reference =
        testsupport::LameReferenceDuration(Folder.File("plain.wav"), 22050, 2, 64);
    ASSERT_TRUE(reference);
    EXPECT_LT(std::abs(probe->Duration - *reference), 576.0 / 22050);
    std::filesystem::remove(Folder.File("plain.wav"));
    const auto decoded = testsupport::DecodeMp3(target);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Channels, 2);
}

TEST_F(TaperExportTest, Mp3ExportRefusesWithoutTouchingFiles) {
    const auto eightBit = Record(22050, 1, 8, 1000);
    const auto target = Folder.File("out.mp3");
    EXPECT_EQ(Export.SaveToMp3(eightBit, target, 128, "NORMAL"), TTaperResult::Boolean(false));
    // The encoder is looked up before the bit depth is checked, so the found line precedes the
    // refusal. The failure text ends without a line break and the reason follows it directly.
    EXPECT_EQ(Said, "Lame_enc.dll found\nSave to Mp3 failed"
                    "record must be 16 bits\n");

    // A library path in a folder that does not exist makes the lookup fail for this exporter
    // alone.
    TTaperExport missing((Folder.Path() / "nowhere" / LameLibraryName).string());
    std::string said;
    missing.Narrate = [&said](std::string_view text) { said += text; };
    const auto recording = Record(44100, 1, 16, 1000);
    // Two attempts show that a failed lookup does not pass for a finished one: the second reports
    // it again and refuses again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(missing.SaveToMp3(recording, target, 128, "NORMAL"),
                  TTaperResult::Boolean(false));
    }
    EXPECT_EQ(said, "Lame_enc.dll not found\nSave to Mp3 failed"
                    "Lame_enc.dll not found\nSave to Mp3 failed");
    EXPECT_FALSE(missing.EncoderFound());
    EXPECT_NE(missing.LastError().find(LameLibraryName), std::string::npos);
    // Both recordings were made under the name take.wav, the second over the first, so one name
    // remains, and no refusal has created out.mp3.
    EXPECT_EQ(Files(), std::set<std::string>{"take.wav"});
}

TEST_F(TaperExportTest, FailuresKeepTheTargetAndTheRecordingAndLeaveNoScratch) {
    // Put into the places an export might write to. Finding the same four bytes afterwards shows
    // that the file was neither replaced nor cut short.
    const TBytes kept{'k', 'e', 'p', 't'};
    struct TCase {
        std::string Name;
        TTaperRecording Recording;
        std::string Target;
        // Only the beginning of the expected LastError, so that whatever detail follows it does
        // not matter.
        std::string_view Error;
    };
    const auto take = Record(44100, 2, 16, 20000);
    const auto eight = Record(22050, 1, 8, 1000, "eight.wav");
    // An 8-bit file with the recorder set to 16 bits: brought in from elsewhere.
    const TTaperRecording eightAs16{eight.File, 16};
    // The MP3 coder reads a copy of this one's samples, a scratch file of its own.
    const TTaperRecording chunked{Folder.File("chunked.wav"), 16};
    testsupport::WriteFile(chunked.File, testsupport::TWavBuilder()
                                             .Format(2, 44100, 16)
                                             .Chunk("LIST", TBytes(33, 'x'))
                                             .Data(testsupport::Ramp(20000, 2, 16))
                                             .Build());
    // The error view of the last case points into this string, so it has to live as long as the
    // table.
    const std::string locked = Folder.File("locked");
    // The case with no WAV file reads "out", which holds the four kept bytes at that point, and
    // therefore aims at "other" instead.
    const TCase cases[] = {
        {"onto the recording", take, take.File, TaperMessages::WouldReplaceRecording},
        {"8-bit file", eightAs16, Folder.File("out"), TaperMessages::CannotEncode},
        {"missing recording",
         {Folder.File("missing.wav"), 16},
         Folder.File("out"),
         TaperMessages::FileNotFound},
        {"not a WAV file",
         {Folder.File("out"), 16},
         Folder.File("other"),
         TaperMessages::CannotEncode},
        {"target in no folder", take, (Folder.Path() / "none" / "out").string(),
         TaperMessages::EncodedCopyFailed},
        {"chunk ahead of the data, target in no folder", chunked,
         (Folder.Path() / "none" / "out").string(), TaperMessages::EncodedCopyFailed},
        {"target is a folder", take, Folder.Path().string(), AudioMessages::CannotWrite},
        {"read-only target", take, locked, locked},
    };
    // Written once, ahead of the loop, because the next line takes the write permission away.
    testsupport::WriteFile(Folder.File("locked"), kept);
    std::filesystem::permissions(Folder.File("locked"), std::filesystem::perms::owner_read);
    const TBytes recorded = testsupport::ReadFile(take.File);
    const TBytes recordedChunked = testsupport::ReadFile(chunked.File);
    // Both formats go through the same table and must give the same error for a case. Only the
    // closing text of the narration differs.
    for (const bool mp3 : {true, false}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(mp3 ? "mp3, " : "ogg, ") + c.Name);
            // Restored for each case, so that an export that damages them fails its own case and
            // not the ones after it.
            testsupport::WriteFile(Folder.File("out"), kept);
            testsupport::WriteFile(Folder.File("other"), kept);
            Said.clear();
            const TTaperResult result = mp3 ? Export.SaveToMp3(c.Recording, c.Target, 128, "NORMAL")
                                            : Export.SaveToOgg(c.Recording, c.Target, 128000);
            EXPECT_EQ(result, TTaperResult::Boolean(false));
            EXPECT_EQ(Export.LastError().substr(0, c.Error.size()), c.Error) << Export.LastError();
            EXPECT_TRUE(Said.ends_with(mp3 ? TaperMessages::Mp3Error : TaperMessages::OggError))
                << Said;
            EXPECT_EQ(testsupport::ReadFile(take.File), recorded);
            EXPECT_EQ(testsupport::ReadFile(chunked.File), recordedChunked);
            EXPECT_EQ(testsupport::ReadFile(Folder.File("out")), kept);
            EXPECT_EQ(testsupport::ReadFile(Folder.File("other")), kept);
            EXPECT_EQ(testsupport::ReadFile(Folder.File("locked")), kept);
            // The full list fails on a scratch file left behind as well as on a "missing.wav"
            // created by opening the absent recording.
            EXPECT_EQ(Files(), (std::set<std::string>{"take.wav", "eight.wav", "chunked.wav", "out",
                                                      "other", "locked"}));
        }
    }
}

TEST_F(TaperExportTest, IntermediatesThatAreTheTargetOrTheRecording) {
    // With the target named like the intermediate, scratch file and result share one path. A
    // cleanup that removed the intermediate by name would delete the finished export, which is why
    // the files are read back here.
    const auto recording = Record(44100, 2, 16, 20000);
    // The default intermediate's own name as the target.
    EXPECT_EQ(Export.SaveToMp3(recording, Folder.File("take.mp3"), 128, "NORMAL"),
              TTaperResult::Boolean(true));
    EXPECT_FALSE(
        testsupport::ScanMp3(testsupport::ReadFile(Folder.File("take.mp3"))).Frames.empty());
    EXPECT_EQ(Export.SaveToOgg(recording, Folder.File("take.ogg"), 128000),
              TTaperResult::Boolean(true));
    EXPECT_TRUE(testsupport::OggInfo(Folder.File("take.ogg")));
    EXPECT_EQ(Files(), (std::set<std::string>{"take.wav", "take.mp3", "take.ogg"}));

    // An intermediate over the recording would destroy it.
    const TBytes before = testsupport::ReadFile(recording.File);
    // The last argument names the intermediate. The refusal has to come before it is opened for
    // writing, since truncating it would lose the samples still to be read.
    EXPECT_EQ(Export.SaveToMp3(recording, Folder.File("x.mp3"), 128, "NORMAL", recording.File),
              TTaperResult::Boolean(false));
    EXPECT_EQ(Export.SaveToOgg(recording, Folder.File("x.ogg"), 128000, recording.File),
              TTaperResult::Boolean(false));
    EXPECT_EQ(testsupport::ReadFile(recording.File), before);
    // The same list as before the two refusals: neither x.mp3 nor x.ogg has appeared.
    EXPECT_EQ(Files(), (std::set<std::string>{"take.wav", "take.mp3", "take.ogg"}));
}

// The source's tones: 440 Hz in the left (or only) channel, 1000 Hz at half that level in the
// right one.
constexpr double LeftHertz = 440;
// 1000 is no multiple of 440, so distortion of the left tone, which falls on 880, 1320 and so on,
// is not mistaken for a leak of the right one.
constexpr double RightHertz = 1000;
constexpr double LeftLevel = 8000;
// Unequal levels expose a downmix: averaging the channels would put 4000 at 440 Hz and 2000 at
// 1000 Hz into both, which matches neither side.
constexpr double RightLevel = 4000;

// The samples are interleaved as a WAV data chunk holds them, left then right for each frame. Time
// is computed from the frame number instead of being added up, so no rounding error accumulates.
TBytes Tones(uint32_t rate, int32_t channels, uint32_t frames) {
    std::vector<int16_t> samples;
    for (uint32_t frame = 0; frame < frames; ++frame) {
        const double time = static_cast<double>(frame) / rate;
        samples.push_back(static_cast<int16_t>(
            std::lround(LeftLevel * std::sin(2 * std::numbers::pi * LeftHertz * time))));
        if (channels == 2) {
            samples.push_back(static_cast<int16_t>(
                std::lround(RightLevel * std::sin(2 * std::numbers::pi * RightHertz * time))));
        }
    }
    return testsupport::Samples16(samples);
}

// Decoded audio, one vector per channel, on the scale of 16-bit samples.
using TChannels = std::vector<std::vector<double>>;

TChannels OggChannels(const std::string& path) {
    const auto& file = VorbisFileLibrary().Entries();
    OggVorbis_File vf{};
    // ov_fopen answers 0 on success. On failure the empty result has no channels and fails the
    // caller's check of their count.
    if (file.ov_fopen(path.c_str(), &vf) != 0) {
        return {};
    }
    TChannels channels(static_cast<size_t>(file.ov_info(&vf, -1)->channels));
    float** pcm = nullptr;
    int section = 0;
    // The answer is the number of samples per channel, 0 at the end and negative on an error. Both
    // end the loop, so a damaged stream gives a short result, which the caller's length check can
    // catch.
    for (long got; (got = file.ov_read_float(&vf, &pcm, 4096, &section)) > 0;) {
        for (size_t channel = 0; channel < channels.size(); ++channel) {
            for (long at = 0; at < got; ++at) {
                // The buffer belongs to the library and holds only until the next read, so the
                // samples are copied out. Full scale is 1.0 there: 0.25 becomes 8192.
                channels[channel].push_back(pcm[channel][at] * 32768.0);
            }
        }
    }
    // Also closes the file that ov_fopen opened.
    file.ov_clear(&vf);
    return channels;
}

TChannels Mp3Channels(const std::string& path) {
    const auto decoded = testsupport::DecodeMp3(path);
    // A count of zero would make the remainder below divide by zero.
    if (!decoded || decoded->Channels < 1) {
        return {};
    }
    TChannels channels(static_cast<size_t>(decoded->Channels));
    for (size_t at = 0; at < decoded->Samples.size(); ++at) {
        // The decoded samples are interleaved, so the remainder picks the channel: of two, samples
        // 0, 2, 4 go left and 1, 3, 5 right.
        channels[at % channels.size()].push_back(decoded->Samples[at]);
    }
    return channels;
}

// The amplitude of the tone at `hertz` in the samples, from their correlation with a sine and a
// cosine of it: the codecs' delay and the phase do not change it.
double ToneLevel(std::span<const double> samples, double hertz, uint32_t rate) {
    // A tone of level A in phase with the sine sums to A * N / 2, hence the factor 2 / N at the
    // end. With A = 8000 and N = 35280 the sum is 141,120,000, and twice that over 35280 is 8000
    // again. A shifted tone splits between the two sums, which hypot joins. The samples must not
    // be empty.
    double sine = 0;
    double cosine = 0;
    for (size_t at = 0; at < samples.size(); ++at) {
        const double angle = 2 * std::numbers::pi * hertz * static_cast<double>(at) / rate;
        sine += samples[at] * std::sin(angle);
        cosine += samples[at] * std::cos(angle);
    }
    return 2 * std::hypot(sine, cosine) / static_cast<double>(samples.size());
}

// Each decoded channel must carry its own channel of the recording at its level, and nothing of
// the other one.
TEST_F(TaperExportTest, ExportsDecodeToEachChannelOfTheRecording) {
    constexpr uint32_t Rate = 44100;
    for (const bool ogg : {false, true}) {
        for (const int32_t channels : {1, 2}) {
            SCOPED_TRACE(std::string(ogg ? "Ogg" : "MP3") + (channels == 1 ? " mono" : " stereo"));
            const TTaperRecording recording{Folder.File("tones.wav"), 16};
            testsupport::WriteFile(recording.File,
                                   testsupport::PcmWav(static_cast<uint16_t>(channels), Rate, 16,
                                                       Tones(Rate, channels, Rate)));
            const std::string target = Folder.File(ogg ? "tones.ogg" : "tones.mp3");
            ASSERT_EQ(ogg ? Export.SaveToOgg(recording, target, 128000)
                          : Export.SaveToMp3(recording, target, 128, "NORMAL"),
                      TTaperResult::Boolean(true));
            const TChannels decoded = ogg ? OggChannels(target) : Mp3Channels(target);
            ASSERT_EQ(decoded.size(), static_cast<size_t>(channels));
            for (size_t channel = 0; channel < decoded.size(); ++channel) {
                SCOPED_TRACE(channel == 0 ? "left" : "right");
                // A tenth of a second off each end: the encoder's delay and its padding.
                ASSERT_GE(decoded[channel].size(), Rate);
                // Skips 4410 samples and takes 35280, so the length check above is what keeps the
                // span in bounds. These 0.8 seconds hold 352 whole cycles of 440 Hz and 800 of
                // 1000 Hz, so that neither tone adds to the other's correlation.
                const auto middle = std::span(decoded[channel]).subspan(Rate / 10, Rate * 8 / 10);
                // Within a tenth of its level (MP3s come out about 5% quieter, the encoder
                // tool's own among them), and a tone that does not belong is all but absent.
                for (const auto& [hertz, level] :
                     {std::pair{LeftHertz, channel == 0 ? LeftLevel : 0},
                      std::pair{RightHertz, channel == 1 ? RightLevel : 0}}) {
                    // The tolerance is 800 for the left tone and 400 for the right one. A tone
                    // that belongs to the other channel, or to none in mono, may reach 80.
                    EXPECT_NEAR(ToneLevel(middle, hertz, Rate), level,
                                level > 0 ? level / 10 : LeftLevel / 100)
                        << hertz << " Hz";
                }
            }
        }
    }
}

TEST_F(TaperExportTest, OggFilesAsThePeersSeeThem) {
    struct TCase {
        uint32_t Rate;
        int32_t Channels;
        uint32_t Frames;
    };
    // The lengths cover a whole number of seconds, an odd count of frames, and seven frames, far
    // less than one block of the codec.
    for (const TCase c : {TCase{44100, 2, 44100 * 2}, {22050, 1, 30001}, {8000, 1, 7}}) {
        SCOPED_TRACE(std::to_string(c.Rate) + " Hz, " + std::to_string(c.Frames) + " frames");
        const auto recording = Record(c.Rate, c.Channels, 16, c.Frames);
        const auto target = Folder.File("out.ogg");
        Said.clear();
        Progress.clear();
        EXPECT_EQ(Export.SaveToOgg(recording, target, 128000), TTaperResult::Boolean(true));
        EXPECT_EQ(Said, "Calling dll to encode Ogg Vorbis\nOgg finished\n");
        EXPECT_EQ(Files(), (std::set<std::string>{"take.wav", "out.ogg"}));
        ExpectProgressInOrder();

        const auto info = testsupport::OggInfo(target);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->Serial, 0u);
        EXPECT_EQ(info->SampleRate, static_cast<int>(c.Rate));
        EXPECT_EQ(info->Channels, c.Channels);
        // A Vorbis stream records its exact number of samples, so the length is held to a
        // millisecond, where the MP3 test has to allow for padding: 30001 / 22050 is 1.3606 s.
        EXPECT_NEAR(info->Length, static_cast<double>(c.Frames) / c.Rate, 0.001);
        const auto probe = testsupport::FfProbe(target);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->Codec, "vorbis");
        EXPECT_EQ(probe->SampleRate, static_cast<int>(c.Rate));
        EXPECT_EQ(probe->Channels, c.Channels);
    }
}

// The exporter goes while its export waits (as a recorder destroyed by a script that runs
// there): no callback follows, the export answers 0 and leaves nothing.
TEST_F(TaperExportTest, AnExporterDestroyedDuringItsExportIsNotCalledAgain) {
    const auto recording = Record(44100, 2, 16, 44100 * 4);
    TBytes recorded = testsupport::ReadFile(recording.File);
    constexpr std::array<std::string_view, 4> Kinds{"mp3", "ogg", "mp3 inside ogg",
                                                    "mp3 of a copy of the samples"};
    // Kind 3 has to come last, because it replaces take.wav, which the other kinds read in its
    // plain form.
    for (const int kind : {0, 1, 2, 3}) {
        SCOPED_TRACE(Kinds[kind]);
        if (kind == 3) {
            // A chunk ahead of the data: the coder reads a scratch copy of the samples.
            testsupport::WriteFile(recording.File, testsupport::TWavBuilder()
                                                       .Format(2, 44100, 16)
                                                       .Chunk("LIST", TBytes(33, 'x'))
                                                       .Data(testsupport::Ramp(44100 * 4, 2, 16))
                                                       .Build());
            recorded = testsupport::ReadFile(recording.File);
        }
        auto exporter = std::make_unique<TTaperExport>();
        int calls = 0;
        std::string said;
        TTaperResult inner;
        exporter->Narrate = [&said](std::string_view text) { said += text; };
        exporter->OnProgress = [&](int32_t) {
            ++calls;
            ProgressOffHost |= std::this_thread::get_id() != Host;
            // In kind 2 the outer Ogg export's first callback starts an MP3 export on the same
            // exporter. That one's first callback is call 2 and destroys the exporter beneath both
            // exports.
            if (kind == 2 && calls == 1) {
                inner = exporter->SaveToMp3(recording, Folder.File("inner.mp3"), 128, "NORMAL");
            } else {
                exporter.reset();
            }
        };
        // The handler empties the pointer in the middle of the call, so the object is named
        // beforehand. The reference must not be used once the export has returned.
        TTaperExport& running = *exporter;
        const TTaperResult result =
            kind == 0 || kind == 3
                ? running.SaveToMp3(recording, Folder.File("out.mp3"), 128, "NORMAL")
                : running.SaveToOgg(recording, Folder.File("out.ogg"), 128000);
        EXPECT_EQ(result, TTaperResult::Boolean(false));
        // Proves that the callback ran and destroyed the exporter, without which the checks around
        // it would say little.
        EXPECT_EQ(exporter, nullptr);
        EXPECT_EQ(calls, kind == 2 ? 2 : 1);
        EXPECT_FALSE(ProgressOffHost);
        // Text narrated before the destruction is allowed; the closing success line is not.
        EXPECT_FALSE(said.ends_with("finished\n")) << said;
        EXPECT_EQ(Files(), std::set<std::string>{"take.wav"});
        EXPECT_EQ(testsupport::ReadFile(recording.File), recorded);
        // Both levels have to notice the destruction: the inner export answers false to the
        // handler, and then the outer one does to the test.
        if (kind == 2) {
            EXPECT_EQ(inner, TTaperResult::Boolean(false));
        }
    }
}

} // namespace

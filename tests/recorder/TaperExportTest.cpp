#include "recorder/TaperExport.h"

#include "audio/Lame_dll.h"
#include "audio/VorbisFile.h"
#include "tests/support/Mp3Check.h"
#include "tests/support/WavBuilder.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::TBytes;

class TaperExportTest : public testing::Test {
protected:
    // A canonical WAV recording of `frames` frames.
    TTaperRecording Record(uint32_t rate, int32_t channels, int32_t bits, uint32_t frames) {
        TTaperRecording recording{Folder.File("take.wav"), rate, channels, bits};
        testsupport::WriteFile(
            recording.File,
            testsupport::PcmWav(static_cast<uint16_t>(channels), rate, static_cast<uint16_t>(bits),
                                testsupport::Ramp(frames, static_cast<uint16_t>(channels),
                                                  static_cast<uint16_t>(bits))));
        return recording;
    }

    TTaperExport Export;
    std::string Said;
    std::vector<int32_t> Progress;
    std::thread::id Host = std::this_thread::get_id();
    bool ProgressOffHost = false;
    testsupport::TTempDir Folder;

    void SetUp() override {
        Export.Narrate = [this](std::string_view text) { Said += text; };
        Export.OnProgress = [this](int32_t percent) {
            Progress.push_back(percent);
            ProgressOffHost |= std::this_thread::get_id() != Host;
        };
    }
};

TEST(TaperExportSettings, BitratesAndQualityTexts) {
    for (auto [asked, used] : {std::pair{100, 128},
                               {256, 256},
                               {320, 320},
                               {32, 32},
                               {0, 128},
                               {-128, 128},
                               {144, 128}}) {
        EXPECT_EQ(Mp3BitrateOrDefault(asked), used) << asked;
    }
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

TEST_F(TaperExportTest, Mp3FramesShowTheRecordersSettings) {
    struct TCase {
        uint32_t Rate;
        int32_t Channels, Bitrate, HeaderBitrate, HeaderMode;
    };
    const TCase cases[] = {
        {44100, 2, 100, 128, 0},
        {44100, 1, 256, 256, 3},
        {48000, 2, 320, 320, 0},
        {32000, 1, 64, 64, 3},
    };
    for (const TCase& c : cases) {
        const auto recording = Record(c.Rate, c.Channels, 16, c.Rate);
        const auto target = Folder.File("out.mp3");
        Progress.clear();
        ASSERT_EQ(Export.SaveToMp3(recording, target, c.Bitrate, "high"),
                  TTaperResult::Boolean(true));
        EXPECT_FALSE(std::filesystem::exists(Folder.Path() / "take.mp3"));
        const auto scan = testsupport::ScanMp3(testsupport::ReadFile(target));
        ASSERT_FALSE(scan.Frames.empty());
        for (const auto& frame : scan.Frames) {
            ASSERT_EQ(frame.Bitrate, c.HeaderBitrate) << c.Bitrate;
            ASSERT_EQ(frame.Mode, c.HeaderMode) << c.Bitrate;
            ASSERT_EQ(frame.SampleRate, static_cast<int>(c.Rate));
            ASSERT_TRUE(frame.Crc);
            ASSERT_FALSE(frame.Copyright || frame.Original || frame.Private);
        }
        const auto decoded = testsupport::DecodeMp3(target);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->Channels, c.Channels);
        ASSERT_FALSE(Progress.empty());
        EXPECT_EQ(Progress.back(), 100);
    }
    EXPECT_FALSE(ProgressOffHost);
    EXPECT_EQ(Said, "Lame_enc.dll found\n"
                    "Calling dll to encode mp3\nmp3 finished\n"
                    "Calling dll to encode mp3\nmp3 finished\n"
                    "Calling dll to encode mp3\nmp3 finished\n"
                    "Calling dll to encode mp3\nmp3 finished\n");
}

TEST_F(TaperExportTest, Mp3ExportRefusesWithoutTouchingFiles) {
    const auto eightBit = Record(22050, 1, 8, 1000);
    const auto target = Folder.File("out.mp3");
    EXPECT_EQ(Export.SaveToMp3(eightBit, target, 128, "NORMAL"), TTaperResult::Boolean(false));
    EXPECT_EQ(Said, "Lame_enc.dll found\nSave to Mp3 failed"
                    "record must be 16 bits\n");
    EXPECT_FALSE(std::filesystem::exists(target));

    TTaperExport missing((Folder.Path() / "nowhere" / LameLibraryName).string());
    std::string said;
    missing.Narrate = [&said](std::string_view text) { said += text; };
    const auto recording = Record(44100, 1, 16, 1000);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(missing.SaveToMp3(recording, target, 128, "NORMAL"),
                  TTaperResult::Boolean(false));
    }
    EXPECT_EQ(said, "Lame_enc.dll not found\nSave to Mp3 failed"
                    "Lame_enc.dll not found\nSave to Mp3 failed");
    EXPECT_FALSE(missing.EncoderFound());
    EXPECT_EQ(std::filesystem::directory_iterator(Folder.Path())->path().filename(), "take.wav");
}

TEST_F(TaperExportTest, Mp3IntermediateThatIsTheTargetOrTheRecording) {
    const auto recording = Record(44100, 2, 16, 20000);
    // Encoding straight into the target keeps it.
    EXPECT_EQ(Export.SaveToMp3(recording, Folder.File("take.mp3"), 128, "NORMAL"),
              TTaperResult::Boolean(true));
    EXPECT_FALSE(
        testsupport::ScanMp3(testsupport::ReadFile(Folder.File("take.mp3"))).Frames.empty());
    // An intermediate over the recording would destroy it.
    const TBytes before = testsupport::ReadFile(recording.File);
    EXPECT_EQ(Export.SaveToMp3(recording, Folder.File("x.mp3"), 128, "NORMAL", recording.File),
              TTaperResult::Boolean(false));
    EXPECT_EQ(testsupport::ReadFile(recording.File), before);
    EXPECT_TRUE(Said.ends_with("Error encoding mp3\n"));
}

TEST_F(TaperExportTest, Mp3ThatCannotBeCopiedToTheTargetIsAFailure) {
    const auto recording = Record(44100, 1, 16, 20000);
    const auto target = (Folder.Path() / "nowhere" / "out.mp3").string();
    EXPECT_EQ(Export.SaveToMp3(recording, target, 128, "NORMAL"), TTaperResult::Boolean(false));
    EXPECT_TRUE(Said.ends_with("Error encoding mp3\n"));
    EXPECT_NE(Export.LastError().find(target), std::string::npos) << Export.LastError();
    EXPECT_FALSE(std::filesystem::exists(Folder.Path() / "take.mp3"));
}

TEST_F(TaperExportTest, OggExportWritesTheFileAndReportsProgressOnTheHostThread) {
    const auto recording = Record(44100, 2, 16, 44100 * 2);
    const auto target = Folder.File("out.ogg");
    EXPECT_EQ(Export.SaveToOgg(recording, target, 128000), TTaperResult::Boolean(true));
    EXPECT_EQ(Said, "Calling dll to encode Ogg Vorbis\nOgg finished\n");
    ASSERT_FALSE(Progress.empty());
    EXPECT_EQ(Progress.back(), 100);
    EXPECT_FALSE(ProgressOffHost);

    const auto& file = VorbisFileLibrary().Entries();
    OggVorbis_File vf{};
    ASSERT_EQ(file.ov_fopen(target.c_str(), &vf), 0);
    EXPECT_EQ(file.ov_info(&vf, -1)->channels, 2);
    EXPECT_EQ(file.ov_pcm_total(&vf, -1), 44100 * 2);
    EXPECT_EQ(file.ov_serialnumber(&vf, -1), 0);
    file.ov_clear(&vf);
}

// The source's tones: 440 Hz in the left (or only) channel, 1000 Hz at half that level in the
// right one.
constexpr double LeftHertz = 440;
constexpr double RightHertz = 1000;
constexpr double LeftLevel = 8000;
constexpr double RightLevel = 4000;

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
    if (file.ov_fopen(path.c_str(), &vf) != 0) {
        return {};
    }
    TChannels channels(static_cast<size_t>(file.ov_info(&vf, -1)->channels));
    float** pcm = nullptr;
    int section = 0;
    for (long got; (got = file.ov_read_float(&vf, &pcm, 4096, &section)) > 0;) {
        for (size_t channel = 0; channel < channels.size(); ++channel) {
            for (long at = 0; at < got; ++at) {
                channels[channel].push_back(pcm[channel][at] * 32768.0);
            }
        }
    }
    file.ov_clear(&vf);
    return channels;
}

TChannels Mp3Channels(const std::string& path) {
    const auto decoded = testsupport::DecodeMp3(path);
    if (!decoded || decoded->Channels < 1) {
        return {};
    }
    TChannels channels(static_cast<size_t>(decoded->Channels));
    for (size_t at = 0; at < decoded->Samples.size(); ++at) {
        channels[at % channels.size()].push_back(decoded->Samples[at]);
    }
    return channels;
}

// The amplitude of the tone at `hertz` in the samples, from their correlation with a sine and a
// cosine of it: the codecs' delay and the phase do not change it.
double ToneLevel(std::span<const double> samples, double hertz, uint32_t rate) {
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
            const TTaperRecording recording{Folder.File("tones.wav"), Rate, channels, 16};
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
                const auto middle = std::span(decoded[channel]).subspan(Rate / 10, Rate * 8 / 10);
                // Within a tenth of its level (MP3s come out about 5% quieter, the encoder
                // tool's own among them), and a tone that does not belong is all but absent.
                for (const auto& [hertz, level] :
                     {std::pair{LeftHertz, channel == 0 ? LeftLevel : 0},
                      std::pair{RightHertz, channel == 1 ? RightLevel : 0}}) {
                    EXPECT_NEAR(ToneLevel(middle, hertz, Rate), level,
                                level > 0 ? level / 10 : LeftLevel / 100)
                        << hertz << " Hz";
                }
            }
        }
    }
}

TEST_F(TaperExportTest, OggExportOntoItsOwnRecordingFailsAndKeepsIt) {
    const auto recording = Record(44100, 2, 16, 20000);
    const TBytes before = testsupport::ReadFile(recording.File);
    EXPECT_EQ(Export.SaveToOgg(recording, recording.File, 128000), TTaperResult::Boolean(false));
    EXPECT_EQ(Said, "Calling dll to encode Ogg Vorbis\nError encoding Ogg Vorbis\n");
    EXPECT_EQ(testsupport::ReadFile(recording.File), before);
}

TEST_F(TaperExportTest, OggExportOfAMissingRecordingFails) {
    const TTaperRecording missing{Folder.File("missing.wav"), 44100, 2, 16};
    EXPECT_EQ(Export.SaveToOgg(missing, Folder.File("out.ogg"), 128000),
              TTaperResult::Boolean(false));
    EXPECT_EQ(Said, "Calling dll to encode Ogg Vorbis\nError encoding Ogg Vorbis\n");
    EXPECT_FALSE(std::filesystem::exists(Folder.File("out.ogg")));
}

} // namespace

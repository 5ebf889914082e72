/*
 * Tests the MP3 encoder library through the entry points that a program finds by name in the built
 * shared object. A stream goes through a fixed order: beInitStream gives a handle and sizes,
 * beEncodeChunk is called until the samples run out, beDeinitStream hands over the rest, and
 * beCloseStream frees the handle. The fixture loads the library and runs that whole path in
 * EncodeAll. The tests then scan the frame headers, decode the result, compare streams made with
 * different settings, or call the entry points with arguments they must refuse.
 */
#include "lame_enc/LameEnc.h"

#include "tests/support/Mp3Check.h"
#include "tests/support/WavBuilder.h"

#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using testsupport::TBytes;

// Samples that encoder and decoder add ahead of the audio, whatever the frame size.
constexpr uint64_t CodecDelay = 576 + 529;

// The library as a program loads it: by file, entry points by name.
class TLibrary {
public:
    // RTLD_NOW resolves every function the library needs at once, so a missing one fails here and
    // not in the middle of a test. RTLD_LOCAL keeps its symbols from mixing with those of the test
    // program.
    TLibrary() : Handle(dlopen(QUILLON_BINARY_DIR "/bin/Lame_enc.so", RTLD_NOW | RTLD_LOCAL)) {
        // If loading fails the pointers keep their null values and Complete() answers false.
        if (Handle != nullptr) {
            Version = Find<TBeVersionProc>("beVersion");
            Init = Find<TBeInitStream>("beInitStream");
            Encode = Find<TBeEncodeChunk>("beEncodeChunk");
            Deinit = Find<TBeDeinitStream>("beDeinitStream");
            Close = Find<TBeCloseStream>("beCloseStream");
        }
    }
    // After dlclose the function pointers lead nowhere, so they must not be used beyond this
    // object's life.
    ~TLibrary() {
        if (Handle != nullptr) {
            dlclose(Handle);
        }
    }
    bool Complete() const { return Version && Init && Encode && Deinit && Close; }

    TBeVersionProc Version = nullptr;
    TBeInitStream Init = nullptr;
    TBeEncodeChunk Encode = nullptr;
    TBeDeinitStream Deinit = nullptr;
    TBeCloseStream Close = nullptr;

private:
    template <typename T>
    T Find(const char* name) {
        // dlsym knows nothing of types: T has to match the function's real signature, as neither
        // compiler nor loader checks it. A name that is absent gives null.
        return reinterpret_cast<T>(dlsym(Handle, name));
    }
    void* Handle;
};

TBeConfig Config(uint32_t rate, int32_t mode, uint32_t bitrate) {
    TBeConfig config{};
    config.Config = BE_CONFIG_LAME;
    config.StructVersion = BE_CONFIG_VERSION;
    config.StructSize = BE_CONFIG_SIZE;
    config.SampleRate = rate;
    config.Mode = mode;
    config.Bitrate = bitrate;
    config.MaxBitrate = 320;
    config.MpegVersion = 1;
    config.CRC = -1;
    config.VBRQuality = 4;
    return config;
}

// A tone per channel (different pitches), interleaved.
std::vector<int16_t> Tone(uint32_t rate, int channels, uint32_t frames) {
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(frames) * channels);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            // Channel 0 sounds at 440 Hz and channel 1 at 880 Hz, so the channels differ. The
            // phase is computed from the frame's index, so it gathers no rounding error over long
            // tones.
            const double phase = 2 * std::numbers::pi * (440.0 * (channel + 1)) * frame / rate;
            samples.push_back(static_cast<int16_t>(12000 * std::sin(phase)));
        }
    }
    return samples;
}

class LameEncTest : public testing::Test {
protected:
    // A failed ASSERT in SetUp makes the test framework skip the test's body, so no test calls a
    // null entry point.
    void SetUp() override { ASSERT_TRUE(Library.Complete()); }

    // Encodes `samples` in chunks of `chunk` samples (0: the size the library asks for).
    TBytes EncodeAll(const TBeConfig& config, const std::vector<int16_t>& samples,
                     size_t chunk = 0) {
        uint32_t perChunk = 0;
        uint32_t bufferSize = 0;
        HBE_STREAM stream = 0;
        EXPECT_EQ(Library.Init(&config, &perChunk, &bufferSize, &stream), BE_ERR_SUCCESSFUL);
        // perChunk counts the samples of both channels together, for example 2304 for stereo at
        // 44100 Hz, which is also how `samples` is counted.
        if (chunk == 0) {
            chunk = perChunk;
        }
        TBytes mp3;
        std::vector<uint8_t> buffer(bufferSize);
        for (size_t done = 0; done < samples.size(); done += chunk) {
            // The last chunk is whatever is left and may be shorter than the others.
            const auto count = static_cast<uint32_t>(std::min(chunk, samples.size() - done));
            uint32_t produced = 0;
            EXPECT_EQ(
                Library.Encode(stream, count, samples.data() + done, buffer.data(), &produced),
                BE_ERR_SUCCESSFUL);
            // The buffer is used again by the next call, so its bytes are copied out now. A call
            // may produce none while the encoder is still gathering a frame.
            mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + produced);
        }
        uint32_t produced = 0;
        // Deinit writes the frames the encoder still holds back. Without these bytes the end of
        // the audio would be missing.
        EXPECT_EQ(Library.Deinit(stream, buffer.data(), &produced), BE_ERR_SUCCESSFUL);
        mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + produced);
        EXPECT_EQ(Library.Close(stream), BE_ERR_SUCCESSFUL);
        return mp3;
    }

    // Each test has its own fixture, so the library is opened and closed for each one.
    TLibrary Library;
    testsupport::TTempDir Folder;
};

TEST_F(LameEncTest, VersionIsTheEngineThatTheInstalledEncoderReports) {
    TBeVersion version{};
    Library.Version(&version);
    EXPECT_EQ(version.DLLMajorVersion, 1);
    EXPECT_NE(std::string(version.HomePage), "");

    // Needs the `lame` program on the path. popen starts a shell and so succeeds even when the
    // program is missing; that case shows up as no line to read below. The deleter calls pclose
    // when the test ends, however it ends.
    std::unique_ptr<FILE, int (*)(FILE*)> peer(popen("lame --version", "r"), pclose);
    ASSERT_TRUE(peer);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, peer.get()), nullptr);
    // The blank at the end keeps a shorter number from matching: "version 3.1 " is not found in
    // "version 3.100 ".
    const std::string expected = "version " + std::to_string(version.MajorVersion) + "." +
                                 std::to_string(version.MinorVersion) + " ";
    EXPECT_NE(std::string(line).find(expected), std::string::npos) << line;
}

// Settings for one stream and what its frame headers must then say.
struct TFrameCase {
    uint32_t Rate;
    int32_t Mode;
    uint32_t Bitrate;
    int32_t Crc, Private, Copyright, Original;
    // The MPEG version times ten: 10, 20 or 25, which follows from the sample rate.
    int Version; // of the frames
    // The two-bit mode of the frame header: 0 stereo, 1 joint stereo, 2 dual channel, 3 mono.
    int HeaderMode;
};

// The base fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface instead of TestWithParam, which would bring in Test a second time.
class LameEncFrames : public LameEncTest, public testing::WithParamInterface<TFrameCase> {};

TEST_P(LameEncFrames, EveryFrameCarriesTheSettingsAndRealDecodersReadTheStream) {
    const TFrameCase& c = GetParam();
    TBeConfig config = Config(c.Rate, c.Mode, c.Bitrate);
    config.CRC = c.Crc;
    config.Private = c.Private;
    config.Copyright = c.Copyright;
    config.Original = c.Original;
    const int channels = c.Mode == BE_MP3_MODE_MONO ? 1 : 2;
    // One and a half seconds, for example 66150 frames at 44100 Hz.
    const uint32_t frames = c.Rate * 3 / 2;
    const TBytes mp3 = EncodeAll(config, Tone(c.Rate, channels, frames));

    const auto scan = testsupport::ScanMp3(mp3);
    // Without this an empty stream would pass, as the loop below would check nothing.
    ASSERT_FALSE(scan.Frames.empty());
    EXPECT_EQ(scan.Unparsed, 0u);
    for (const auto& frame : scan.Frames) {
        // ASSERT stops at the first frame that is wrong, which spares a report for each of the
        // many that follow.
        ASSERT_EQ(frame.Version, c.Version) << frame.Offset;
        ASSERT_EQ(frame.Bitrate, static_cast<int>(c.Bitrate)) << frame.Offset;
        ASSERT_EQ(frame.SampleRate, static_cast<int>(c.Rate)) << frame.Offset;
        ASSERT_EQ(frame.Mode, c.HeaderMode) << frame.Offset;
        ASSERT_EQ(frame.Crc, c.Crc != 0) << frame.Offset;
        ASSERT_EQ(frame.Private, c.Private != 0) << frame.Offset;
        ASSERT_EQ(frame.Copyright, c.Copyright != 0) << frame.Offset;
        ASSERT_EQ(frame.Original, c.Original != 0) << frame.Offset;
    }

    const auto path = Folder.Path() / "out.mp3";
    testsupport::WriteFile(path, mp3);
    const auto decoded = testsupport::DecodeMp3(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->SampleRate, static_cast<int>(c.Rate));
    EXPECT_EQ(decoded->Channels, channels);
    // Nothing is lost; what is added is the codec's fixed delay and the last frame's padding.
    const uint64_t frameSamples = c.Version == 10 ? 1152 : 576;
    EXPECT_GE(decoded->Frames, frames);
    // At 44100 Hz the decoded length has to lie between 66150 and 66150 + 1105 + 1152 = 68407
    // frames.
    EXPECT_LE(decoded->Frames, frames + CodecDelay + frameSamples);
}

// Together the cases cover the four header modes, the three MPEG versions and both states of each
// flag.
INSTANTIATE_TEST_SUITE_P(
    Settings, LameEncFrames,
    testing::Values(TFrameCase{44100, BE_MP3_MODE_STEREO, 128, -1, 0, 0, 0, 10, 0},
                    TFrameCase{44100, BE_MP3_MODE_MONO, 64, 0, 1, 1, 1, 10, 3},
                    TFrameCase{48000, BE_MP3_MODE_DUALCHANNEL, 192, -1, 0, 1, 0, 10, 2},
                    TFrameCase{32000, BE_MP3_MODE_JSTEREO, 256, 0, 0, 0, 1, 10, 1},
                    TFrameCase{22050, BE_MP3_MODE_STEREO, 96, -1, 1, 0, 0, 20, 0},
                    TFrameCase{8000, BE_MP3_MODE_MONO, 32, -1, 0, 0, 0, 25, 3}));

TEST_F(LameEncTest, VariableBitrateStaysWithinItsLimitsAndAsksForTheTagFrame) {
    // With VBR on, Bitrate is the lower limit and MaxBitrate the upper one, here 64 and 256.
    TBeConfig config = Config(44100, BE_MP3_MODE_STEREO, 64);
    config.MaxBitrate = 256;
    config.EnableVBR = -1;
    config.VBRQuality = 2;
    auto samples = Tone(44100, 2, 44100 * 2);
    // Silence in the middle gives the encoder an easy stretch.
    std::fill(samples.begin() + 44100, samples.begin() + 88200 * 3 / 2, int16_t{0});
    const auto withoutTag = testsupport::ScanMp3(EncodeAll(config, samples));
    config.WriteVBRHeader = -1;
    const auto withTag = testsupport::ScanMp3(EncodeAll(config, samples));

    ASSERT_FALSE(withoutTag.Frames.empty());
    std::set<int> rates;
    for (const auto& frame : withoutTag.Frames) {
        EXPECT_GE(frame.Bitrate, 64);
        EXPECT_LE(frame.Bitrate, 256);
        rates.insert(frame.Bitrate);
    }
    // More than one bitrate shows that the stream really varies; a constant one within the limits
    // would pass the loop above.
    EXPECT_GT(rates.size(), 1u);
    // The header is one more frame ahead of the audio, left for the caller to fill in.
    EXPECT_EQ(withTag.Frames.size(), withoutTag.Frames.size() + 1);
}

TEST_F(LameEncTest, PresetsAndVbrQualityChangeTheStream) {
    // Noise over a tone leaves the encoder choices that its settings decide.
    auto samples = Tone(44100, 2, 44100);
    uint32_t seed = 1;
    for (int16_t& sample : samples) {
        // A generator with a fixed seed gives the same noise on every run. The upper 16 bits are
        // used, as the low bits of such a generator repeat quickly. Divided by 8 the noise stays
        // within 4096, and on top of a tone of 12000 it cannot overflow a sample.
        seed = seed * 1664525 + 1013904223;
        sample = static_cast<int16_t>(sample + static_cast<int16_t>(seed >> 16) / 8);
    }
    // A set keeps equal streams once, so a size of 4 means that no two presets gave the same
    // bytes.
    std::set<TBytes> streams;
    for (int32_t preset : {BE_PRESET_NORMAL_QUALITY, BE_PRESET_LOW_QUALITY, BE_PRESET_HIGH_QUALITY,
                           BE_PRESET_VOICE_QUALITY}) {
        TBeConfig config = Config(44100, BE_MP3_MODE_STEREO, 128);
        config.Preset = preset;
        streams.insert(EncodeAll(config, samples));
    }
    EXPECT_EQ(streams.size(), 4u);

    // The low limit of 32 leaves room for the quality to decide the size. Quality 0 is the best
    // and 9 the smallest, which must save more than a quarter.
    TBeConfig config = Config(44100, BE_MP3_MODE_STEREO, 32);
    config.EnableVBR = -1;
    config.VBRQuality = 0;
    const size_t best = EncodeAll(config, samples).size();
    config.VBRQuality = 9;
    EXPECT_LT(EncodeAll(config, samples).size(), best * 3 / 4);
}

TEST_F(LameEncTest, ChunksOfAnyLengthGiveTheSameStream) {
    const TBeConfig config = Config(44100, BE_MP3_MODE_STEREO, 128);
    const auto samples = Tone(44100, 2, 20000);
    const TBytes whole = EncodeAll(config, samples);
    // 1151 and 7 are odd, so chunks end between the left and right sample of a frame and never
    // line up with the 2304 the library asks for. The library has to carry the remainder over to
    // the next call.
    EXPECT_EQ(EncodeAll(config, samples, 1151), whole);
    EXPECT_EQ(EncodeAll(config, samples, 7), whole);
}

TEST_F(LameEncTest, ReportsChunkAndBufferSizes) {
    uint32_t perChunk = 0;
    uint32_t bufferSize = 0;
    HBE_STREAM stream = 0;
    // The chunk is one MP3 frame times the channels: 1152 * 2 for stereo at 44100 Hz, 1152 for
    // mono, and 576 at 16000 Hz, where MPEG 2 has shorter frames.
    for (auto [mode, rate, expected] : {std::tuple{BE_MP3_MODE_STEREO, 44100u, 2304u},
                                        {BE_MP3_MODE_MONO, 44100u, 1152u},
                                        {BE_MP3_MODE_MONO, 16000u, 576u}}) {
        const TBeConfig config = Config(rate, mode, 32);
        ASSERT_EQ(Library.Init(&config, &perChunk, &bufferSize, &stream), BE_ERR_SUCCESSFUL);
        EXPECT_EQ(perChunk, expected);
        // LAME's own worst case for the output of one call: 1.25 bytes for each sample frame plus
        // 7200.
        EXPECT_GE(bufferSize, BE_MAX_CHUNK_FRAMES * 5 / 4 + 7200);
        // A stream may be closed without Deinit when its output is not wanted.
        EXPECT_EQ(Library.Close(stream), BE_ERR_SUCCESSFUL);
    }
}

TEST_F(LameEncTest, BadRecordsAreRefusedWithCodes) {
    struct TCase {
        const char* Name;
        // Changes a valid record so that one thing about it is wrong. The lambdas below capture
        // nothing and so convert to this plain function pointer.
        void (*Spoil)(TBeConfig&);
        uint32_t Expected;
    };
    const TCase cases[] = {
        {"other configuration kind", [](TBeConfig& c) { c.Config = 0; }, BE_ERR_INVALID_FORMAT},
        {"short record", [](TBeConfig& c) { c.StructSize = 327; },
         BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"later version", [](TBeConfig& c) { c.StructVersion = 2; },
         BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"no rate", [](TBeConfig& c) { c.SampleRate = 0; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"bad resampling rate", [](TBeConfig& c) { c.ReSampleRate = 44000; },
         BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"unknown mode", [](TBeConfig& c) { c.Mode = 4; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"unknown preset", [](TBeConfig& c) { c.Preset = 9; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"VBR quality out of range",
         [](TBeConfig& c) {
             c.EnableVBR = 1;
             c.VBRQuality = 10;
         },
         BE_ERR_INVALID_FORMAT_PARAMETERS},
    };
    for (const TCase& c : cases) {
        // Starts from a fresh valid record each time, so the code that comes back is due to this
        // case's change alone.
        TBeConfig config = Config(44100, BE_MP3_MODE_STEREO, 128);
        c.Spoil(config);
        uint32_t perChunk = 0;
        uint32_t bufferSize = 0;
        HBE_STREAM stream = 0;
        EXPECT_EQ(Library.Init(&config, &perChunk, &bufferSize, &stream), c.Expected) << c.Name;
    }
    uint32_t perChunk = 0;
    uint32_t bufferSize = 0;
    HBE_STREAM stream = 0;
    EXPECT_EQ(Library.Init(nullptr, &perChunk, &bufferSize, &stream),
              BE_ERR_INVALID_FORMAT_PARAMETERS);
}

TEST_F(LameEncTest, HandlesThatAreNotOpenStreamsAreRefused) {
    std::vector<uint8_t> buffer(BE_MAX_CHUNK_FRAMES * 2);
    const int16_t samples[4] = {};
    uint32_t produced = 0;
    // Tries zero and a number that no Init call has returned.
    for (HBE_STREAM handle : {HBE_STREAM{0}, HBE_STREAM{0xDEAD}}) {
        EXPECT_EQ(Library.Encode(handle, 4, samples, buffer.data(), &produced),
                  BE_ERR_INVALID_HANDLE);
        EXPECT_EQ(Library.Deinit(handle, buffer.data(), &produced), BE_ERR_INVALID_HANDLE);
        EXPECT_EQ(Library.Close(handle), BE_ERR_INVALID_HANDLE);
    }

    const TBeConfig config = Config(44100, BE_MP3_MODE_STEREO, 128);
    uint32_t perChunk = 0;
    uint32_t bufferSize = 0;
    HBE_STREAM stream = 0;
    ASSERT_EQ(Library.Init(&config, &perChunk, &bufferSize, &stream), BE_ERR_SUCCESSFUL);
    // One frame more than a single call may bring, times two for stereo.
    const std::vector<int16_t> tooMany((BE_MAX_CHUNK_FRAMES + 1) * 2);
    EXPECT_EQ(Library.Encode(stream, static_cast<uint32_t>(tooMany.size()), tooMany.data(),
                             buffer.data(), &produced),
              BE_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(Library.Encode(stream, 4, nullptr, buffer.data(), &produced),
              BE_ERR_INVALID_FORMAT_PARAMETERS);
    // The two refused calls left the stream usable, so it can still be ended as usual.
    ASSERT_EQ(Library.Deinit(stream, buffer.data(), &produced), BE_ERR_SUCCESSFUL);
    // Deinit ends encoding but keeps the handle for Close: Encode and a second Deinit are refused,
    // Close works once, and after it the handle is unknown.
    EXPECT_EQ(Library.Encode(stream, 4, samples, buffer.data(), &produced), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(Library.Deinit(stream, buffer.data(), &produced), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(Library.Close(stream), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(Library.Close(stream), BE_ERR_INVALID_HANDLE);
}

} // namespace

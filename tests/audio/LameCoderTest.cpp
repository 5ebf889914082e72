/*
 * Runs the MP3 coder against a real encoder library. Input files are written to a temporary folder
 * and encoded, and the results are judged by the events raised, the scanned or decoded MP3 and the
 * exceptions thrown. The fixture loads the library before each test body, and the tests share it
 * within the process. Expected counts are worked out from the chunk size, since one progress event
 * comes with each chunk. Where the exact bytes matter, a test calls the library's entry points
 * itself and compares.
 */
#include "audio/LameCoder.h"

#include "audio/Lame_dll.h"
#include "audio/Streams.h"
#include "platform/MessageQueue.h"
#include "tests/support/Mp3Check.h"
#include "tests/support/WavBuilder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testsupport::TBytes;

// 1152 samples of two bytes. Input sizes below are built from it so that the number of chunks is
// known beforehand.
constexpr uint32_t MonoChunkBytes = 1152 * 2;

class LameCoderTest : public testing::Test {
protected:
    // Nothing here unloads the library, so from the second test on this call must answer true for
    // one that is already loaded. A failed assertion in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(LoadLameLibrary(LameLibraryPath())); }

    // Encodes one input with the recorder's settings and collects the progress values.
    std::vector<int> Encode(TLameCoder& coder, const std::string& input) {
        std::vector<int> progress;
        coder.SetInputFiles({input});
        coder.OnProgress = [&progress](TLameCoder&, int16_t percent) {
            progress.push_back(percent);
        };
        coder.EncodeFiles();
        return progress;
    }

    testsupport::TTempDir Folder;
};

TEST_F(LameCoderTest, LoadingAnswersFalseForAMissingOrForeignLibraryAndCreatesNothing) {
    const testsupport::TTempDir empty;
    EXPECT_FALSE(LoadLameLibrary((empty.Path() / LameLibraryName).string()));
    EXPECT_TRUE(std::filesystem::is_empty(empty.Path()));

    testsupport::WriteFile(Folder.Path() / LameLibraryName, TBytes(64, 0x7F));
    EXPECT_FALSE(LoadLameLibrary(Folder.File(LameLibraryName)));
    // A real library without the encoder's entry points.
    const auto platform =
        std::filesystem::path(LameLibraryPath()).replace_filename("libquillon_platform.so");
    EXPECT_FALSE(LoadLameLibrary(platform.string()));
    // The fixture's library must outlive the three failed loads; a loader that dropped the old one
    // first would break here.
    EXPECT_TRUE(LameLibraryLoaded());
}

TEST_F(LameCoderTest, SettingsHaveTheirDefaultsAndFillTheRecord) {
    auto coder = MakeComponent<TLameCoder>();
    EXPECT_EQ(coder->LameVersion().MajorVersion(), 3);
    EXPECT_EQ(coder->Mode(), TLameMode::STEREO);
    coder->SetMode(static_cast<TLameMode>(7));
    EXPECT_EQ(coder->Mode(), TLameMode::MONO);

    coder->SetEnableVBR(true);
    EXPECT_TRUE(coder->WriteVBRHeader());
    coder->SetEnableVBR(false);
    EXPECT_FALSE(coder->WriteVBRHeader());
    EXPECT_FALSE(coder->EnableVBR());

    coder->SetQuality(MPEG_QUALITY::VOICE_QUALITY);
    coder->SetOriginal(true);
    const TBeConfig config = coder->Config();
    // The record is checked as raw bytes, so a field that is moved, resized or padded differently
    // shows even when its name still holds the right value.
    uint8_t bytes[sizeof config];
    std::memcpy(bytes, &config, sizeof config);
    auto at = [&bytes](size_t offset) {
        int32_t value = 0;
        std::memcpy(&value, bytes + offset, 4);
        return value;
    };
    // Pairs of a byte offset and the 32-bit value read there. The 19 offsets run from 0 to 72 in
    // steps of four and so cover bytes 0 to 75 without a gap.
    const std::pair<size_t, int32_t> expected[] = {
        {0, 256},  {4, 1},   {8, 331}, {12, 44100}, {16, 0}, {20, 7}, {24, 128},
        {28, 320}, {32, 3},  {36, 1},  {40, 0},     {44, 0}, {48, 0}, {52, -1},
        {56, 0},   {60, -1}, {64, 0},  {68, 0},     {72, 4}};
    for (auto [offset, value] : expected) {
        EXPECT_EQ(at(offset), value) << "offset " << offset;
    }
    // The rest after byte 75 must be zero, so leftover memory in unused fields would fail.
    EXPECT_TRUE(std::all_of(bytes + 76, bytes + sizeof bytes, [](uint8_t b) { return b == 0; }));
}

TEST_F(LameCoderTest, OutputNamesFollowTheInputsAndEventsFrameEachFile) {
    auto coder = MakeComponent<TLameCoder>();
    coder->SetInputFiles({"/a/one.wav", "/b/two.wav"});
    EXPECT_EQ(coder->OutputFiles(), (std::vector<std::string>{"/a/one.mp3", "/b/two.mp3"}));

    const auto first = Folder.File("first.wav");
    const auto second = Folder.File("second.wav");
    testsupport::WriteFile(first,
                           testsupport::PcmWav(2, 44100, 16, testsupport::Ramp(5000, 2, 16)));
    testsupport::WriteFile(second, testsupport::PcmWav(2, 44100, 16, {}));
    std::vector<std::string> events;
    coder->OnBeginProcess = [&events](TLameCoder&) { events.push_back("begin"); };
    coder->OnEndProcess = [&events](TLameCoder&) { events.push_back("end"); };
    coder->OnBeginFile = [&events](TLameCoder&, int16_t num, const std::string& name) {
        events.push_back("begin " + std::to_string(num) + " " + name);
    };
    coder->OnEndFile = [&events](TLameCoder&, int16_t num, const std::string& name) {
        events.push_back("end " + std::to_string(num) + " " + name);
    };
    // Setting new inputs replaces the earlier output names too, as the expected end events show.
    coder->SetInputFiles({first, second});
    coder->EncodeFiles();
    EXPECT_EQ(events, (std::vector<std::string>{
                          "begin", "begin 0 " + first, "end 0 " + Folder.File("first.mp3"),
                          "begin 1 " + second, "end 1 " + Folder.File("second.mp3"), "end"}));
}

TEST_F(LameCoderTest, StereoWavEncodesWithTheRequestedSettingsAndDecodes) {
    // 88323 frames are 353292 bytes: 38 full chunks of 9216 and a rest of 3084, so 39 progress
    // values are expected and the last chunk is short.
    const uint32_t frames = 44100 * 2 + 123;
    const auto input = Folder.File("take.wav");
    testsupport::WriteFile(input,
                           testsupport::PcmWav(2, 44100, 16, testsupport::Ramp(frames, 2, 16)));
    auto coder = MakeComponent<TLameCoder>();
    coder->SetBitrate(192);
    coder->SetCopyright(true);
    coder->SetPrivate(true);
    const auto progress = Encode(*coder, input);
    // Chunks of 2304 samples of 4 bytes.
    EXPECT_EQ(progress.size(), (frames * 4 + 9215) / 9216);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);

    const auto mp3 = Folder.Path() / "take.mp3";
    const auto scan = testsupport::ScanMp3(testsupport::ReadFile(mp3));
    ASSERT_FALSE(scan.Frames.empty());
    EXPECT_EQ(scan.Unparsed, 0u);
    for (const auto& frame : scan.Frames) {
        ASSERT_EQ(frame.Bitrate, 192);
        ASSERT_EQ(frame.Mode, 0);
        ASSERT_TRUE(frame.Crc && frame.Copyright && frame.Private);
        ASSERT_FALSE(frame.Original);
    }
    const auto decoded = testsupport::DecodeMp3(mp3);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Channels, 2);
    EXPECT_EQ(decoded->SampleRate, 44100);
    EXPECT_GE(decoded->Frames, frames);
    // MP3 coding works in whole frames and adds delay, so the decoded length is not exact. It may
    // run from 88323 to 90580 sample frames, up to 2257 more than went in.
    EXPECT_LE(decoded->Frames, frames + 576 + 529 + 1152);
}

TEST_F(LameCoderTest, ChunksAndProgressFollowTheDataLength) {
    struct TCase {
        uint32_t DataBytes;
        std::vector<int> Progress;
    };
    // Progress is the share of bytes done, rounded down. With 2 * 2304 + 100 = 4708 bytes, the
    // first chunk reaches 48.9 percent, the second 97.9 and the short third 100. No data means no
    // chunk and so no progress value.
    const TCase cases[] = {
        {3 * MonoChunkBytes, {33, 66, 100}},
        {2 * MonoChunkBytes + 100, {48, 97, 100}},
        {0, {}},
    };
    for (const TCase& c : cases) {
        const auto input = Folder.File("mono.wav");
        testsupport::WriteFile(input, testsupport::PcmWav(1, 44100, 16, TBytes(c.DataBytes, 3)));
        auto coder = MakeComponent<TLameCoder>();
        coder->SetMode(TLameMode::MONO);
        coder->SetBitrate(64);
        EXPECT_EQ(Encode(*coder, input), c.Progress) << c.DataBytes;
    }
}

TEST_F(LameCoderTest, HeaderOnlyWavHoldsJustTheFinalFlush) {
    const auto input = Folder.File("empty.wav");
    testsupport::WriteFile(input, testsupport::PcmWav(2, 44100, 16, {}));
    auto coder = MakeComponent<TLameCoder>();
    Encode(*coder, input);

    const auto& library = LameEntryPoints();
    const TBeConfig config = coder->Config();
    uint32_t samples = 0;
    uint32_t bufferSize = 0;
    HBE_STREAM stream = 0;
    ASSERT_EQ(library.beInitStream(&config, &samples, &bufferSize, &stream), BE_ERR_SUCCESSFUL);
    std::vector<uint8_t> flush(bufferSize);
    uint32_t produced = 0;
    // Ending a stream that got no samples yields just what the encoder flushes, and that must be
    // the whole output file.
    ASSERT_EQ(library.beDeinitStream(stream, flush.data(), &produced), BE_ERR_SUCCESSFUL);
    library.beCloseStream(stream);
    flush.resize(produced);
    EXPECT_EQ(testsupport::ReadFile(Folder.Path() / "empty.mp3"), flush);
}

TEST_F(LameCoderTest, RawPcmIsEncodedFromTheFirstByte) {
    // 30000 stereo frames are 120000 bytes, which is 26 chunks of 4608 and a rest of 192, so 27
    // progress values.
    const uint32_t frames = 30000;
    const auto input = Folder.File("take.pcm");
    testsupport::WriteFile(input, testsupport::Ramp(frames, 2, 16));
    auto coder = MakeComponent<TLameCoder>();
    const auto progress = Encode(*coder, input);
    // Raw chunks are twice the reported sample count in bytes: 4608.
    EXPECT_EQ(progress.size(), (frames * 4 + 4607) / 4608);
    const auto decoded = testsupport::DecodeMp3(Folder.Path() / "take.mp3");
    ASSERT_TRUE(decoded);
    EXPECT_GE(decoded->Frames, frames);
}

intptr_t CountMessage(HWND window, uint32_t, uintptr_t, intptr_t) {
    ++*static_cast<int*>(GetWindowData(window));
    return 0;
}

TEST_F(LameCoderTest, PendingMessagesRunAfterEveryChunk) {
    int dispatched = 0;
    HWND window = CreateMessageWindow(CountMessage, &dispatched);
    const auto input = Folder.File("mono.wav");
    testsupport::WriteFile(input, testsupport::PcmWav(1, 44100, 16, TBytes(4 * MonoChunkBytes, 0)));
    auto coder = MakeComponent<TLameCoder>();
    coder->SetMode(TLameMode::MONO);
    std::vector<int> seen;
    coder->SetInputFiles({input});
    coder->OnProgress = [&](TLameCoder&, int16_t) {
        // The count is taken before posting, and posting just queues the message. Seeing 0, 1, 2,
        // 3 therefore proves that each message ran between two chunks.
        seen.push_back(dispatched);
        PostMessageA(window, WM_USER, 0, 0);
    };
    coder->EncodeFiles();
    // The window holds the address of the local counter, so it must go before the counter does.
    DestroyMessageWindow(window);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(dispatched, 4);
}

TEST_F(LameCoderTest, FailuresRaiseTheirMessages) {
    const auto wav = Folder.File("take.wav");
    testsupport::WriteFile(wav, testsupport::PcmWav(2, 44100, 16, TBytes(200000, 1)));
    const auto empty = Folder.File("empty.wav");
    testsupport::WriteFile(empty, testsupport::PcmWav(2, 44100, 16, {}));
    const auto cut = Folder.File("cut.wav");
    testsupport::WriteFile(cut, TBytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0});
    auto zeroAlign = testsupport::PcmWav(2, 44100, 16, TBytes(100, 1));
    // Bytes 32 and 33 of a 44-byte WAV header hold the block align.
    zeroAlign[32] = zeroAlign[33] = 0;
    const auto noAlign = Folder.File("noalign.wav");
    testsupport::WriteFile(noAlign, zeroAlign);

    struct TCase {
        std::string Input, Output;
        uint32_t SampleRate;
        std::string Message;
    };
    // Every raise comes after the clean-up: no file stays open, no encoder stream stays live.
    const auto openFiles = [] {
        // The iterator opens a descriptor of its own, which is in both counts and so cancels out.
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const auto filesBefore = openFiles();
    const auto& library = LameEntryPoints();
    const TBeConfig config = MakeComponent<TLameCoder>()->Config();
    uint32_t samples = 0;
    uint32_t bufferSize = 0;
    HBE_STREAM lastStream = 0;
    // Opened and closed just to learn the latest handle number; the check at the end counts on
    // from it.
    ASSERT_EQ(library.beInitStream(&config, &samples, &bufferSize, &lastStream), BE_ERR_SUCCESSFUL);
    library.beCloseStream(lastStream);

    // Writes to /dev/full fail as on a full device. The long input meets that while its chunks are
    // written, the empty one at the final flush, and the two messages differ in the case of one
    // letter.
    const TCase cases[] = {
        {wav, "/dev/full", 44100, "Write Error"},
        {empty, "/dev/full", 44100, "Write error"},
        {cut, Folder.File("cut.mp3"), 44100, "Read Error"},
        {wav, Folder.File("x.mp3"), 0, "beInitStream failed 2"},
        {noAlign, Folder.File("noalign.mp3"), 44100, "Bad block align in " + noAlign},
        {wav, wav, 44100, "The output file is the input file " + wav},
    };
    for (const TCase& c : cases) {
        auto coder = MakeComponent<TLameCoder>();
        coder->SetSampleRate(c.SampleRate);
        coder->SetInputFiles({c.Input});
        // Must follow SetInputFiles, which sets the output names itself.
        coder->SetOutputFiles({c.Output});
        try {
            coder->EncodeFiles();
            ADD_FAILURE() << c.Message << ": nothing raised";
        } catch (const ELameError& error) {
            EXPECT_EQ(error.what(), c.Message);
        }
    }
    // The last case names the input as its own output, which must be refused before the file is
    // cut to nothing.
    EXPECT_EQ(testsupport::ReadFile(wav).size(), 44u + 200000u);
    EXPECT_EQ(openFiles(), filesBefore);
    // Six cases with one file each can have used up to six handles after lastStream. A closed or
    // never opened handle gives the same refusal, so a success would mean that a stream was left
    // live.
    for (HBE_STREAM stream = lastStream + 1; stream <= lastStream + std::size(cases); ++stream) {
        EXPECT_EQ(library.beCloseStream(stream), BE_ERR_INVALID_HANDLE) << stream;
    }
    // Files that cannot be opened raise the file layer's errors.
    auto coder = MakeComponent<TLameCoder>();
    coder->SetInputFiles({Folder.File("missing.wav")});
    EXPECT_THROW(coder->EncodeFiles(), EStreamError);
    EXPECT_FALSE(std::filesystem::exists(Folder.Path() / "missing.mp3"));
}

} // namespace

/*
 * Checks the Ogg Vorbis writer by running it on inputs held in memory and opening the results with
 * the Vorbis file library. A run is started and then waited for by letting messages run, and its
 * errors arrive through the writer's exception handler rather than as a throw from Run. ReadOgg
 * gathers what a reader sees of a finished file, so the tests compare facts instead of encoded
 * bytes. The last test unloads shared libraries and has to load them again for whatever runs next.
 */
#include "audio/ACS_Vorbis.h"
#include "audio/ACS_Wave.h"
#include "audio/Codec.h"
#include "audio/VorbisEnc.h"
#include "audio/VorbisFile.h"
#include "audio/ogg.h"
#include "platform/MessageQueue.h"
#include "tests/support/WavBuilder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::TBytes;

// Delivers fixed bytes in pieces of at most `Piece` bytes, with the format it is given.
class TBytesInput : public TACSInput {
public:
    TBytesInput(TComponent* owner, TBytes bytes, int32_t channels, int32_t bits = 16)
        : TACSInput(owner), Bytes(std::move(bytes)), FChannels(channels), Bits(bits) {}

    int32_t BitsPerSample() override { return Bits; }
    int32_t Channels() override { return FChannels; }
    int32_t SampleRate() override { return 44100; }
    void BeginRead() override {
        FBusy = true;
        // Starting over at 0 lets one input serve several runs, as the first test needs.
        FPosition = 0;
        FSize = static_cast<int32_t>(Bytes.size());
    }
    void EndRead() override { FBusy = false; }
    int32_t ReadData(std::span<uint8_t> buffer) override {
        // The smallest of the room offered, the piece limit and the bytes left. At the end that is
        // 0, which tells the reader to stop.
        const auto count = std::min({buffer.size(), Piece, Bytes.size() - FPosition});
        std::copy_n(Bytes.begin() + FPosition, count, buffer.begin());
        FPosition += static_cast<int32_t>(count);
        return static_cast<int32_t>(count);
    }

    size_t Piece = 0x10000;

private:
    TBytes Bytes;
    int32_t FChannels;
    int32_t Bits;
};

struct TOggFacts {
    int Channels = 0;
    long Rate = 0;
    int64_t Frames = 0;
    long Serial = -1;
    std::vector<std::string> Comments;
};

// What the reading library finds in the file.
std::optional<TOggFacts> ReadOgg(const std::string& path) {
    const auto& file = VorbisFileLibrary().Entries();
    OggVorbis_File vf{};
    if (file.ov_fopen(path.c_str(), &vf) != 0) {
        return std::nullopt;
    }
    TOggFacts facts;
    const vorbis_info* info = file.ov_info(&vf, -1);
    facts.Channels = info->channels;
    facts.Rate = info->rate;
    facts.Frames = file.ov_pcm_total(&vf, -1);
    facts.Serial = file.ov_serialnumber(&vf, -1);
    const vorbis_comment* comment = file.ov_comment(&vf, -1);
    for (int i = 0; i < comment->comments; ++i) {
        // Comments carry their length, and copying them here matters because ov_clear frees what
        // `comment` points to.
        facts.Comments.emplace_back(comment->user_comments[i], comment->comment_lengths[i]);
    }
    file.ov_clear(&vf);
    return facts;
}

class VorbisOutTest : public testing::Test {
protected:
    // Runs the writer to its end; the message of an error that ended the run, if any.
    std::optional<std::string> RunToEnd(TVorbisOut& writer) {
        std::atomic<bool> finished{false};
        std::optional<std::string> error;
        // Both handlers capture this call's locals, so they are set anew for each run.
        writer.OnDone = [&finished](TComponent*) { finished = true; };
        writer.OnThreadException = [&](TComponent*, const std::exception& e) {
            error = e.what();
            finished = true;
        };
        writer.Run();
        while (!finished) {
            platform::ProcessMessages();
        }
        // The end handler can run while the writer is not yet idle. Returning earlier would let a
        // test start the next run or destroy the writer too soon.
        while (writer.Status() != TOutputStatus::Idle) {
            platform::ProcessMessages();
        }
        return error;
    }

    testsupport::TTempDir Folder;
};

TEST_F(VorbisOutTest, WritesAStreamThatTheReaderOpensAndRunsAgainWithoutComments) {
    const uint32_t frames = 44100 * 3 / 2;
    // The piece size set below is 1024 stereo frames plus one byte, so the second read starts
    // inside a sample.
    auto input = MakeComponent<TBytesInput>(testsupport::Ramp(frames, 2, 16), 2);
    // Reads that cut frames in two lose nothing.
    input->Piece = 4097;
    auto writer = MakeComponent<TVorbisOut>();
    writer->SetInput(input.get());
    writer->SetFileName(Folder.File("first.ogg"));
    // Names match without regard to case and the first value wins: artist=second is written as
    // artist=first. The entries "no name" and "=x" have no name before an equals sign and are
    // dropped.
    writer->SetComments({"ARTIST=first", "TITLE=take", "artist=second", "no name", "=x"});
    std::vector<int32_t> progress;
    writer->OnProgress = [&progress, &writer](TComponent*) {
        progress.push_back(writer->Progress());
    };
    ASSERT_EQ(RunToEnd(*writer), std::nullopt);
    // A finished run empties the comment list, so the second run below writes none.
    EXPECT_TRUE(writer->Comments().empty());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);

    auto facts = ReadOgg(Folder.File("first.ogg"));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->Channels, 2);
    EXPECT_EQ(facts->Rate, 44100);
    EXPECT_EQ(facts->Frames, frames);
    EXPECT_EQ(facts->Serial, 0);
    EXPECT_EQ(facts->Comments,
              (std::vector<std::string>{"ARTIST=first", "TITLE=take", "artist=first"}));
    // An outside tool judges the file as well; it must be installed for the test to pass.
    const std::string check = "ogginfo -q '" + Folder.File("first.ogg") + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);

    writer->Serial = 77;
    writer->SetFileName(Folder.File("second.ogg"));
    ASSERT_EQ(RunToEnd(*writer), std::nullopt);
    facts = ReadOgg(Folder.File("second.ogg"));
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->Comments.empty());
    EXPECT_EQ(facts->Serial, 77);
    EXPECT_EQ(facts->Frames, frames);
}

TEST_F(VorbisOutTest, EmptyAndOddInputsGiveCompleteStreams) {
    struct TCase {
        const char* Name;
        TBytes Bytes;
        int32_t Channels, Bits;
        int64_t Frames;
    };
    // A stream counts as complete even with no samples. 1001 bytes make 500 samples of two bytes,
    // and 4003 bytes make 1000 stereo frames with 3 bytes left over.
    const TCase cases[] = {
        {"empty", {}, 2, 16, 0},
        // 8-bit data is taken as 16-bit samples; the odd last byte is no sample.
        {"8-bit mono", testsupport::Ramp(1001, 1, 8), 1, 8, 500},
        {"stereo with a cut frame", TBytes(4 * 1000 + 3, 9), 2, 16, 1000},
    };
    for (const TCase& c : cases) {
        auto input = MakeComponent<TBytesInput>(c.Bytes, c.Channels, c.Bits);
        auto writer = MakeComponent<TVorbisOut>();
        writer->SetInput(input.get());
        writer->SetFileName(Folder.File("out.ogg"));
        ASSERT_EQ(RunToEnd(*writer), std::nullopt) << c.Name;
        const auto facts = ReadOgg(Folder.File("out.ogg"));
        ASSERT_TRUE(facts) << c.Name;
        EXPECT_EQ(facts->Channels, c.Channels) << c.Name;
        EXPECT_EQ(facts->Frames, c.Frames) << c.Name;
    }
}

TEST_F(VorbisOutTest, RunsThatCannotStartEndThroughTheExceptionRoutineAndLeaveNoFile) {
    // Three channels is the format refused further down. With no file name set, the missing name
    // is what gets reported, not the format.
    auto input = MakeComponent<TBytesInput>(TBytes(4000, 1), 3);
    auto writer = MakeComponent<TVorbisOut>();
    writer->SetInput(input.get());
    EXPECT_EQ(RunToEnd(*writer), "File name is not assigned.");

    writer->SetFileName(Folder.File("three.ogg"));
    EXPECT_EQ(RunToEnd(*writer), AudioMessages::VorbisUnsupportedFormat);
    // A refused run leaves neither a file nor an open input.
    EXPECT_FALSE(std::filesystem::exists(Folder.File("three.ogg")));
    EXPECT_FALSE(input->Busy());

    // An input that another reader holds stays open for it.
    testsupport::WriteFile(Folder.File("take.wav"),
                           testsupport::PcmWav(1, 44100, 16, testsupport::Ramp(1000, 1, 16)));
    auto wave = MakeComponent<TWaveIn>();
    wave->SetFileName(Folder.File("take.wav"));
    // The test itself becomes the reader that holds the input, so the writer's run must be refused
    // without closing it.
    wave->BeginRead();
    writer->SetInput(wave.get());
    EXPECT_EQ(RunToEnd(*writer), "The component is buisy");
    ASSERT_TRUE(wave->Busy());
    std::vector<uint8_t> block(100);
    EXPECT_EQ(wave->ReadData(block), 100);
    wave->EndRead();
}

TEST_F(VorbisOutTest, AMissingLibraryStopsTheWriterWithItsMessage) {
    struct TCase {
        std::vector<void (*)()> Unload;
        const char* Message;
    };
    // Two libraries are missing in three of the four cases, and the message names the first one
    // looked for. Together the cases fix that order as ogg, vorbis, vorbisfile, vorbisenc.
    const TCase cases[] = {
        {{[] { VorbisEncLibrary().Unload(); }}, "vorbisenc.dll library could not be loaded."},
        {{[] { VorbisFileLibrary().Unload(); }, [] { VorbisEncLibrary().Unload(); }},
         "vorbisfile.dll library could not be loaded."},
        {{[] { VorbisLibrary().Unload(); }, [] { VorbisFileLibrary().Unload(); }},
         "vorbis.dll library could not be loaded."},
        {{[] { OggLibrary().Unload(); }, [] { VorbisLibrary().Unload(); }},
         "ogg.dll library could not be loaded."},
    };
    for (const TCase& c : cases) {
        for (auto unload : c.Unload) {
            unload();
        }
        try {
            // The libraries are checked on creation, so the exception comes from here and not from
            // a run.
            MakeComponent<TVorbisOut>();
            ADD_FAILURE() << c.Message << ": nothing raised";
        } catch (const EACSException& error) {
            EXPECT_STREQ(error.what(), c.Message);
        }
        // Everything is loaded again, whichever case ran, so the next case and later tests find
        // all four.
        OggLibrary().Load();
        VorbisLibrary().Load();
        VorbisFileLibrary().Load();
        VorbisEncLibrary().Load();
    }
    EXPECT_NO_THROW(MakeComponent<TVorbisOut>());
}

} // namespace

// Recordings that cannot be made or kept: the recorder prints the device's error and keeps no
// recording it does not have.

#include "tests/recorder/TaperHost.h"
#include "tests/support/FileSizeLimit.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tapertest {
namespace {

using host::TValue;

class TaperRecordFailureTest : public TaperTest {
protected:
    // The environment belongs to the whole process, so a variable left set here would reach the
    // recorders of later tests.
    void TearDown() override {
        for (const char* name :
             {"QUILLON_AUDIO_INPUT", "QUILLON_AUDIO_INPUT_FILE", "QUILLON_ALSA_DEVICE"}) {
            unsetenv(name);
        }
        TaperTest::TearDown();
    }

    // The code and the text the device gives for it, as the recorder prints them.
    static std::string Printed(MCIERROR code) {
        // The text is asked of the device layer and not spelled out here, so a reworded message
        // does not break the tests.
        char text[512] = {};
        EXPECT_TRUE(mciGetErrorStringA(code, text, sizeof text));
        return std::to_string(code) + "\n" + text + "\n";
    }

    // Saves to the same path each time and removes the old file first, so a file found afterwards
    // comes from this call. Returns the path so that the caller can look at size or existence.
    std::string Saved(TMember& member, int32_t expected) {
        const std::string path = Folder.File("saved.wav");
        std::filesystem::remove(path);
        EXPECT_EQ(member.Number("SaveRecordToFile", {TValue::String(path)}), expected);
        return path;
    }
};

TEST_F(TaperRecordFailureTest, AnInputThatDoesNotWorkIsNamedAndTheRecorderStaysAsItWas) {
    // A null File or Card ends up as an empty variable. Named is what the error text must contain;
    // the blank after QUILLON_AUDIO_INPUT keeps that row from being satisfied by
    // QUILLON_AUDIO_INPUT_FILE.
    const struct {
        const char* Name;
        const char* Input;
        const char* File;
        const char* Card;
        MCIERROR Code;
        const char* Named;
    } cases[] = {
        {"unknown kind", "tape deck", nullptr, nullptr, MCIERR_INPUT_KIND_UNKNOWN,
         "QUILLON_AUDIO_INPUT "},
        {"no input file given", "wav", nullptr, nullptr, MCIERR_INPUT_FILE_NOT_FOUND,
         "QUILLON_AUDIO_INPUT_FILE"},
        {"missing input file", "wav", "missing.wav", nullptr, MCIERR_INPUT_FILE_NOT_FOUND,
         "QUILLON_AUDIO_INPUT_FILE"},
        {"input file not WAV", "wav", "notes.wav", nullptr, MCIERR_INPUT_FILE_INVALID,
         "QUILLON_AUDIO_INPUT_FILE"},
        {"no card", "alsa", nullptr, "hw:77", MCIERR_INPUT_DEVICE_NOT_OPENED,
         "QUILLON_ALSA_DEVICE"},
        {"made-up card", "alsa", nullptr, "quillon_no_such_card", MCIERR_INPUT_DEVICE_NOT_OPENED,
         "QUILLON_ALSA_DEVICE"},
    };
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // recorder opens it.
    std::ofstream(Folder.File("notes.wav")) << "not a sound\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_NE(Printed(c.Code).find(c.Named), std::string::npos) << Printed(c.Code);
        // Each case runs twice, since a failed start must leave both an empty recorder and an
        // earlier recording as they were.
        for (const bool hadRecording : {false, true}) {
            SCOPED_TRACE(hadRecording ? "after a recording" : "on a fresh recorder");
            // The previous pass left a broken input set; the first recording has to be made from
            // the default one.
            unsetenv("QUILLON_AUDIO_INPUT");
            TMember& member = NewMember();
            if (hadRecording) {
                member.Call("StartRecord");
                Wait(1000);
                member.Call("Stop");
                Wait(600);
            }
            setenv("QUILLON_AUDIO_INPUT", c.Input, 1);
            const std::string file = c.File != nullptr ? Folder.File(c.File) : std::string();
            setenv("QUILLON_AUDIO_INPUT_FILE", file.c_str(), 1);
            setenv("QUILLON_ALSA_DEVICE", c.Card != nullptr ? c.Card : "", 1);
            // The text is compared as a whole below, so whatever was printed earlier has to go.
            Host.MessageWindow().Clear();

            member.Call("StartRecord");
            EXPECT_EQ(Host.MessageWindow().Text(), "0\n" + Printed(c.Code));
            EXPECT_EQ(member.Text("GetStatus"), hadRecording ? "Stopped" : "No sound");
            // Time passes and a Stop comes although nothing is being recorded; neither may change
            // the status or the length.
            Wait(1000);
            member.Call("Stop");
            Wait(600);
            EXPECT_EQ(member.Text("GetStatus"), hadRecording ? "Stopped" : "No sound");
            // The stop takes effect 500 ms after it is asked for, so 1000 ms of waiting gives a
            // recording of 1500 ms.
            EXPECT_NEAR(member.Number("Length"), hadRecording ? 1500 : 0, 10);
            const std::string saved = Saved(member, hadRecording ? 1 : 0);
            if (hadRecording) {
                // A header of 44 bytes and 1500 ms at 88200 bytes per second: 44 + 132300 = 132344
                // bytes.
                EXPECT_EQ(std::filesystem::file_size(saved), 44u + 1500 * 88200 / 1000);
            } else {
                EXPECT_FALSE(std::filesystem::exists(saved));
            }
            Destroy(member);
        }
    }
}

// The scratch folder fills up (here the process may write no more than a MiB per file): the
// recorder prints the device's error, and no recording is left, not even the one before.
TEST_F(TaperRecordFailureTest, ARecordingThatCannotBeWrittenIsReportedAndLeavesNone) {
    // A good recording comes first, so that the test can show that the failed one leaves nothing
    // of it.
    TMember& member = NewMember();
    member.Call("StartRecord");
    Wait(1000);
    member.Call("Stop");
    Wait(600);
    ASSERT_EQ(member.Text("GetStatus"), "Stopped");
    {
        // The limit is 1048576 bytes. Twenty seconds at 88200 bytes per second need 1764000, so
        // the recording cannot fit. The object lives until the end of the block, and the recording
        // after it runs without the limit.
        const testsupport::TFileSizeLimit limit(1 << 20);
        member.Call("StartRecord");
        Wait(20000);
        // Cleared right before the stop, so the comparison covers only what is printed from the
        // stop on.
        Host.MessageWindow().Clear();
        member.Call("Stop");
        Wait(600);
        EXPECT_EQ(Host.MessageWindow().Text(), Printed(MCIERR_FILE_WRITE));
    }
    EXPECT_EQ(member.Text("GetStatus"), "No sound");
    EXPECT_EQ(member.Number("Length"), 0);
    Saved(member, 0);
    // The next recording is whole again.
    member.Call("StartRecord");
    // 500 ms and the 500 ms until the stop takes effect make the 1000 ms expected below.
    Wait(500);
    member.Call("Stop");
    Wait(600);
    EXPECT_NEAR(member.Number("Length"), 1000, 10);
}

} // namespace
} // namespace tapertest

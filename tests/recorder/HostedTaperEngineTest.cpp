// Recording and playback through the member's calls, on the virtual clock with the built-in
// signal.

#include "platform/AudioDevices.h"
#include "tests/recorder/TaperHost.h"
#include "tests/support/Shell.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace tapertest {
namespace {

using host::TValue;

class TaperEngineTest : public TaperTest {
protected:
    // Records for `milliseconds` and completes the stop.
    void Record(TMember& member, int32_t milliseconds) {
        member.Call("StartRecord");
        Wait(milliseconds);
        member.Call("Stop");
        // The delayed stop takes effect 500 ms after the call and recording goes on until then, so
        // 600 ms completes it and the sound is 500 ms longer than asked: Record(member, 1500)
        // gives 2000 ms.
        Wait(600);
    }
    std::string Saved(TMember& member, const std::string& name) {
        const std::string path = Folder.File(name);
        EXPECT_EQ(member.Number("SaveRecordToFile", {TValue::String(path)}), 1);
        return path;
    }
};

// The alias of a recorder, from the digits of its recording's file.
std::string AliasOf(const std::filesystem::path& folder) {
    // Takes the six characters after "Temp", so Temp123456.wav gives quillonsound123456. The first
    // match wins and directory order is not defined, so this is right for one recorder in the
    // folder. An empty answer means that no recording file was found, which the tests below also
    // use as a check.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("Temp") && name.ends_with(".wav"))
            return "quillonsound" + name.substr(4, 6);
    }
    return {};
}

TEST_F(TaperEngineTest, StatusIsRecordingUntilTheDelayedStopSavesTheFile) {
    TMember& member = NewMember();
    member.Call("StartRecord");
    EXPECT_EQ(member.Text("GetStatus"), "Recording");
    Wait(1000);
    EXPECT_EQ(member.Number("Length"), 0);
    EXPECT_NEAR(member.Number("Position"), 1000, 10);
    member.Call("Stop");
    EXPECT_EQ(member.Text("GetStatus"), "Recording");
    // 450 ms is short of the 500 ms delay and 550 ms is past it, so the change of status is fenced
    // from both sides.
    Wait(450);
    EXPECT_EQ(member.Text("GetStatus"), "Recording");
    Wait(100);
    EXPECT_EQ(member.Text("GetStatus"), "Stopped");
}

TEST_F(TaperEngineTest, LengthAndSaveRightAfterStopWaitForTheSave) {
    TMember& member = NewMember();
    member.Call("StartRecord");
    Wait(2000);
    member.Call("Stop");
    const int64_t stopped = platform::ClockNow();
    EXPECT_NEAR(member.Number("Length"), 2500, 10);
    // Asking for the length finishes the pending stop, and the call itself lets the virtual clock
    // run at least 500 ms; no Wait is needed first.
    EXPECT_GE(platform::ClockNow() - stopped, 500);

    // A save right after Stop waits in the same way, or the file would lack the last half second.
    member.Call("StartRecord");
    Wait(1000);
    member.Call("Stop");
    const std::string path = Folder.File("copy.wav");
    EXPECT_EQ(member.Number("SaveRecordToFile", {TValue::String(path)}), 1);
    // 1.5 s of 16-bit mono at 44100 Hz after the canonical header.
    EXPECT_EQ(testsupport::ReadFile(path).size(), 44u + 132300u);
}

TEST_F(TaperEngineTest, SavedRecordingIsTheBuiltInSignalSampleBySample) {
    struct TCase {
        const char* Channels;
        const char* Resolution;
        const char* Frequency;
        int ChannelCount;
        int Bits;
        int Rate;
    };
    const TCase cases[] = {
        {"mono", "16 bits", "44100", 1, 16, 44100},
        {"stereo", "16 bits", "22050", 2, 16, 22050},
        {"mono", "8 bits", "8000", 1, 8, 8000},
        {"stereo", "8 bits", "11025", 2, 8, 11025},
    };
    TMember& member = NewMember();
    for (const TCase& test : cases) {
        SCOPED_TRACE(std::string(test.Channels) + " " + test.Resolution + " " + test.Frequency);
        member.Set("AudioChannel", TValue::String(test.Channels));
        member.Set("AudioResolution", TValue::String(test.Resolution));
        member.Set("AudioFrequency", TValue::String(test.Frequency));
        Record(member, 1500);
        const std::string path = Saved(member, "signal.wav");
        const testsupport::TBytes bytes = testsupport::ReadFile(path);
        ASSERT_GE(bytes.size(), 44u);
        // 1500 ms asked and 500 ms of delayed stop make two seconds.
        const size_t frames = size_t(test.Rate) * 2;
        const size_t frameBytes = size_t(test.ChannelCount * test.Bits / 8);
        // Has to be an assertion: the loop below reads exactly this many bytes and would run past
        // the end of a shorter file.
        ASSERT_EQ(bytes.size() - 44, frames * frameBytes);
        // Bad samples are counted and reported once, instead of up to 88200 failures in one case.
        size_t mismatches = 0;
        for (size_t frame = 0; frame < frames; ++frame) {
            for (int channel = 0; channel < test.ChannelCount; ++channel) {
                const double hertz =
                    channel == 0 ? platform::TestSignalLeftHertz : platform::TestSignalRightHertz;
                // The signal starts at phase zero with the recording's first frame, so the time is
                // the frame number divided by the rate.
                const double ideal = platform::TestSignalAmplitude *
                                     std::sin(2 * M_PI * hertz * double(frame) / test.Rate);
                // For 16-bit stereo a frame has 4 bytes, so the right sample of frame 10 is at 44
                // + 40 + 2 = 86.
                const uint8_t* at =
                    bytes.data() + 44 + frame * frameBytes + size_t(channel * test.Bits / 8);
                // 16-bit samples are signed with the low byte first, and the cast restores the
                // sign: 0xFF, 0xFF becomes -1. 8-bit samples in a WAV file are unsigned with
                // silence at 128.
                const double got =
                    test.Bits == 16 ? int16_t(at[0] | at[1] << 8) / 32768.0 : (at[0] - 128) / 128.0;
                const double step = test.Bits == 16 ? 2.0 / 32768 : 2.0 / 128;
                mismatches += std::abs(got - ideal) > step;
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// The first line of a command's output.
std::string FirstLine(const std::string& command) {
    // A command that prints nothing gives an empty string, which fails the comparison in the test
    // rather than stopping here. Spaces at the end are cut off; those at the front stay.
    const auto lines = testsupport::Lines(testsupport::RunShell(command).Output);
    if (lines.empty())
        return {};
    std::string text = lines.front();
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

TEST_F(TaperEngineTest, PeerToolsReadTheRecordingWithItsFormat) {
    TMember& member = NewMember();
    member.Set("AudioChannel", TValue::String("stereo"));
    member.Set("AudioFrequency", TValue::String("22050"));
    Record(member, 2500);
    const std::string path = Saved(member, "peer.wav");
    EXPECT_EQ(FirstLine("soxi -r '" + path + "'"), "22050");
    EXPECT_EQ(FirstLine("soxi -c '" + path + "'"), "2");
    EXPECT_EQ(FirstLine("soxi -b '" + path + "'"), "16");
    // 2500 ms and the 500 ms of the stop. The 16 bits above are the default, since the test does
    // not set them.
    EXPECT_EQ(FirstLine("soxi -D '" + path + "'"), "3.000000");
    // ffprobe prints the fields in its own order, the codec first, not in the order they are asked
    // for. The quotes keep a path with spaces in one piece.
    EXPECT_EQ(FirstLine("ffprobe -v error -show_entries stream=sample_rate,channels,codec_name "
                        "-of csv=p=0 '" +
                        path + "'"),
              "pcm_s16le,22050,2");
}

TEST_F(TaperEngineTest, PausesDoNotCountAndPlayStopsItselfAfterTheRecording) {
    TMember& member = NewMember();
    member.Call("StartRecord");
    Wait(1000);
    member.Call("Pause");
    Wait(2000);
    member.Call("Resume");
    Wait(1500);
    member.Call("Stop");
    Wait(600);
    // 1000 + 1500 recorded, and the 500 ms of the delayed stop.
    EXPECT_NEAR(member.Number("Length"), 3000, 10);

    member.Call("Play");
    const int64_t started = platform::ClockNow();
    EXPECT_EQ(member.Text("GetStatus"), "Playing");
    // The 10000 ms bound ends the loop if playback never stops. The steps of 10 ms need the
    // tolerance of 20 below.
    while (member.Text("GetStatus") == "Playing" && platform::ClockNow() - started < 10000)
        Wait(10);
    EXPECT_NEAR(double(platform::ClockNow() - started), 3000, 20);
    EXPECT_EQ(member.Text("GetStatus"), "Stopped");
}

TEST_F(TaperEngineTest, StopWhilePausedAndRepeatedPausesKeepTheRecordedTime) {
    TMember& member = NewMember();
    member.Call("StartRecord");
    Wait(1000);
    member.Call("Pause");
    Wait(300);
    // The second Pause and, below, the second Resume change nothing: the recorded time is 1000 +
    // 500 + 500. Stop during the pause adds none of its 500 ms, as nothing is being recorded then,
    // hence 2000.
    member.Call("Pause");
    Wait(300);
    member.Call("Resume");
    Wait(500);
    member.Call("Resume");
    Wait(500);
    member.Call("Pause");
    member.Call("Stop");
    Wait(600);
    EXPECT_EQ(member.Number("Length"), 2000);
    member.Call("Play");
    const int64_t started = platform::ClockNow();
    while (member.Text("GetStatus") == "Playing" && platform::ClockNow() - started < 10000)
        Wait(10);
    EXPECT_NEAR(double(platform::ClockNow() - started), 2000, 20);
}

TEST_F(TaperEngineTest, SeekDoesNotTurnAResumedRecordingIntoAPlayback) {
    TMember& member = NewMember();
    // The seek to 300 is set before the recording. Resume must go on recording and leave it alone;
    // once the stop is done, Position shows it as the start of the next playback.
    member.Call("Seek", {TValue::Integer(300)});
    member.Call("StartRecord");
    Wait(1000);
    member.Call("Pause");
    Wait(200);
    member.Call("Resume");
    Wait(1000);
    EXPECT_NEAR(member.Number("Position"), 2000, 10);
    member.Call("Stop");
    Wait(600);
    EXPECT_NEAR(member.Number("Length"), 2500, 10);
    EXPECT_EQ(member.Number("Position"), 300);
}

TEST_F(TaperEngineTest, SeekThenPlayOrResumeStartsThereOnce) {
    TMember& member = NewMember();
    Record(member, 4500);
    member.Call("Seek", {TValue::Integer(2000)});
    EXPECT_EQ(member.Number("Position"), 2000);
    member.Call("Play");
    Wait(500);
    EXPECT_NEAR(member.Number("Position"), 2500, 10);
    // Stop drops the used seek, so the next Play starts at 0 instead of 2000.
    member.Call("Stop");
    EXPECT_EQ(member.Number("Position"), 0);
    member.Call("Play");
    Wait(300);
    EXPECT_NEAR(member.Number("Position"), 300, 10);

    member.Call("Pause");
    member.Call("Seek", {TValue::Integer(2000)});
    // A seek made while playback is paused wins over the place of the pause: 2000 + 100, not 300 +
    // 100.
    member.Call("Resume");
    Wait(100);
    EXPECT_NEAR(member.Number("Position"), 2100, 10);
    member.Call("Stop");
    EXPECT_EQ(member.Number("Position"), 0);
}

TEST_F(TaperEngineTest, SeekTakesExactlyOneInteger) {
    TMember& member = NewMember();
    // A number in a text and a call with an argument too many are ignored, not converted or cut,
    // and Position stays 0.
    member.Call("Seek", {TValue::String("2000")});
    EXPECT_EQ(member.Number("Position"), 0);
    member.Call("Seek", {TValue::Integer(2000), TValue::Integer(10)});
    EXPECT_EQ(member.Number("Position"), 0);
    member.Call("Seek", {TValue::Integer(1200)});
    EXPECT_EQ(member.Number("Position"), 1200);
}

TEST_F(TaperEngineTest, LoadFromFileIsRefusedWhileBusyAndForAMissingFile) {
    const std::string source = Folder.File("source.wav");
    testsupport::WriteFile(source,
                           testsupport::PcmWav(1, 8000, 16, testsupport::Ramp(8000, 1, 16)));
    TMember& member = NewMember();
    EXPECT_EQ(member.Number("LoadFromFile", {TValue::String(Folder.File("missing.wav"))}), 0);
    member.Call("StartRecord");
    EXPECT_EQ(member.Number("LoadFromFile", {TValue::String(source)}), 0);
    // After a recording the stop has to be waited out, while the Stop of a playback further down
    // acts at once and the load succeeds directly after it.
    member.Call("Stop");
    Wait(600);
    member.Call("Play");
    EXPECT_EQ(member.Number("LoadFromFile", {TValue::String(source)}), 0);
    member.Call("Stop");
    EXPECT_EQ(member.Number("LoadFromFile", {TValue::String(source)}), 1);
    EXPECT_EQ(member.Number("Length"), 1000);
}

TEST_F(TaperEngineTest, LoadFromFileThatCannotCopyAnswersZero) {
    TMember& member = NewMember();
    const std::string source = Folder.File("source.wav");
    testsupport::WriteFile(source, testsupport::PcmWav(1, 8000, 16, testsupport::Ramp(800, 1, 16)));
    ASSERT_EQ(member.Number("LoadFromFile", {TValue::String(source)}), 1);
    // The recording's place taken by a folder: the copy cannot go there.
    std::filesystem::path recording;
    for (const auto& entry : std::filesystem::directory_iterator(Folder.Path()))
        if (entry.path().filename().string().starts_with("Temp"))
            recording = entry.path();
    ASSERT_FALSE(recording.empty());
    std::filesystem::remove(recording);
    std::filesystem::create_directory(recording);
    EXPECT_EQ(member.Number("LoadFromFile", {TValue::String(source)}), 0);
    // The sound loaded first is gone too, so a failed copy does not fall back to it.
    EXPECT_EQ(member.Text("GetStatus"), "No sound");
    std::filesystem::remove(recording);
}

TEST_F(TaperEngineTest, PlayOfALoadedFileOnAFreshRecorderEndsWithTheFile) {
    const std::string source = Folder.File("source.wav");
    testsupport::WriteFile(source,
                           testsupport::PcmWav(1, 8000, 16, testsupport::Ramp(16000, 1, 16)));
    TMember& member = NewMember();
    ASSERT_EQ(member.Number("LoadFromFile", {TValue::String(source)}), 1);
    member.Call("Play");
    // 16000 frames at 8000 Hz last 2000 ms, and no recording was made whose length could serve
    // instead. 1990 and 2010 lie on either side of the end.
    Wait(1990);
    EXPECT_EQ(member.Text("GetStatus"), "Playing");
    Wait(20);
    EXPECT_EQ(member.Text("GetStatus"), "Stopped");
}

TEST_F(TaperEngineTest, PlayWithoutARecordingLeavesTheRecorderAsItWas) {
    TMember& member = NewMember();
    member.Call("Seek", {TValue::Integer(700)});
    member.Call("Play");
    EXPECT_EQ(member.Text("GetStatus"), "No sound");
    EXPECT_EQ(member.Number("Position"), 700);
    Wait(1000);
    EXPECT_EQ(member.Text("GetStatus"), "No sound");
    EXPECT_EQ(member.Number("Length"), 0);
}

// A playback ends when what it plays ends, wherever it started and however often it paused.
TEST_F(TaperEngineTest, PlaybackEndsWithWhatItPlays) {
    const std::string fourSeconds = Folder.File("four.wav");
    testsupport::WriteFile(fourSeconds,
                           testsupport::PcmWav(1, 8000, 16, testsupport::Ramp(32000, 1, 16)));
    struct TCase {
        const char* Name;
        std::function<void(TMember&)> Prepare;
        // Paused at PauseAt ms of playing for PauseFor ms, when PauseFor is not 0.
        int32_t PauseAt, PauseFor;
        // Time from Play to the end in ms of the virtual clock, pauses included.
        int32_t Ends;
    };
    // Record adds 500 ms, so 2500 gives 3000 ms of sound. From a seek to 2000, 1000 remain; with a
    // pause of 2000 the end is at 5000. In the last case 500 ms are played, 1500 paused, and
    // Resume goes back to 1000 with 2000 left: 4000.
    const TCase cases[] = {
        {"a loaded file longer than the last recording",
         [&](TMember& member) {
             Record(member, 1000);
             ASSERT_EQ(member.Number("LoadFromFile", {TValue::String(fourSeconds)}), 1);
         },
         0, 0, 4000},
        {"from a seek",
         [&](TMember& member) {
             Record(member, 2500);
             member.Call("Seek", {TValue::Integer(2000)});
         },
         0, 0, 1000},
        {"paused and resumed", [&](TMember& member) { Record(member, 2500); }, 1000, 2000, 5000},
        // Play leaves the seek for the first Resume, which starts from it again.
        {"paused, resumed, from a seek",
         [&](TMember& member) {
             Record(member, 2500);
             member.Call("Seek", {TValue::Integer(1000)});
         },
         500, 1500, 4000},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TMember& member = NewMember();
        test.Prepare(member);
        member.Call("Play");
        const int64_t started = platform::ClockNow();
        if (test.PauseFor != 0) {
            Wait(test.PauseAt);
            member.Call("Pause");
            Wait(test.PauseFor);
            EXPECT_EQ(member.Text("GetStatus"), "Playing");
            member.Call("Resume");
        }
        while (member.Text("GetStatus") == "Playing" && platform::ClockNow() - started < 10000)
            Wait(10);
        EXPECT_NEAR(double(platform::ClockNow() - started), test.Ends, 20);
        EXPECT_EQ(member.Text("GetStatus"), "Stopped");
        EXPECT_EQ(member.Number("Position"), 0);
        Destroy(member);
    }
}

// Only the first Resume after a Seek starts at the seek; a later one goes on from its pause.
TEST_F(TaperEngineTest, ASeekIsUsedByOneResume) {
    TMember& member = NewMember();
    Record(member, 3500);
    member.Call("Play");
    Wait(500);
    member.Call("Pause");
    member.Call("Seek", {TValue::Integer(2000)});
    member.Call("Resume");
    Wait(300);
    EXPECT_NEAR(member.Number("Position"), 2300, 10);
    member.Call("Pause");
    Wait(1000);
    member.Call("Resume");
    Wait(200);
    // 2300 at the pause plus 200; had the seek been used again this would be 2200. The 1000 ms of
    // the pause do not count.
    EXPECT_NEAR(member.Number("Position"), 2500, 10);
    member.Call("Stop");
}

TEST_F(TaperEngineTest, ResetDeletesTheRecordingAndTheLimits) {
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "during a recording" : "after a recording");
        TMember& member = NewMember();
        member.Set("RecordTimeLimit", TValue::Integer(5000));
        member.Call("Seek", {TValue::Integer(700)});
        if (recording) {
            member.Call("StartRecord");
            Wait(500);
        } else {
            Record(member, 500);
        }
        member.Call("Reset");
        EXPECT_EQ(member.Text("GetStatus"), "No sound");
        // Nothing that was under way brings the recording back.
        Wait(1000);
        EXPECT_EQ(member.Text("GetStatus"), "No sound");
        EXPECT_TRUE(AliasOf(Folder.Path()).empty());
        // Limit and seek were set to 5000 and 700 above; Reset returns both to 0 along with
        // deleting the sound.
        EXPECT_EQ(member.Get("RecordTimeLimit"), TValue::Integer(0));
        EXPECT_EQ(member.Number("Position"), 0);
        EXPECT_EQ(member.Number("SaveRecordToFile", {TValue::String(Folder.File("none.wav"))}), 0);
        Destroy(member);
    }
}

TEST_F(TaperEngineTest, TimeLimitStopsTheRecording) {
    TMember& member = NewMember();
    member.Set("RecordTimeLimit", TValue::Integer(5000));
    member.Call("StartRecord");
    Wait(4990);
    EXPECT_EQ(member.Text("GetStatus"), "Recording");
    // The limit begins the same delayed stop as the call does: at 5010 ms it is still recording,
    // at 5510 it is done, and the length is 5000 + 500.
    Wait(20);
    EXPECT_EQ(member.Text("GetStatus"), "Recording");
    Wait(500);
    EXPECT_EQ(member.Text("GetStatus"), "Stopped");
    EXPECT_NEAR(member.Number("Length"), 5500, 10);
}

TEST_F(TaperEngineTest, LimitOfAnEarlierRecordingDoesNotEndTheNextOne) {
    TMember& member = NewMember();
    member.Set("RecordTimeLimit", TValue::Integer(3000));
    Record(member, 500);
    member.Call("Reset");
    member.Call("StartRecord");
    // A timer left from the first recording would fire 3000 ms after that start, about 1900 ms
    // into this one; 4000 ms is long enough to catch it. Reset has also set the limit itself to 0.
    Wait(4000);
    EXPECT_EQ(member.Text("GetStatus"), "Recording");
    member.Call("Stop");
    Wait(600);
    EXPECT_NEAR(member.Number("Length"), 4500, 10);
}

TEST_F(TaperEngineTest, StartDuringARecordingSavesItAndStartsAfresh) {
    TMember& member = NewMember();
    member.Call("StartRecord");
    Wait(1000);
    // The length below covers the second recording alone: 2000 + 500, without the first 1000.
    member.Call("StartRecord");
    Wait(2000);
    member.Call("Stop");
    Wait(600);
    EXPECT_NEAR(member.Number("Length"), 2500, 10);

    member.Call("StartRecord");
    Wait(800);
    // Play during a recording saves at once, without the delayed stop, so the length is 800 and
    // not 1300.
    member.Call("Play");
    EXPECT_EQ(member.Text("GetStatus"), "Playing");
    EXPECT_NEAR(member.Number("Length"), 800, 10);
    member.Call("Stop");
}

TEST_F(TaperEngineTest, CallsThatReadArgumentsNeedThem) {
    TMember& member = NewMember();
    TValue result;
    for (const char* name : {"SaveRecordToFile", "LoadFromFile", "GetRecordVolume",
                             "SetRecordVolume", "GetFileFormat", "ConcatFiles"}) {
        EXPECT_EQ(member.Try(name, {}, result), ResultCallNotHandled) << name;
    }
    // Two arguments are still too few for ConcatFiles, which answers as it does with none.
    EXPECT_EQ(member.Try("ConcatFiles", {TValue::String("a"), TValue::String("b")}, result),
              ResultCallNotHandled);
    EXPECT_EQ(member.Number("SaveRecordToMp3",
                            {TValue::String(Folder.File("a.mp3")), TValue::Integer(160)}),
              0);
    EXPECT_EQ(member.Number("SaveRecordToOgg", {}), 0);
}

TEST_F(TaperEngineTest, DestroyingARecorderWhileItWorksClosesEverything) {
    // The count before a recorder exists is the baseline, since timers are counted for the process
    // and not for one member.
    const int timers = platform::TimerCount();
    for (const char* during : {"StartRecord", "Play"}) {
        SCOPED_TRACE(during);
        TMember& member = NewMember();
        member.Set("RecordTimeLimit", TValue::Integer(5000));
        Record(member, 500);
        // Has to be read before the member is destroyed: the alias comes from the file's name, and
        // the file goes with the member.
        const std::string alias = AliasOf(Folder.Path());
        ASSERT_FALSE(alias.empty());
        member.Call(during);
        Wait(100);
        // The recorder is then destroyed with the delayed stop still pending.
        if (std::string(during) == "StartRecord")
            member.Call("Stop");
        char mode[64] = {};
        // Shows that the alias is open now, so the error after Destroy means that it was closed
        // and not that the name was wrong.
        ASSERT_EQ(mciSendStringA(("status " + alias + " mode").c_str(), mode, sizeof mode, nullptr),
                  0u);
        Destroy(member);
        EXPECT_EQ(mciSendStringA(("status " + alias + " mode").c_str(), mode, sizeof mode, nullptr),
                  MCIERR_INVALID_DEVICE_NAME);
        EXPECT_EQ(platform::TimerCount(), timers);
        EXPECT_TRUE(AliasOf(Folder.Path()).empty());
        // Longer than the 5000 ms limit and the 500 ms delay, so a callback left behind would run
        // here on a destroyed member.
        Wait(6000);
    }
}

} // namespace
} // namespace tapertest

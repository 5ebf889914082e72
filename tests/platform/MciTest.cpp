/*
 * Drives the MCI command-string interface and the wave volume calls, and checks the replies, the
 * error codes and the bytes of the WAV files that come out. A typical test opens a device by
 * alias, sets its format, records while the virtual clock is moved forward, saves and closes, then
 * reads the file back and compares samples worked out independently. The input and output are
 * chosen through environment variables, which the fixture clears before each of its tests, so a
 * test sets them before it records or plays. Since time moves on request, lengths and positions
 * can be checked as exact numbers; one fixture test goes over to the real clock to watch the
 * collecting timer.
 */
#include "platform/Mci.h"

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/WavBuilder.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using testsupport::TBytes;

// Reads low byte first, as WAV stores its numbers: bytes 0x44 0xAC give 0xAC44, which is 44100.
// There is no bounds check, so at + 1 must lie inside the buffer; tests therefore assert sizes
// before they read samples.
uint16_t Get16(const TBytes& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
uint32_t Get32(const TBytes& bytes, size_t at) {
    // The upper half is widened to unsigned before the shift; as a promoted int, a half of 0x8000
    // or more would be shifted into the sign bit.
    return Get16(bytes, at) | static_cast<uint32_t>(Get16(bytes, at + 2)) << 16;
}
// The index counts samples, not frames, so it equals the frame number in mono files alone. The 44
// skips the plain header: 12 bytes of RIFF, 24 of format chunk and 8 of data chunk head. It fits
// 16-bit files with no further chunks.
int16_t Sample16(const TBytes& bytes, size_t index) {
    return static_cast<int16_t>(Get16(bytes, 44 + 2 * index));
}

// The built-in input: a quarter-scale sine, 440 Hz on the first channel.
int ExpectedSignal(uint64_t frame, uint32_t rate) {
    // The product is a double from 440.0 on, so dividing by the integer rate loses no fraction.
    // 8192 is a quarter of the 16-bit full scale of 32768.
    return static_cast<int>(
        std::lround(8192 * std::sin(2 * std::numbers::pi * 440.0 * frame / rate)));
}

// Every test runs on the virtual clock with the default input and output and no device open.
class MciTest : public testing::Test {
protected:
    // The tests set these variables and TearDown leaves them alone, so clearing them here keeps
    // one test's input or sound card out of the next. ALSA_CONFIG_PATH is not in the list; the
    // tests that set it unset it themselves.
    void SetUp() override {
        for (const char* name : {"QUILLON_AUDIO_INPUT", "QUILLON_AUDIO_INPUT_FILE",
                                 "QUILLON_AUDIO_OUTPUT", "QUILLON_ALSA_DEVICE"}) {
            unsetenv(name);
        }
        platform::UseVirtualClock(true);
    }
    void TearDown() override {
        // Devices are closed while the virtual clock still runs, so a device a failed test left
        // open does not live on into real time or keep its alias for the next test.
        platform::CloseAllMciDevices();
        platform::UseVirtualClock(false);
    }

    // Gives the code alone and drops the reply, for commands whose success is all that matters.
    // Use Query where the text counts.
    static MCIERROR Send(const std::string& command) {
        return mciSendStringA(command.c_str(), nullptr, 0, nullptr);
    }
    // The reply of a query, or "error N".
    static std::string Query(const std::string& command) {
        // The buffer starts zeroed, so a command that succeeds without a reply yields an empty
        // string. Tests rely on this to check success and silence in one comparison with "".
        char reply[255] = {};
        const MCIERROR error = mciSendStringA(command.c_str(), reply, sizeof reply, nullptr);
        return error == 0 ? std::string(reply) : "error " + std::to_string(error);
    }

    // The recorder's own commands: a new device in the format, recording.
    static void StartRecording(const std::string& alias, uint32_t rate, uint32_t bits,
                               uint32_t channels) {
        // A failed ASSERT here leaves this helper but not the test that called it, which carries
        // on with its next line. The macro also needs the function to return void.
        ASSERT_EQ(Send("OPEN NEW TYPE WAVEAUDIO ALIAS " + alias), 0u);
        // Bytes per frame: 16-bit stereo gives 2 * 16 / 8 = 4, and 8-bit mono gives 1. The byte
        // rate below follows from it, 4 * 44100 = 176400.
        const uint32_t align = channels * bits / 8;
        // The time format ends up as bytes, so positions and lengths are answered in bytes until a
        // test sets another format.
        ASSERT_EQ(Send("set " + alias + " alignment " + std::to_string(align) + " bitspersample " +
                       std::to_string(bits) + " samplespersec " + std::to_string(rate) +
                       " channels " + std::to_string(channels) + " bytespersec " +
                       std::to_string(align * rate) + " time format bytes format tag pcm "),
                  0u);
        ASSERT_EQ(Send("RECORD " + alias), 0u);
    }

    // The path goes in quotes because it may hold spaces. Closing frees the alias, which lets a
    // test that loops start again under the same name.
    static void StopAndSave(const std::string& alias, const std::string& path) {
        ASSERT_EQ(Send("STOP " + alias), 0u);
        ASSERT_EQ(Send("SAVE " + alias + " \"" + path + "\""), 0u);
        ASSERT_EQ(Send("CLOSE " + alias), 0u);
    }

    // Being a member, it is destroyed after TearDown has run, so the devices are closed before the
    // folder object goes.
    testsupport::TTempDir Temp;
};

// Checks a whole recording at three levels: the header fields, the samples one by one, and the
// length as seen by an outside tool. The folder and file names contain spaces so that quoting is
// tested along the way.
TEST_F(MciTest, ThreeSecondsOfRecordingHoldExactlyThreeSecondsOfTheSignal) {
    std::filesystem::create_directories(Temp.Path() / "a folder");
    const std::string path = (Temp.Path() / "a folder" / "take one.wav").string();
    StartRecording("Rec", 44100, 16, 1);
    platform::AdvanceClock(3000);
    StopAndSave("Rec", path);

    const TBytes file = testsupport::ReadFile(path);
    // 3 s * 44100 frames * 2 bytes is 264600, so the file has 264644 bytes. The exact size also
    // proves there is no trailing chunk or padding.
    ASSERT_EQ(file.size(), 44u + 3 * 44100 * 2);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    // The RIFF size leaves out its own 8 leading bytes, the tag and the size field: 264644 - 8 =
    // 264636.
    EXPECT_EQ(Get32(file, 4), file.size() - 8);
    EXPECT_EQ(Get16(file, 20), 1);     // PCM
    EXPECT_EQ(Get16(file, 22), 1);     // channels
    EXPECT_EQ(Get32(file, 24), 44100); // rate
    EXPECT_EQ(Get32(file, 28), 88200); // bytes per second
    EXPECT_EQ(Get16(file, 32), 2);     // block align
    EXPECT_EQ(Get16(file, 34), 16);
    EXPECT_EQ(Get32(file, 40), 3u * 44100 * 2);
    for (uint64_t frame = 0; frame < 3 * 44100; ++frame) {
        // ASSERT stops at the first wrong frame instead of reporting up to 132300 of them. The
        // tolerance of 1 allows for rounding the sine differently.
        ASSERT_NEAR(Sample16(file, frame), ExpectedSignal(frame, 44100), 1) << frame;
    }
    // An independent reader agrees on the length.
    const std::string command = "soxi -D '" + path + "' > '" + Temp.File("duration") + "'";
    // Needs SoX installed, since a missing soxi makes the shell return a nonzero status. The
    // single quotes keep the spaces in the path together.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const TBytes duration = testsupport::ReadFile(Temp.File("duration"));
    EXPECT_DOUBLE_EQ(std::stod(std::string(duration.begin(), duration.end())), 3.0);
}

// Pauses are left out however many there are: every stretch recorded is kept, and the signal
// goes on across each resume where it stopped (no stretch is a whole number of its cycles, so a
// signal that started again would show).
TEST_F(MciTest, PausesAreLeftOutAndTheSignalContinuesAfterEach) {
    // The stretches of both cases add up to 3000 ms but break at odd places: 1.234 s of 440 Hz is
    // 542.96 cycles, so a sine restarted at the resume would not match the expected one.
    const struct {
        const char* Name;
        std::vector<int64_t> Stretches;
        std::vector<int64_t> Pauses;
    } cases[] = {
        {"one pause", {1234, 1766}, {2000}},
        {"two pauses", {1001, 1003, 996}, {500, 700}},
    };
    for (const auto& [name, stretches, pauses] : cases) {
        SCOPED_TRACE(name);
        StartRecording("Rec", 44100, 16, 1);
        int64_t recorded = 0;
        std::vector<uint64_t> resumedAt;
        for (size_t at = 0; at < stretches.size(); ++at) {
            platform::AdvanceClock(stretches[at]);
            recorded += stretches[at];
            // There is one pause fewer than there are stretches, so the last stretch runs straight
            // on to the stop.
            if (at < pauses.size()) {
                ASSERT_EQ(Send("Pause Rec"), 0u);
                // The alias was opened as Rec; asking for rec also shows that aliases ignore
                // letter case.
                EXPECT_EQ(Query("status rec mode"), "paused");
                platform::AdvanceClock(pauses[at]);
                ASSERT_EQ(Send("Resume Rec"), 0u);
                // The first frame after the resume, counted without the pause. Multiplying first
                // keeps the fraction until the end: 1234 * 44100 / 1000 is 54419.4, so frame
                // 54419.
                resumedAt.push_back(static_cast<uint64_t>(recorded) * 44100 / 1000);
            }
        }
        // While recording, the position is the time recorded so far.
        ASSERT_EQ(Send("SET Rec TIME FORMAT milliseconds"), 0u);
        // The paused time must not count, so the first case answers 3000 and not 5000. The time
        // format can be changed while the recording runs.
        EXPECT_EQ(Query("Status Rec position"), std::to_string(recorded));
        StopAndSave("Rec", Temp.File("paused.wav"));

        const TBytes file = testsupport::ReadFile(Temp.File("paused.wav"));
        const uint64_t frames = static_cast<uint64_t>(recorded) * 44100 / 1000;
        ASSERT_EQ(Get32(file, 40), frames * 2);
        // Looks at the two ends and at the frames around each resume, where a lost, doubled or
        // restarted piece would show first. The data size check before it catches a wrong total.
        std::vector<uint64_t> checked = {0, frames - 1};
        for (uint64_t resumed : resumedAt) {
            checked.insert(checked.end(), {resumed - 1, resumed, resumed + 1});
        }
        for (uint64_t frame : checked) {
            EXPECT_NEAR(Sample16(file, frame), ExpectedSignal(frame, 44100), 1) << frame;
        }
    }
}

// 44.1 kHz 16-bit stereo has 4-byte frames: 3 ms is byte 529.2, inside the frame at 528.
TEST_F(MciTest, PositionsInsideAFrameComeDownToItsStart) {
    StartRecording("R", 44100, 16, 2);
    platform::AdvanceClock(1000);
    ASSERT_EQ(Send("stop R"), 0u);
    // One millisecond is 176.4 bytes, so 1 ms comes down to 176, which is 44 whole frames. In
    // bytes, 529 and 531 both fall back to 528, while 532 is the start of the next frame and
    // stays. In samples, 132 * 4 is exactly 528.
    const struct {
        const char* Format;
        int Value;
        int Byte;
    } cases[] = {
        {"milliseconds", 3, 528}, {"milliseconds", 1, 176}, {"bytes", 529, 528},
        {"bytes", 531, 528},      {"bytes", 532, 532},      {"samples", 132, 528},
    };
    for (const auto& [format, value, byte] : cases) {
        SCOPED_TRACE(std::string(format) + " " + std::to_string(value));
        ASSERT_EQ(Send(std::string("set R time format ") + format), 0u);
        ASSERT_EQ(Send("seek R to " + std::to_string(value)), 0u);
        // The seek is given in the case's own unit, then the position is read in bytes, where
        // rounding to a frame can be seen.
        ASSERT_EQ(Send("set R time format bytes"), 0u);
        EXPECT_EQ(Query("status R position"), std::to_string(byte));
    }
    // Playing from inside a frame starts at the frame, and a played time of 3 ms (529.2 bytes)
    // moves on by whole frames.
    ASSERT_EQ(Send("play R from 529"), 0u);
    EXPECT_EQ(Query("status R position"), "528");
    platform::AdvanceClock(3);
    EXPECT_EQ(Query("status R position"), "1056");
    ASSERT_EQ(Send("stop R"), 0u);
}

// 8-bit WAV samples are unsigned with silence at 128, so this covers the conversion from a signed
// signal as well as the second channel, which carries 660 Hz.
TEST_F(MciTest, StereoAndEightBitRecordingsCarryBothChannelsOfTheSignal) {
    StartRecording("S", 22050, 8, 2);
    platform::AdvanceClock(500);
    StopAndSave("S", Temp.File("stereo8.wav"));
    const TBytes file = testsupport::ReadFile(Temp.File("stereo8.wav"));
    // Half a second is 22050 / 2 = 11025 frames, and two one-byte channels make 22050 bytes.
    ASSERT_EQ(Get32(file, 40), 22050u / 2 * 2);
    const auto sine = [](uint64_t frame, double hertz) {
        // A quarter of the 8-bit half range of 128 is 32, the same relative level as 8192 in 16
        // bits.
        return 128 + std::lround(32 * std::sin(2 * std::numbers::pi * hertz * frame / 22050));
    };
    // Frame 11024 is the last of the 11025. The channels alternate byte by byte, left at 44 + 2 *
    // frame and right just after it.
    for (uint64_t frame : {0ull, 7ull, 100ull, 11024ull}) {
        EXPECT_NEAR(file[44 + 2 * frame], sine(frame, 440), 1) << frame;
        EXPECT_NEAR(file[45 + 2 * frame], sine(frame, 660), 1) << frame;
    }
}

// Follows one playback through seek, pause, resume and running off the end, then a second one with
// a set end point. The position is worked out from the clock, so the expected values are plain
// sums.
TEST_F(MciTest, PlaybackOfTheSavedFileFollowsTheClockAndStopsAtTheEnd) {
    StartRecording("A", 44100, 16, 1);
    platform::AdvanceClock(3000);
    StopAndSave("A", Temp.File("play me.wav"));

    const std::string open = "open \"" + Temp.File("play me.wav") + "\" alias A";
    ASSERT_EQ(Send(open), 0u);
    ASSERT_EQ(Send("SET A TIME FORMAT milliseconds"), 0u);
    EXPECT_EQ(Query("Status A length"), "3000");
    ASSERT_EQ(Send("seek A to 1000"), 0u);
    EXPECT_EQ(Query("Status A position"), "1000");
    ASSERT_EQ(Send("play A"), 0u);
    EXPECT_EQ(Query("status A mode"), "playing");
    platform::AdvanceClock(500);
    EXPECT_EQ(Query("Status A position"), "1500");
    ASSERT_EQ(Send("Pause A"), 0u);
    platform::AdvanceClock(700);
    // The 700 ms spent in the pause add nothing; after the resume, 1000 ms more lead from 1500 to
    // 2500.
    EXPECT_EQ(Query("Status A position"), "1500");
    ASSERT_EQ(Send("Resume A"), 0u);
    platform::AdvanceClock(1000);
    EXPECT_EQ(Query("Status A position"), "2500");
    // Moves 4500 ms past the end. The position must halt at the length, and the mode must turn to
    // stopped without a stop command.
    platform::AdvanceClock(5000);
    EXPECT_EQ(Query("Status A position"), "3000");
    EXPECT_EQ(Query("status A mode"), "stopped");
    ASSERT_EQ(Send("set A time format bytes"), 0u);
    EXPECT_EQ(Query("status A length"), std::to_string(3 * 88200));
    // At 88200 bytes a second, 400 ms is 35280 bytes. By 600 ms it would be 52920, beyond the end
    // asked for, so the position stays at 44100 although the file goes on.
    ASSERT_EQ(Send("play A from 0 to 44100"), 0u);
    platform::AdvanceClock(400);
    EXPECT_EQ(Query("status A position"), "35280");
    platform::AdvanceClock(200);
    EXPECT_EQ(Query("status A position"), "44100");
    EXPECT_EQ(Query("status A mode"), "stopped");
}

// The recorder's session, every text outside the quotes in upper and then in lower case.
TEST_F(MciTest, TheRecordersCommandsWorkInAnyLetterCase) {
    const std::string path = Temp.File("Mixed Case.wav");
    const std::string quoted = " \"" + path + "\"";
    // Both passes save to the same path, so the second also replaces an existing file. The closing
    // command at the end frees the alias for it.
    for (const bool upper : {true, false}) {
        // Changes the case of the command but passes the tail through as it is, because the file
        // name in it is case sensitive on disk. The tail of the open command keeps the alias as
        // Taper, so the commands after it also look up an alias spelt differently.
        const auto send = [&](std::string command, const std::string& tail = "") {
            for (char& c : command) {
                // toupper and tolower are undefined for negative values, which a plain char may
                // hold, hence the cast to unsigned char.
                c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                            : std::tolower(static_cast<unsigned char>(c)));
            }
            return Query(command + tail);
        };
        SCOPED_TRACE(upper ? "upper" : "lower");
        EXPECT_EQ(send("OPEN NEW TYPE WAVEAUDIO ALIAS Taper"), "");
        EXPECT_EQ(send("set Taper alignment 2 bitspersample 16 samplespersec 8000 channels 1 "
                       "bytespersec 16000 time format bytes format tag pcm "),
                  "");
        EXPECT_EQ(send("RECORD Taper"), "");
        platform::AdvanceClock(1000);
        EXPECT_EQ(send("Pause Taper"), "");
        platform::AdvanceClock(500);
        EXPECT_EQ(send("Resume Taper"), "");
        platform::AdvanceClock(1000);
        EXPECT_EQ(send("SET Taper TIME FORMAT milliseconds"), "");
        EXPECT_EQ(send("Status Taper position"), "2000");
        EXPECT_EQ(send("STOP Taper"), "");
        EXPECT_EQ(send("SAVE Taper", quoted), "");
        EXPECT_EQ(send("CLOSE Taper"), "");
        EXPECT_EQ(send("open", quoted + " ALIAS Taper"), "");
        EXPECT_EQ(send("SET Taper TIME FORMAT milliseconds"), "");
        EXPECT_EQ(send("Status Taper length"), "2000");
        EXPECT_EQ(send("seek Taper to 500"), "");
        EXPECT_EQ(send("play Taper"), "");
        platform::AdvanceClock(500);
        EXPECT_EQ(send("Status Taper position"), "1000");
        EXPECT_EQ(send("STOP Taper"), "");
        EXPECT_EQ(send("CLOSE Taper"), "");
    }
}

// The file name is full of command words. If the parser looked inside the quotes it could close Q
// or give the device the alias Z, so Q is asked for its mode after the save.
TEST_F(MciTest, AQuotedPathIsTakenWholeAndNeverReadAsCommands) {
    StartRecording("Q", 8000, 8, 1);
    platform::AdvanceClock(100);
    ASSERT_EQ(Send("stop Q"), 0u);
    const std::string name = Temp.File("x close Q alias Z.wav");
    ASSERT_EQ(Send("save Q \"" + name + "\""), 0u);
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(Query("status q mode"), "stopped"); // still open
    // Quotes work for an alias too, and let it contain a space; later commands must then quote it
    // as well.
    ASSERT_EQ(Send("open \"" + name + "\" alias \"Z 2\""), 0u);
    EXPECT_EQ(Query("status \"Z 2\" samplespersec"), "8000");
    // A quoted keyword is a name, not a keyword.
    EXPECT_EQ(Send("open \"new\" type waveaudio alias N"), MCIERR_FILE_NOT_FOUND);
}

// D is a new, empty device that stays open for the whole table. The entries are expected to fail,
// so they leave D as it was and do not depend on one another.
TEST_F(MciTest, BadCommandsAnswerCodesWithTexts) {
    ASSERT_EQ(Send("open new type waveaudio alias D"), 0u);
    // Asked before the file exists, and again in the table after six bytes of it were written: the
    // same command must tell a missing file from one that is not a complete WAV.
    ASSERT_EQ(Send("open \"" + Temp.File("bad.wav") + "\" alias E"), MCIERR_FILE_NOT_FOUND);
    testsupport::WriteFile(Temp.File("bad.wav"), TBytes{'R', 'I', 'F', 'F', 0, 0});
    // The prefix alone adds 9 characters to the maximum, so the command is too long whatever the
    // limit is set to.
    const std::string longCommand = "status D " + std::string(MciMaxCommandLength, 'x');
    // Some codes depend on the state of D. It holds no sound, so seeking to 10 lies outside it.
    // Its alias is taken, so opening d is a duplicate. One byte cannot hold a stereo frame, so
    // alignment 1 contradicts two channels even though both values are numbers.
    const struct {
        std::string Command;
        MCIERROR Code;
    } cases[] = {
        {"", MCIERR_MISSING_COMMAND_STRING},
        {"   ", MCIERR_MISSING_COMMAND_STRING},
        {"\x01\xff garbage", MCIERR_UNRECOGNIZED_COMMAND},
        {"fly D", MCIERR_UNRECOGNIZED_COMMAND},
        {"play", MCIERR_MISSING_DEVICE_NAME},
        {"play nobody", MCIERR_INVALID_DEVICE_NAME},
        {"open new type waveaudio alias d", MCIERR_DUPLICATE_ALIAS},
        {"open new type waveaudio", MCIERR_NEW_REQUIRES_ALIAS},
        {"open new alias X", MCIERR_DEVICE_TYPE_REQUIRED},
        {"open new type cdaudio alias X", MCIERR_CANNOT_LOAD_DRIVER},
        {"open \"" + Temp.File("bad.wav") + "\" alias X", MCIERR_INVALID_FILE},
        {"open \"unclosed alias X", MCIERR_NO_CLOSING_QUOTE},
        {"set D channels 3", MCIERR_OUTOFRANGE},
        {"set D bitspersample 12", MCIERR_OUTOFRANGE},
        {"set D samplespersec 0", MCIERR_OUTOFRANGE},
        {"set D samplespersec abc", MCIERR_BAD_INTEGER},
        {"set D samplespersec -5", MCIERR_BAD_INTEGER},
        {"set D samplespersec 99999999999", MCIERR_BAD_INTEGER},
        {"set D channels", MCIERR_MISSING_PARAMETER},
        {"set D channels 2 alignment 1", MCIERR_OUTOFRANGE},
        {"set D format tag adpcm", MCIERR_BAD_CONSTANT},
        {"set D format tag 2", MCIERR_OUTOFRANGE},
        {"set D time format furlongs", MCIERR_BAD_TIME_FORMAT},
        {"set D channels 1 channels 2", MCIERR_DUPLICATE_FLAGS},
        {"set D volume 5", MCIERR_UNRECOGNIZED_KEYWORD},
        {"seek D to 10", MCIERR_OUTOFRANGE},
        {"seek D", MCIERR_MISSING_PARAMETER},
        {"status D", MCIERR_MISSING_PARAMETER},
        {"status D colour", MCIERR_UNRECOGNIZED_KEYWORD},
        {"save D", MCIERR_FILENAME_REQUIRED},
        {"save D \"" + Temp.File("no folder/x.wav") + "\"", MCIERR_FILE_NOT_SAVED},
        {"record D now", MCIERR_UNRECOGNIZED_KEYWORD},
        {"play D from 5 to 1", MCIERR_OUTOFRANGE},
        {"status \"D\"x mode", MCIERR_EXTRA_CHARACTERS},
        {longCommand, MCIERR_COMMAND_TOO_LONG},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(Send(entry.Command), entry.Code) << entry.Command;
        char text[512] = {};
        // Each code used in the table must also have a text, and the length check rules out an
        // empty or token one.
        EXPECT_TRUE(mciGetErrorStringA(entry.Code, text, sizeof text)) << entry.Code;
        EXPECT_GT(std::strlen(text), 10u) << entry.Code;
    }
    // A failed set changes nothing.
    EXPECT_EQ(Query("status D channels"), "1");
    // No command set this rate successfully, so 11025 is what a new device starts with.
    EXPECT_EQ(Query("status D samplespersec"), "11025");

    EXPECT_EQ(mciSendStringA(nullptr, nullptr, 0, nullptr), MCIERR_MISSING_COMMAND_STRING);
    char small[3] = {'z', 'z', 'z'};
    // The reply 11025 needs six bytes with its terminator and three are given. The buffer must
    // come back empty, not holding a cut number such as 11 that a caller could take for the
    // answer.
    EXPECT_EQ(mciSendStringA("status D samplespersec", small, sizeof small, nullptr),
              MCIERR_PARAM_OVERFLOW);
    EXPECT_EQ(small[0], '\0');
    // Error texts differ from replies here: a text that does not fit is cut to the buffer, 7
    // characters and the terminator, and the call still succeeds. Code 0 is no error and has no
    // text.
    char text[8] = {};
    EXPECT_FALSE(mciGetErrorStringA(0, text, sizeof text));
    EXPECT_TRUE(mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, text, sizeof text));
    EXPECT_EQ(std::strlen(text), 7u);
    EXPECT_FALSE(mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, nullptr, 0));
}

TEST_F(MciTest, FormatIsFixedOnceTheDeviceHoldsSound) {
    StartRecording("F", 8000, 16, 1);
    // The clock has not moved since the recording began, so it is the running recording itself
    // that already fixes the format.
    EXPECT_EQ(Send("set F channels 2"), MCIERR_NONAPPLICABLE_FUNCTION);
    platform::AdvanceClock(250);
    ASSERT_EQ(Send("stop F"), 0u);
    EXPECT_EQ(Send("set F samplespersec 11025"), MCIERR_NONAPPLICABLE_FUNCTION);
    // The same values again are harmless, as is the time format.
    EXPECT_EQ(Send("set F samplespersec 8000 time format ms"), 0u);
    EXPECT_EQ(Query("status F length"), "250");
    // Recording again adds at the position, the end.
    ASSERT_EQ(Send("record F"), 0u);
    platform::AdvanceClock(250);
    EXPECT_EQ(Query("status F length"), "500");
    // One command closes the devices under any alias, and the alias is unknown from then on.
    ASSERT_EQ(Send("close all"), 0u);
    EXPECT_EQ(Send("status F mode"), MCIERR_INVALID_DEVICE_NAME);
}

// Goes through the kinds of input by changing the environment between devices: a file in the same
// format, a file that must be converted, a missing file, silence, and an unknown kind.
TEST_F(MciTest, TheInputCanBeAFileOrSilence) {
    TBytes samples = testsupport::Ramp(8000, 1, 16);
    testsupport::WriteFile(Temp.File("in.wav"), testsupport::PcmWav(1, 8000, 16, samples));
    setenv("QUILLON_AUDIO_INPUT", "wav", 1);
    setenv("QUILLON_AUDIO_INPUT_FILE", Temp.File("in.wav").c_str(), 1);
    StartRecording("W", 8000, 16, 1);
    // The input lasts one second, so 1500 ms reads past its end. The first 16000 bytes must be the
    // file's own, and the remaining 8000 silence, not a repeat from the start.
    platform::AdvanceClock(1500);
    StopAndSave("W", Temp.File("from file.wav"));
    TBytes file = testsupport::ReadFile(Temp.File("from file.wav"));
    ASSERT_EQ(file.size(), 44u + 12000 * 2);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), file.begin() + 44));
    EXPECT_TRUE(
        std::all_of(file.begin() + 44 + 16000, file.end(), [](uint8_t b) { return b == 0; }));

    // In another format the file is converted: stereo at twice the rate, 8 bits.
    StartRecording("W2", 16000, 8, 2);
    platform::AdvanceClock(500);
    StopAndSave("W2", Temp.File("converted.wav"));
    file = testsupport::ReadFile(Temp.File("converted.wav"));
    ASSERT_EQ(file.size(), 44u + 8000 * 2);
    // At twice the rate, output frame 200 falls on input frame 100, whose two bytes are at 200 and
    // 201. Dividing by 256 and adding 128 turns signed 16 bits into unsigned 8: 2560 becomes 138.
    const int first = static_cast<int16_t>(samples[200] | samples[201] << 8) / 256 + 128;
    EXPECT_NEAR(file[44 + 2 * 200], first, 1);
    // A mono input feeds both channels alike.
    EXPECT_EQ(file[44 + 2 * 200], file[45 + 2 * 200]);

    setenv("QUILLON_AUDIO_INPUT_FILE", Temp.File("missing.wav").c_str(), 1);
    // Opening a new device does not need the input to exist; the failure comes with the record
    // command and leaves the device stopped.
    ASSERT_EQ(Send("open new type waveaudio alias M"), 0u);
    EXPECT_EQ(Send("record M"), MCIERR_INPUT_FILE_NOT_FOUND);
    EXPECT_EQ(Query("status M mode"), "stopped");

    setenv("QUILLON_AUDIO_INPUT", "silence", 1);
    StartRecording("Z", 8000, 8, 1);
    platform::AdvanceClock(100);
    StopAndSave("Z", Temp.File("silence.wav"));
    file = testsupport::ReadFile(Temp.File("silence.wav"));
    ASSERT_EQ(file.size(), 44u + 800);
    // Silence in 8 bits is the middle value 0x80; zero bytes would be the lowest sample value.
    EXPECT_TRUE(std::all_of(file.begin() + 44, file.end(), [](uint8_t b) { return b == 0x80; }));

    setenv("QUILLON_AUDIO_INPUT", "tape deck", 1);
    ASSERT_EQ(Send("open new type waveaudio alias U"), 0u);
    EXPECT_EQ(Send("record U"), MCIERR_INPUT_KIND_UNKNOWN);
}

// Recording into an opened file puts the new sound in at the position and moves what follows,
// at its start, inside it, inside an earlier recording, and at its end.
TEST_F(MciTest, RecordingGoesInAtThePositionOfAnOpenedFile) {
    const TBytes opened = testsupport::Ramp(8000, 1, 16);
    const TBytes input = testsupport::Ramp(4000, 2, 16);
    testsupport::WriteFile(Temp.File("opened.wav"), testsupport::PcmWav(1, 8000, 16, opened));
    testsupport::WriteFile(Temp.File("input.wav"), testsupport::PcmWav(2, 8000, 16, input));
    setenv("QUILLON_AUDIO_INPUT", "wav", 1);
    setenv("QUILLON_AUDIO_INPUT_FILE", Temp.File("input.wav").c_str(), 1);
    // Stereo input into a mono recording: the mean of the two channels.
    TBytes mono;
    for (size_t at = 0; at + 4 <= input.size(); at += 4) {
        const int left = static_cast<int16_t>(input[at] | input[at + 1] << 8);
        const int right = static_cast<int16_t>(input[at + 2] | input[at + 3] << 8);
        // Halves are rounded away from zero, so 3 and 4 give 4. The saved file is compared byte
        // for byte with no tolerance, so the device has to round the same way.
        const auto mean = static_cast<int16_t>(std::lround((left + right) / 2.0));
        mono.push_back(static_cast<uint8_t>(mean));
        mono.push_back(static_cast<uint8_t>(static_cast<uint16_t>(mean) >> 8));
    }
    ASSERT_EQ(Send("open \"" + Temp.File("opened.wav") + "\" alias O"), 0u);
    ASSERT_EQ(Send("set O time format ms"), 0u);
    TBytes expected = opened;
    // The position is given in milliseconds to the device and in bytes to the copy, and both must
    // name the same place: at 8000 Hz mono 16-bit, a millisecond is 16 bytes, so 500 goes with
    // 8000. The insertion takes the input from its beginning, since a new record command starts
    // the input file over.
    const auto record = [&](const char* position, size_t at, int milliseconds) {
        ASSERT_EQ(Send(std::string("seek O to ") + position), 0u);
        ASSERT_EQ(Send("record O"), 0u);
        platform::AdvanceClock(milliseconds);
        ASSERT_EQ(Send("stop O"), 0u);
        const size_t bytes = static_cast<size_t>(milliseconds) * 16;
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), mono.begin(),
                        mono.begin() + static_cast<std::ptrdiff_t>(bytes));
    };
    record("500", 8000, 50);
    // This one fills bytes 1600 to 3600, that is 100 to 225 ms, so the two that follow at 175 ms
    // land inside it.
    record("100", 1600, 125);
    // Inside what the last one recorded, which lies further into the scratch file.
    record("175", 2800, 30);
    // There again: the piece before ends inside the scratch file, not at its end.
    record("175", 2800, 20);
    record("start", 0, 50);
    // The size is read before the lambda changes expected, so it is the end at that moment: 16000
    // + 275 * 16 = 20400.
    record("end", expected.size(), 75);
    // The opened second plus 50 + 125 + 30 + 20 + 50 + 75 ms of new sound.
    EXPECT_EQ(Query("status O length"), "1350");
    ASSERT_EQ(Send("save O \"" + Temp.File("edited.wav") + "\""), 0u);
    const TBytes file = testsupport::ReadFile(Temp.File("edited.wav"));
    ASSERT_EQ(file.size(), 44 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 44));
    // Saved over the file it opened, the device still plays what it holds.
    ASSERT_EQ(Send("save O \"" + Temp.File("opened.wav") + "\""), 0u);
    ASSERT_EQ(Send("save O \"" + Temp.File("again.wav") + "\""), 0u);
    EXPECT_EQ(testsupport::ReadFile(Temp.File("again.wav")), file);
}

// The device reads an opened file where it lies: a file cut short behind its back cannot be
// saved whole, and is not saved at all.
TEST_F(MciTest, AnOpenedFileCutShortIsNotSavedAsIfWhole) {
    testsupport::WriteFile(Temp.File("cut.wav"),
                           testsupport::PcmWav(1, 8000, 16, testsupport::Ramp(8000, 1, 16)));
    ASSERT_EQ(Send("open \"" + Temp.File("cut.wav") + "\" alias C"), 0u);
    // Half of the 16000 sound bytes are cut off while the device is open. The length stays at 1000
    // ms, as found when opening, so the shortage comes to light when the save reads the sound.
    std::filesystem::resize_file(Temp.File("cut.wav"), 44 + 8000);
    EXPECT_EQ(Query("status C length"), "1000");
    EXPECT_EQ(Send("save C \"" + Temp.File("copy.wav") + "\""), MCIERR_FILE_NOT_SAVED);
    EXPECT_FALSE(std::filesystem::exists(Temp.File("copy.wav")));
    // The failed save must leave neither the file nor its temporary partial beside it.
    EXPECT_FALSE(std::filesystem::exists(Temp.File("copy.wav.partial")));
}

// A path that is no regular file is not found, and is refused at once: a FIFO is never waited
// on, whether it is opened or recorded from.
TEST_F(MciTest, APathThatIsNoRegularFileIsNotFoundAtOnce) {
    const std::string fifo = Temp.File("pipe.wav");
    // Nothing writes to this FIFO, so an ordinary blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The second path is a directory, which exists but is no regular file either.
    for (const std::string& path : {fifo, Temp.Path().string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Send("open \"" + path + "\" alias P"), MCIERR_FILE_NOT_FOUND);
        setenv("QUILLON_AUDIO_INPUT", "wav", 1);
        setenv("QUILLON_AUDIO_INPUT_FILE", path.c_str(), 1);
        ASSERT_EQ(Send("open new type waveaudio alias R"), 0u);
        EXPECT_EQ(Send("record R"), MCIERR_INPUT_FILE_NOT_FOUND);
        ASSERT_EQ(Send("close R"), 0u);
    }
}

// Bytes that differ at every offset, made again from the offset alone.
void FillPattern(uint64_t offset, std::span<uint8_t> bytes) {
    for (size_t at = 0; at < bytes.size(); ++at) {
        const uint64_t word = (offset + at) / 8 * 0x9E3779B97F4A7C15ull;
        bytes[at] = static_cast<uint8_t>((word ^ word >> 29) >> ((offset + at) % 8 * 8));
    }
}

// Twelve minutes of 44.1 kHz stereo (127 MB) from a WAV input come out of the saved file byte for
// byte, then silence. Neither file is ever held whole: both are made and read a block at a time.
TEST_F(MciTest, ALongRecordingFromAFileIsSavedByteForByte) {
    // 720 s * 176400 bytes is 127008000. The recording runs one second longer, so 176400 bytes of
    // silence have to follow the sound.
    constexpr uint64_t DataBytes = 12ull * 60 * 176400;
    constexpr uint64_t Recorded = DataBytes + 176400;
    constexpr size_t Block = 1 << 20;
    const std::string input = Temp.File("long input.wav");
    {
        // A header built for no data gets its two sizes patched afterwards, low byte first, so the
        // sound never has to be passed to the builder. The RIFF size at 4 is the data size plus
        // the 36 header bytes that follow it.
        TBytes header = testsupport::PcmWav(2, 44100, 16, {});
        for (const auto& [at, value] : {std::pair{4, DataBytes + 36}, {40, DataBytes}}) {
            for (int i = 0; i < 4; ++i) {
                header[at + i] = static_cast<uint8_t>(value >> (8 * i));
            }
        }
        // The stream lives in this inner scope, so it is flushed and closed before the device
        // opens the file.
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), 44);
        TBytes block(Block);
        for (uint64_t at = 0; at < DataBytes; at += Block) {
            const size_t size = static_cast<size_t>(std::min<uint64_t>(Block, DataBytes - at));
            FillPattern(at, std::span(block).first(size));
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(size));
        }
        ASSERT_TRUE(out.good());
    }
    setenv("QUILLON_AUDIO_INPUT", "wav", 1);
    setenv("QUILLON_AUDIO_INPUT_FILE", input.c_str(), 1);
    StartRecording("Long", 44100, 16, 2);
    // Twelve minutes and a second pass in one step, so the device has to take in the whole
    // recording from a single jump of the clock.
    platform::AdvanceClock(12 * 60 * 1000 + 1000);
    EXPECT_EQ(Query("status Long position"), std::to_string(Recorded));
    StopAndSave("Long", Temp.File("long recording.wav"));
    // The recording is saved and closed by now, so the input can go before the check; it takes 127
    // MB of disk.
    std::filesystem::remove(input);

    std::ifstream saved(Temp.File("long recording.wav"), std::ios::binary);
    TBytes header(44);
    saved.read(reinterpret_cast<char*>(header.data()), 44);
    ASSERT_EQ(Get32(header, 40), Recorded);
    EXPECT_EQ(Get32(header, 4), Recorded + 36);
    TBytes got(Block), want(Block);
    for (uint64_t at = 0; at < Recorded; at += Block) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(Block, Recorded - at));
        ASSERT_TRUE(
            saved.read(reinterpret_cast<char*>(got.data()), static_cast<std::streamsize>(size)))
            << at;
        // How much of this block is still sound. In the last one, at 126877696, the size is 306704
        // and the sound 130304, leaving 176400 bytes of silence. Limiting at to DataBytes keeps
        // the unsigned subtraction from wrapping in a block wholly past the sound.
        const size_t sound =
            static_cast<size_t>(std::min<uint64_t>(size, DataBytes - std::min(at, DataBytes)));
        FillPattern(at, std::span(want).first(sound));
        std::fill(want.begin() + static_cast<std::ptrdiff_t>(sound), want.end(), 0);
        ASSERT_TRUE(
            std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(size), want.begin()))
            << "in the block at " << at;
    }
    // Nothing may follow the announced data.
    EXPECT_EQ(saved.peek(), std::char_traits<char>::eof());
}

// A recording that outgrows what the process may write (as under `ulimit -f`, or on a full
// disk) stops with an error: its state can still be asked, but it is never saved.
TEST_F(MciTest, ARecordingThatCannotBeWrittenEndsWithAnErrorAndIsNotSaved) {
    StartRecording("Full", 44100, 16, 2);
    {
        // The limit object lives in this inner scope, so the device opened further down records
        // outside it. Ten seconds would need 1764000 bytes, well over the 1048576 allowed.
        const testsupport::TFileSizeLimit limit(1 << 20);
        platform::AdvanceClock(10000);
        // The whole steps that were written before the limit, in any time format.
        EXPECT_EQ(Query("status Full position"), std::to_string(1 << 20));
        // No stop command was sent: the failed write itself ends the recording.
        EXPECT_EQ(Query("status Full mode"), "stopped");
        ASSERT_EQ(Send("set Full time format ms"), 0u);
        // 1048576000 / 176400 is 5944.3, cut to 5944. The product still fits an int.
        EXPECT_EQ(Query("status Full length"), std::to_string((1 << 20) * 1000 / 176400));
        // After the failure, commands that would work with the sound answer the write error, while
        // status, set and close go on working.
        for (const char* command :
             {"stop Full", "record Full", "play Full", "seek Full to start"}) {
            EXPECT_EQ(Send(command), MCIERR_FILE_WRITE) << command;
        }
        EXPECT_EQ(Send("save Full \"" + Temp.File("full.wav") + "\""), MCIERR_FILE_WRITE);
    }
    EXPECT_FALSE(std::filesystem::exists(Temp.File("full.wav")));
    char text[512] = {};
    ASSERT_TRUE(mciGetErrorStringA(MCIERR_FILE_WRITE, text, sizeof text));
    EXPECT_NE(std::string(text).find("disk is full"), std::string::npos) << text;
    EXPECT_EQ(Send("close Full"), 0u);
    // The next device records as usual.
    StartRecording("Next", 8000, 8, 1);
    platform::AdvanceClock(100);
    StopAndSave("Next", Temp.File("next.wav"));
    EXPECT_EQ(testsupport::ReadFile(Temp.File("next.wav")).size(), 44u + 800);
}

// The bytes in this process's nameless files in `folder`: the devices' scratch files.
uint64_t ScratchBytes(const std::filesystem::path& folder) {
    uint64_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The error code overload is used because a descriptor may be gone by the time its link is
        // read; such an entry is skipped instead of throwing.
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with(folder.string()) && target.ends_with(" (deleted)")) {
            struct stat status {};
            // stat follows the descriptor's link to the open file itself, so the size can be had
            // although no path leads there.
            if (stat(entry.path().c_str(), &status) == 0) {
                bytes += static_cast<uint64_t>(status.st_size);
            }
        }
    }
    return bytes;
}

// On the real clock a recording is taken from its input by a timer between commands (a sound
// card's input would pile up in memory otherwise), and the timer goes when no device records.
TEST_F(MciTest, OnTheRealClockATimerCollectsRecordingsOnlyWhileTheyRun) {
    platform::UseVirtualClock(false);
    setenv("QUILLON_AUDIO_INPUT", "silence", 1);
    const char* const oldFolder = std::getenv("TMPDIR");
    // The text is copied before setenv changes TMPDIR, since the pointer from getenv may not
    // outlive the change. After that oldFolder is used just to tell whether the variable was set.
    const std::string folder = oldFolder != nullptr ? oldFolder : "";
    setenv("TMPDIR", Temp.Path().c_str(), 1);
    // A baseline, so that timers belonging to other code do not disturb the counts below.
    const int timers = platform::TimerCount();
    StartRecording("T1", 8000, 8, 1);
    // Without a command, the timer writes what was recorded (8 bytes a millisecond).
    platform::ProcessMessagesUntil(platform::ClockNow() + 400);
    EXPECT_GE(ScratchBytes(Temp.Path()), 2000u);
    oldFolder != nullptr ? setenv("TMPDIR", folder.c_str(), 1) : unsetenv("TMPDIR");
    StartRecording("T2", 8000, 8, 1);
    // Two recordings share a single timer.
    EXPECT_EQ(platform::TimerCount(), timers + 1);
    ASSERT_EQ(Send("stop T1"), 0u);
    ASSERT_EQ(Send("pause T2"), 0u);
    platform::ProcessMessagesUntil(platform::ClockNow() + 400);
    // T1 has stopped, but T2 is merely paused, and that is enough to keep the timer.
    EXPECT_EQ(platform::TimerCount(), timers + 1);
    ASSERT_EQ(Send("stop T2"), 0u);
    platform::ProcessMessagesUntil(platform::ClockNow() + 400);
    // The loop runs once more before counting, which gives the timer the chance to find no
    // recording and end itself.
    EXPECT_EQ(platform::TimerCount(), timers);
}

// ALSA is used only when asked for; its null plugin stands in for a sound card.
TEST_F(MciTest, AlsaRecordsAndPlaysThroughTheNullPluginAndFailsWithoutACard) {
    testsupport::WriteFile(Temp.File("asound.conf"),
                           testsupport::TBytes{'p', 'c', 'm', '.', 'q', 'n', ' ',
                                               '{', ' ', 't', 'y', 'p', 'e', ' ',
                                               'n', 'u', 'l', 'l', ' ', '}', '\n'});
    // Makes ALSA read its definitions from this file in place of the system's, so the result does
    // not depend on the machine's sound setup.
    setenv("ALSA_CONFIG_PATH", Temp.File("asound.conf").c_str(), 1);
    setenv("QUILLON_AUDIO_INPUT", "alsa", 1);
    setenv("QUILLON_AUDIO_OUTPUT", "alsa", 1);
    setenv("QUILLON_ALSA_DEVICE", "qn", 1);
    StartRecording("L", 8000, 16, 1);
    platform::AdvanceClock(200);
    ASSERT_EQ(Send("pause L"), 0u);
    ASSERT_EQ(Send("resume L"), 0u);
    platform::AdvanceClock(200);
    StopAndSave("L", Temp.File("alsa.wav"));
    const TBytes file = testsupport::ReadFile(Temp.File("alsa.wav"));
    // Two stretches of 200 ms at 8000 Hz are 3200 frames of 2 bytes. The null plugin delivers
    // zeros, so the length is what shows that pausing and resuming lost nothing.
    ASSERT_EQ(file.size(), 44u + 3200 * 2);
    EXPECT_TRUE(std::all_of(file.begin() + 44, file.end(), [](uint8_t b) { return b == 0; }));

    ASSERT_EQ(Send("open \"" + Temp.File("alsa.wav") + "\" alias P"), 0u);
    ASSERT_EQ(Send("play P"), 0u);
    platform::AdvanceClock(1000);
    EXPECT_EQ(Query("status P mode"), "stopped");

    // P was opened before this change and its next play still fails, so the device name is looked
    // up when playing starts. Playing and recording report different codes for the same missing
    // card.
    setenv("QUILLON_ALSA_DEVICE", "hw:77", 1);
    EXPECT_EQ(Send("play P"), MCIERR_WAVE_OUTPUTSUNSUITABLE);
    ASSERT_EQ(Send("open new type waveaudio alias N"), 0u);
    EXPECT_EQ(Send("record N"), MCIERR_INPUT_DEVICE_NOT_OPENED);
    EXPECT_EQ(Query("status N mode"), "stopped");
    // SetUp does not clear this variable, so it is taken back here.
    unsetenv("ALSA_CONFIG_PATH");
}

// ALSA's file plugin over a null slave keeps what is played as raw samples: each channel must
// come out at its own volume (low word left, high word right; mono takes the low word).
TEST_F(MciTest, AlsaPlaysEachChannelAtItsOwnVolume) {
    const std::string capture = Temp.File("played.raw");
    const std::string config = "pcm.capture {\n  type file\n  slave.pcm { type null }\n  file \"" +
                               capture + "\"\n  format \"raw\"\n}\n";
    testsupport::WriteFile(Temp.File("asound.conf"), TBytes(config.begin(), config.end()));
    setenv("ALSA_CONFIG_PATH", Temp.File("asound.conf").c_str(), 1);
    setenv("QUILLON_AUDIO_OUTPUT", "alsa", 1);
    setenv("QUILLON_ALSA_DEVICE", "capture", 1);

    // Two frames repeated for a second at 8000 Hz, and what each must sound like.
    const struct {
        const char* Name;
        uint16_t Channels, Bits;
        uint32_t Volume;
        std::vector<int> Frames, Played;
    } cases[] = {
        {"16-bit stereo, quiet left",
         2,
         16,
         0xC0004000,
         {20000, -12000, -20000, 12000},
         {5000, -9000, -5000, 9000}},
        {"16-bit stereo, right only",
         2,
         16,
         0xFFFF0000,
         {20000, -12000, -20000, 12000},
         {0, -12000, 0, 12000}},
        {"8-bit stereo, quiet left", 2, 8, 0xC0004000, {228, 28, 28, 228}, {153, 53, 103, 203}},
        {"16-bit mono", 1, 16, 0xC0004000, {20000, -20000}, {5000, -5000}},
        {"8-bit mono, silent", 1, 8, 0xFFFF0000, {228, 28}, {128, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const size_t width = c.Bits / 8;
        const size_t pattern = c.Frames.size();
        const size_t samples = 8000 * c.Channels;
        TBytes data;
        for (size_t at = 0; at < samples; ++at) {
            const int value = c.Frames[at % pattern];
            data.push_back(static_cast<uint8_t>(value));
            if (width == 2) {
                data.push_back(static_cast<uint8_t>(value >> 8));
            }
        }
        const std::string source = Temp.File("source.wav");
        testsupport::WriteFile(source, testsupport::PcmWav(c.Channels, 8000, c.Bits, data));
        // The capture of the case before must go, or the wait below would be satisfied by its old
        // bytes.
        std::filesystem::remove(capture);

        ASSERT_EQ(waveOutSetVolume(nullptr, c.Volume), 0u);
        ASSERT_EQ(Send("open \"" + source + "\" alias V"), 0u);
        ASSERT_EQ(Send("play V"), 0u);
        // The null slave takes the samples as fast as they come: wait (in real time, bounded)
        // until at least half have reached the capture, then let the clock end the playback.
        for (int wait = 0; wait < 2000; ++wait) {
            std::error_code error;
            // On an error file_size returns the largest value, which passes the comparison, so the
            // error has to be tested too. Until the capture exists the loop keeps waiting, at most
            // 2000 * 5 ms, or 10 s.
            if (std::filesystem::file_size(capture, error) >= data.size() / 2 && !error) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        platform::AdvanceClock(1500);
        EXPECT_EQ(Query("status V mode"), "stopped");
        ASSERT_EQ(Send("close V"), 0u);

        const TBytes played = testsupport::ReadFile(capture);
        // Playback ends with the clock and not with the last sample, so the capture may be short.
        // It must hold at least half, no more than the source, and whole frames.
        ASSERT_GE(played.size(), data.size() / 2);
        ASSERT_LE(played.size(), data.size());
        ASSERT_EQ(played.size() % (width * c.Channels), 0u);
        // The capture starts with the first frame played, so the position modulo the pattern
        // length finds the expected value even where the end is missing.
        for (size_t at = 0; at < played.size() / width; ++at) {
            const int value = width == 1
                                  ? played[at]
                                  : static_cast<int16_t>(played[2 * at] | played[2 * at + 1] << 8);
            ASSERT_NEAR(value, c.Played[at % pattern], 1) << "sample " << at;
        }
    }
    // The volume belongs to the process, not to a device, so it outlives the closed aliases; full
    // volume is put back for the tests that follow.
    ASSERT_EQ(waveOutSetVolume(nullptr, 0xFFFFFFFF), 0u);
    unsetenv("ALSA_CONFIG_PATH");
}

// The null handle stands for device zero. The low and high words differ in the value set, so a
// call that kept one channel or swapped them would be noticed. Another handle is refused, as is a
// null result pointer.
TEST(WaveOutVolume, DeviceZeroKeepsBothChannels) {
    uint32_t volume = 0;
    ASSERT_EQ(waveOutGetVolume(nullptr, &volume), 0u);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    ASSERT_EQ(waveOutSetVolume(nullptr, 0x12345678), 0u);
    ASSERT_EQ(waveOutGetVolume(nullptr, &volume), 0u);
    EXPECT_EQ(volume, 0x12345678u);
    EXPECT_EQ(waveOutGetVolume(reinterpret_cast<HWAVEOUT>(1), &volume), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutSetVolume(reinterpret_cast<HWAVEOUT>(1), 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutGetVolume(nullptr, nullptr), MMSYSERR_INVALPARAM);
    ASSERT_EQ(waveOutSetVolume(nullptr, 0xFFFFFFFF), 0u);
}

} // namespace

/*
 * Runs the built quillon program's mp3 and ogg commands on WAV files written to a temporary
 * folder, then checks the exit code, the messages on stderr and the encoded result. The fixture's
 * runner goes through the shell and stores the stderr text of the latest run, so a test has to
 * look at it before it runs the next command. Tests that need standard output, a pipe or a
 * terminal build their own shell line instead, because the runner throws standard output away.
 * Encoded files are checked by scanning or decoding them, and refused runs by comparing the
 * target's bytes with what was there before.
 */
#include "tests/support/Mp3Check.h"
#include "tests/support/Shell.h"
#include "tests/support/WavBuilder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

using testsupport::TBytes;

class EncodeCommandTest : public testing::Test {
protected:
    // Runs quillon with the arguments; its exit code, with stderr kept in Errors.
    int Quillon(const std::string& arguments) {
        // The capture file lies in Folder beside the test's own files, and the shell truncates it
        // at each run, so messages do not add up across runs.
        const std::string errors = Folder.File("stderr.txt");
        // The arguments go into the shell line as they are, so callers quote paths with Quoted.
        // QUILLON_BINARY_DIR has to be a string literal, since it is joined to its neighbours by
        // the compiler.
        const std::string command =
            "'" QUILLON_BINARY_DIR "/bin/quillon' " + arguments + " >/dev/null 2>'" + errors + "'";
        const int status = std::system(command.c_str());
        const TBytes text = testsupport::ReadFile(errors);
        Errors.assign(text.begin(), text.end());
        // A shell that did not exit normally gives -1, which matches no code expected here.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Quoted(std::string_view name) const { return "'" + Folder.File(name) + "'"; }

    testsupport::TTempDir Folder;
    std::string Errors;
};

// The LIST chunk has an odd size, 33 bytes, and RIFF pads odd chunks to an even length, so the
// data does not start right after the stated size.
TEST_F(EncodeCommandTest, Mp3UsesTheRecordersSettingsAndReadsOnlyTheData) {
    const uint32_t frames = 44100;
    // A chunk ahead of the data must not be encoded as sound.
    testsupport::WriteFile(Folder.File("take.wav"), testsupport::TWavBuilder()
                                                        .Format(1, 44100, 16)
                                                        .Chunk("LIST", TBytes(33, 'x'))
                                                        .Data(testsupport::Ramp(frames, 1, 16))
                                                        .Build());
    // A bitrate of 100 is replaced by 128 with a warning, and the run still counts as a success.
    ASSERT_EQ(Quillon("mp3 " + Quoted("take.wav") + " " + Quoted("take.mp3") +
                      " --bitrate 100 --quality voice"),
              0)
        << Errors;
    EXPECT_NE(Errors.find("using 128"), std::string::npos);
    const auto scan = testsupport::ScanMp3(testsupport::ReadFile(Folder.File("take.mp3")));
    ASSERT_FALSE(scan.Frames.empty());
    EXPECT_EQ(scan.Unparsed, 0u);
    for (const auto& frame : scan.Frames) {
        ASSERT_EQ(frame.Bitrate, 128);
        // Channel mode 3 in an MPEG audio frame header is single channel, as the source is mono.
        ASSERT_EQ(frame.Mode, 3);
        ASSERT_TRUE(frame.Crc);
    }
    const auto decoded = testsupport::DecodeMp3(Folder.File("take.mp3"));
    ASSERT_TRUE(decoded);
    // MP3 coding pads the sound, so the length is checked as a range: at least the 44100 source
    // frames and at most 2257 more, 46357.
    EXPECT_GE(decoded->Frames, frames);
    EXPECT_LE(decoded->Frames, frames + 576 + 529 + 1152);
}

// As lame takes them: -b for the bitrate, - for standard output; an unknown quality is
// warned about like an unknown bitrate.
TEST_F(EncodeCommandTest, Mp3TakesTheShortBitrateAndWritesToStandardOutput) {
    testsupport::WriteFile(Folder.File("take.wav"),
                           testsupport::PcmWav(2, 44100, 16, testsupport::Ramp(44100, 2, 16)));
    ASSERT_EQ(Quillon("mp3 " + Quoted("take.wav") + " " + Quoted("take.mp3") + " -b 192"), 0)
        << Errors;
    EXPECT_EQ(Errors, "");
    const TBytes file = testsupport::ReadFile(Folder.File("take.mp3"));
    const auto scan = testsupport::ScanMp3(file);
    ASSERT_FALSE(scan.Frames.empty());
    EXPECT_EQ(scan.Frames.front().Bitrate, 192);

    const std::string piped = Folder.File("piped.mp3");
    // The cd matters: if "-" were taken as a file name, the file would land in Folder, where the
    // last check looks for it.
    const std::string command = "cd '" + Folder.Path().string() +
                                "' && '" QUILLON_BINARY_DIR
                                "/bin/quillon' mp3 take.wav - -b 192 --quality BEST >piped.mp3 "
                                "2>errors.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const TBytes errors = testsupport::ReadFile(Folder.File("errors.txt"));
    EXPECT_NE(std::string(errors.begin(), errors.end()).find("BEST is not an MP3 quality"),
              std::string::npos);
    // The run to a file named no quality, so equal bytes also show that the unknown BEST left the
    // default in force.
    EXPECT_EQ(testsupport::ReadFile(piped), file);
    EXPECT_FALSE(std::filesystem::exists(Folder.File("-")));
}

// A reader that stops early fails the command and leaves no work folder; a terminal is refused
// before any encoding.
TEST_F(EncodeCommandTest, StandardOutputThatCannotTakeTheEncodingFailsCleanly) {
    // Ten seconds at 320 kbit/s make about 400000 bytes, far more than a pipe usually buffers, so
    // the encoder is still writing when head leaves after 10 bytes.
    testsupport::WriteFile(Folder.File("take.wav"),
                           testsupport::PcmWav(2, 44100, 16, testsupport::Ramp(441000, 2, 16)));
    // A temporary folder of its own lets the emptiness check see only what quillon left there.
    std::filesystem::create_directory(Folder.File("tmp"));
    const std::string quillon =
        "TMPDIR='" + Folder.File("tmp") + "' '" QUILLON_BINARY_DIR "/bin/quillon' ";
    // The pipeline's own status would be that of head, so bash's PIPESTATUS supplies quillon's.
    // The backslash keeps the outer shell from expanding it first.
    const testsupport::TShellRun piped = testsupport::RunShell(
        "bash -c \"" + quillon + "mp3 " + Quoted("take.wav") +
        " - -b 320 2>/dev/null | head -c 10 >/dev/null; echo \\${PIPESTATUS[0]}\"");
    EXPECT_EQ(piped.Output, "1\n");
    EXPECT_TRUE(std::filesystem::is_empty(Folder.File("tmp")));
    // script runs the command on a pseudo-terminal, and -e passes on the command's exit status.
    const testsupport::TShellRun terminal = testsupport::RunShell(
        "script -qec \"" + quillon + "mp3 " + Quoted("take.wav") + " -\" /dev/null");
    EXPECT_EQ(terminal.Status, 2);
    EXPECT_NE(terminal.Output.find("standard output is a terminal"), std::string::npos)
        << terminal.Output;
}

TEST_F(EncodeCommandTest, OggWritesAFileThatTheCheckerAccepts) {
    testsupport::WriteFile(Folder.File("take.wav"),
                           testsupport::PcmWav(2, 22050, 16, testsupport::Ramp(30000, 2, 16)));
    ASSERT_EQ(Quillon("ogg " + Quoted("take.wav") + " " + Quoted("take.ogg")), 0) << Errors;
    const std::string check = "ogginfo -q " + Quoted("take.ogg") + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST_F(EncodeCommandTest, FailuresLeaveTheTargetAsItWas) {
    testsupport::WriteFile(Folder.File("eight.wav"),
                           testsupport::PcmWav(1, 22050, 8, testsupport::Ramp(1000, 1, 8)));
    const TBytes kept{'k', 'e', 'p', 't'};
    struct TCase {
        std::string Arguments;
        int Code;
        std::string Message;
    };
    // Code 1 is for work that fails and 2 for a malformed command line. Used as a source, "out"
    // holds just the four bytes "kept", which are no WAV file.
    const TCase cases[] = {
        {"mp3 " + Quoted("eight.wav") + " " + Quoted("out"), 1, "not 16-bit"},
        {"ogg " + Quoted("eight.wav") + " " + Quoted("out"), 1, "16-bit samples"},
        {"mp3 " + Quoted("missing.wav") + " " + Quoted("out"), 1, "File Not Found"},
        {"ogg " + Quoted("out") + " " + Quoted("out"), 1, "write over the recording"},
        {"mp3 " + Quoted("out") + " " + Quoted("out"), 1, "write over the recording"},
        {"mp3 " + Quoted("out") + " " + Quoted("out.mp3"), 1, "cannot encode"},
        {"ogg " + Quoted("out") + " " + Quoted("other"), 1, "cannot encode"},
        {"mp3 " + Quoted("eight.wav") + " " + Quoted("out") + " --bitrate fast", 2, "--bitrate"},
        {"mp3 " + Quoted("eight.wav"), 2, "expected SRC and DST"},
        {"mp3 " + Quoted("eight.wav") + " " + Quoted("out") + " -q 2", 2, "unknown option -q"},
        {"ogg " + Quoted("eight.wav") + " " + Quoted("out") + " --bitrate 96", 2,
         "unknown option --bitrate"},
    };
    for (const TCase& c : cases) {
        // Written afresh for each case, so damage done by one cannot show up in the next.
        testsupport::WriteFile(Folder.File("out"), kept);
        EXPECT_EQ(Quillon(c.Arguments), c.Code) << c.Arguments;
        EXPECT_NE(Errors.find(c.Message), std::string::npos) << Errors;
        EXPECT_EQ(testsupport::ReadFile(Folder.File("out")), kept) << c.Arguments;
    }

    testsupport::WriteFile(Folder.File("sixteen.wav"),
                           testsupport::PcmWav(1, 22050, 16, testsupport::Ramp(1000, 1, 16)));
    // This has to follow the loop, which rewrites "out" each time; the file still holds the kept
    // bytes from the last case.
    std::filesystem::permissions(Folder.File("out"), std::filesystem::perms::owner_read);
    for (const char* command : {"mp3 ", "ogg "}) {
        EXPECT_EQ(Quillon(command + Quoted("sixteen.wav") + " " + Quoted("out")), 1) << command;
        EXPECT_NE(Errors.find("read-only"), std::string::npos) << Errors;
        EXPECT_EQ(testsupport::ReadFile(Folder.File("out")), kept) << command;
    }
}

} // namespace

// quillon run and quillon demo, run as users run them.

#include "host/HostGraphics.h"
#include "tests/support/Shell.h"
#include "tests/support/WavBuilder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using TOutcome = testsupport::TShellRun;

// Builds one shell command and returns its exit status and text. The leading assignment sets the
// variable for this command alone, and 2>&1 folds stderr into the output, so a test can search
// messages and script output in one string and compare their order. The arguments go to the shell
// as written, so callers put single quotes around each path.
TOutcome Quillon(const std::string& arguments) {
    return testsupport::RunShell(std::string("QUILLON_AUDIO_INPUT=signal '") + QUILLON_BINARY_DIR +
                                 "/bin/quillon' " + arguments + " 2>&1");
}

// Passes on just the characters of the text, with no newline or terminator added, so an empty text
// stands for an empty file. The refusal table further down relies on this.
void WriteText(const std::string& path, std::string_view text) {
    testsupport::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The script is valid and would halt at once, so a refusal can only come from the words around it.
// Status 2 is kept for such command lines; a file or movie that fails gives 1 in the tests below.
TEST(RunCommandTest, CommandLinesThatDoNotFitAreRefusedWithTheUsage) {
    testsupport::TTempDir dir;
    const std::string script = dir.File("m.ls");
    WriteText(script, "on startMovie\n  halt\nend\n");
    const struct {
        std::string Arguments;
        // Only a fragment of the output, searched for anywhere in it, so the text around it may
        // change.
        const char* Message;
    } cases[] = {
        {"run", "no MOVIE given"},
        {"run '" + script + "' other", "one MOVIE only"},
        {"run '" + script + "' --clock fast", "--clock is virtual or real, not \"fast\""},
        {"run '" + script + "' --seconds 0", "--seconds must be a number of seconds above 0"},
        {"run '" + script + "' --seconds", "--seconds needs a value"},
        {"run '" + script + "' --stage-at 100", "--stage-at takes MS:OUT.png"},
        {"run '" + script + "' --stage-at x:a.png", "--stage-at's MS must be a whole number"},
        {"run '" + script + "' --click 1:2@3", "--click takes CHANNEL:X,Y@MS"},
        {"run '" + script + "' --click 0:1,2@3", "--click's CHANNEL must be a whole number from 1"},
        {"run '" + script + "' --author=yes", "--author takes no value"},
        {"run '" + script + "' --loop", "unknown option \"--loop\""},
        {"demo a b", "one OUTDIR at most"},
    };
    for (const auto& c : cases) {
        const TOutcome outcome = Quillon(c.Arguments);
        EXPECT_EQ(outcome.Status, 2) << c.Arguments;
        EXPECT_NE(outcome.Output.find(c.Message), std::string::npos) << outcome.Output;
        EXPECT_NE(outcome.Output.find("usage: quillon "), std::string::npos) << outcome.Output;
    }
    // Help that was asked for is no mistake: status 0, where the usage shown after a wrong command
    // line comes with 2.
    const TOutcome help = Quillon("run --help");
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Output.find("--click CHANNEL:X,Y@MS"), std::string::npos);
}

// The words behind the two dashes are joined with one space, so "in" and "--out" become "in
// --out". An unknown option such as --loop is refused elsewhere, yet --out must pass here because
// it stands behind the dashes.
TEST(RunCommandTest, WordsAfterTwoDashesAreTheMoviesCommandLineAndSeedSetsRandom) {
    testsupport::TTempDir dir;
    const std::string script = dir.File("batch.ls");
    WriteText(script, "on startMovie\n  put the commandLine\n  put random(1000000)\n  halt\nend\n");
    const TOutcome first = Quillon("run '" + script + "' --clock virtual --seed 5 -- in --out");
    EXPECT_EQ(first.Status, 0) << first.Output;
    // With a start position of 0, rfind can match only at index 0, so this demands that the output
    // begins with the line. Anything printed before it gives npos and fails.
    EXPECT_EQ(first.Output.rfind("-- \"in --out\"\n", 0), 0u) << first.Output;
    // The whole output is compared, the random number included, so the same seed has to give the
    // same draw in a new process.
    EXPECT_EQ(Quillon("run '" + script + "' --clock virtual --seed 5 -- in --out").Output,
              first.Output);
    // Only the line with the random number can differ between seeds 5 and 6. The wide range of
    // 1000000 makes it unlikely that both seeds draw the same number.
    EXPECT_NE(Quillon("run '" + script + "' --clock virtual --seed 6 -- in --out").Output,
              first.Output);
}

// Follows one script through two runs: the first plays it and saves it as a movie, the second
// plays the saved movie and must print the same line. The rest covers failures found after the
// command line was accepted, which give status 1.
TEST(RunCommandTest, RunsScriptAndMovieFilesAndReportsWhatFails) {
    testsupport::TTempDir dir;
    const std::string script = dir.File("hello.ls");
    WriteText(script, "on startMovie\n  rec = new(#QuillonTaper)\n  rec.name = \"rec\"\n"
                      "  rec.AudioChannel = \"stereo\"\n  put rec.AudioChannel\n  halt\nend\n");
    const std::string movie = dir.File("hello.json");
    // Writes the option as --clock=virtual, while the other runs put a space before the value, so
    // both forms are covered.
    const TOutcome first = Quillon("run '" + script + "' --clock=virtual --save-movie '" + movie +
                                   "' --stage '" + dir.File("stage.png") + "'");
    EXPECT_EQ(first.Status, 0) << first.Output;
    EXPECT_NE(first.Output.find("-- \"stereo\"\n"), std::string::npos) << first.Output;
    // The script sets no stage size, so 640 is the width a movie gets without one; the click test
    // below checks the matching height of 480.
    EXPECT_EQ(ReadPng(dir.File("stage.png")).Width, 640);

    const TOutcome second = Quillon("run '" + movie + "' --clock virtual");
    EXPECT_EQ(second.Status, 0) << second.Output;
    EXPECT_NE(second.Output.find("-- \"stereo\"\n"), std::string::npos) << second.Output;

    // Damaged files are refused at once, an empty one too rather than played until the time
    // limit, and one nested 70,000 deep without a crash.
    const std::string deep =
        "{\"members\": " + std::string(70000, '[') + std::string(70000, ']') + "}";
    // Text is a std::string because the deep case is put together at run time.
    const struct {
        std::string Text;
        const char* Message;
    } refusals[] = {
        {"{\"stage\": {\"width\": 0}}",
         "movie file: stage.width: must be an integer from 1 to 4096"},
        {"", "movie file: empty, neither a movie nor a script"},
        {deep, "movie file: members[0]: lists and objects nest more than 32 levels deep"},
    };
    // One path is rewritten for each case, so a case must not depend on what the file held before.
    const std::string broken = dir.File("broken.json");
    for (const auto& refusal : refusals) {
        WriteText(broken, refusal.Text);
        // No --clock is given, so the run is on the real clock, and a file that was played by
        // mistake would hold the test for up to 60 seconds.
        const TOutcome refused = Quillon("run '" + broken + "' --seconds 60");
        EXPECT_EQ(refused.Status, 1) << refused.Output;
        EXPECT_NE(refused.Output.find(broken + ": " + refusal.Message), std::string::npos)
            << refused.Output;
    }

    const std::string failing = dir.File("failing.ls");
    WriteText(failing, "on startMovie\n  put 1 / 0\nend\n");
    const TOutcome error = Quillon("run '" + failing + "' --clock virtual");
    EXPECT_EQ(error.Status, 1);
    EXPECT_NE(error.Output.find("Script error in failing, line 2"), std::string::npos)
        << error.Output;

    // Both command lines are well formed, so a module or script that is not there counts as a
    // failed run with 1 and not as wrong usage with 2.
    EXPECT_EQ(Quillon("run '" + script + "' --module '" + dir.File("none.so") + "'").Status, 1);
    EXPECT_EQ(Quillon("run '" + dir.File("missing.ls") + "'").Status, 1);
}

// Drives a recorder through its sprite: one click starts the recording, a later one stops it, and
// a picture is taken in between.
TEST(RunCommandTest, ClicksAndSnapshotsOfTheCommandLineReachTheMovie) {
    testsupport::TTempDir dir;
    const std::string script = dir.File("strip.ls");
    // The recorder becomes member 2, whose status is polled at each frame and printed only when it
    // differs from the last one shown. Each change therefore leaves one line, and "Stopped" halts
    // the movie, which ends the run.
    WriteText(script, "global shown\non startMovie\n  puppetSprite 1, TRUE\n"
                      "  sprite(1).member = new(#QuillonTaper)\n  sprite(1).loc = point(10, 20)\n"
                      "end\non exitFrame\n  status = member(2).GetStatus()\n"
                      "  if status <> shown then put status\n  shown = status\n"
                      "  if status = \"Stopped\" then halt\nend\n");
    // The clicks stand in reverse order on purpose: the one at 300 ms has to act before the one at
    // 900 ms, and the picture at 600 ms falls between them. Their coordinates count from the
    // sprite's corner, not the stage's: 5,5 hits although the sprite stands at 10,20.
    const TOutcome run = Quillon("run '" + script +
                                 "' --clock virtual --click 1:40,30@900 --click 1:5,5@300 "
                                 "--stage-at 600:'" +
                                 dir.File("recording.png") + "'");
    EXPECT_EQ(run.Status, 0) << run.Output;
    const size_t none = run.Output.find("-- \"No sound\"");
    const size_t recording = run.Output.find("-- \"Recording\"");
    const size_t stopped = run.Output.find("-- \"Stopped\"");
    EXPECT_LT(none, recording) << run.Output;
    EXPECT_LT(recording, stopped) << run.Output;
    // The two comparisons above fail if either of the first two texts is missing, since npos is
    // the largest size_t. A missing "Stopped" would satisfy them, so it needs a check of its own.
    EXPECT_NE(stopped, std::string::npos) << run.Output;
    EXPECT_EQ(ReadPng(dir.File("recording.png")).Height, 480);

    // The stop cell is 32 pixels wide and the sprite 32 high: 40,40 is outside it.
    const TOutcome outside = Quillon("run '" + script + "' --clock virtual --click 1:40,40@300");
    // The click at 40,30 was accepted above, so it is the 40 downwards, past a height of 32, that
    // puts this one outside. The command line itself fits, hence 1 and not 2.
    EXPECT_EQ(outside.Status, 1);
    EXPECT_NE(outside.Output.find("40,40 is outside the rectangle of sprite(1)"), std::string::npos)
        << outside.Output;
}

// A script file's own member takes the file's name: a recorder call on it says what it found.
TEST(RunCommandTest, ARecorderCallOnAScriptMemberNamesWhatItFound) {
    testsupport::TTempDir dir;
    const std::string script = dir.File("rec.ls");
    // The name "rec" comes from rec.ls and finds the script member itself, as no recorder is made
    // here. The error therefore has to tell the type of a member that exists, not that none was
    // found.
    WriteText(script, "on startMovie\n  member(\"rec\").StartRecord()\nend\n");
    const TOutcome run = Quillon("run '" + script + "' --clock virtual");
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Output.find("\"rec\" is a #script member, which has no methods: it does not "
                              "handle StartRecord()"),
              std::string::npos)
        << run.Output;
}

// A movie's script calls read extensible files as the command line does; a conversion refused
// by the layout says why in the module's trace.
TEST(RunCommandTest, ScriptCallsReadExtensibleFilesAndTraceWhatTheyRefuse) {
    testsupport::TTempDir dir;
    const std::string plain = dir.File("plain.wav");
    const std::string wide = dir.File("wide.wav");
    // Makes two sounds of one second each: plain with 16-bit stereo samples at 96000 Hz, wide with
    // 24-bit mono samples at 8000 Hz. The assertion ends the test here if either tool is missing,
    // since the later checks need both files.
    ASSERT_EQ(testsupport::RunShell("ffmpeg -v error -y -f lavfi -i sine=f=440:r=96000:d=1 -ac 2 "
                                    "-c:a pcm_s16le '" +
                                    plain + "' && sox -n -r 8000 -b 24 -c 1 '" + wide +
                                    "' synth 1 sine 440")
                  .Status,
              0);
    const std::string script = dir.File("convert.ls");
    WriteText(script, "on startMovie\n  rec = new(#QuillonTaper)\n"
                      "  put rec.ConvertFileFormat(\"" +
                          plain + "\", \"" + dir.File("a.wav") +
                          "\", 22050, 16, 1)\n"
                          "  put rec.ConvertFileFormat(\"" +
                          wide + "\", \"" + dir.File("b.wav") +
                          "\", 22050, 16, 1)\n"
                          "  put rec.GetFileFormat(\"" +
                          dir.File("a.wav") + "\")\n  halt\nend\n");
    const TOutcome run = Quillon("run '" + script + "' --clock virtual --author");
    EXPECT_EQ(run.Status, 0) << run.Output;
    // The three positions prove the order: the first conversion answers 1, the second leaves its
    // reason in the trace, and only then is its 0 printed, because put runs after the call has
    // returned. The newline in the searched text keeps "-- 1" from matching a longer number.
    const size_t converted = run.Output.find("-- 1\n");
    const size_t refused =
        run.Output.find(wide + ": the extensible format block holds 24-bit samples");
    const size_t answer = run.Output.find("-- 0\n");
    EXPECT_NE(converted, std::string::npos) << run.Output;
    EXPECT_LT(converted, refused) << run.Output;
    EXPECT_LT(refused, answer) << run.Output;
    // Asks about the file the first conversion wrote: rate, bits and channels are the 22050, 16
    // and 1 passed to it, while the duration stays at the source's one second, 1000 ms.
    EXPECT_NE(run.Output.find(
                  "-- \"[#SampleRate:22050,#BitsPerSample:16,#ChannelNumber:1,#Duration:1000]\""),
              std::string::npos)
        << run.Output;
}

// Builds its own command because timeout has to wrap the binary. With --preserve-status the shell
// sees the program's own status instead of the 124 that timeout would give.
TEST(RunCommandTest, AnInterruptEndsTheMovieInOrder) {
    testsupport::TTempDir dir;
    const std::string script = dir.File("forever.ls");
    const std::string wav = dir.File("forever.wav");
    WriteText(script, "global rec\non startMovie\n  rec = new(#QuillonTaper)\n  rec.StartRecord()\n"
                      "end\non stopMovie\n  put \"saved\" && rec.SaveRecordToFile(\"" +
                          wav + "\")\nend\n");
    // On the real clock the movie would run for a minute; the request to end comes after two
    // seconds, once (without --foreground timeout sends it to the process group a second
    // time). SIGTERM stands for Ctrl-C, which a test run in the background may have ignored.
    const TOutcome run = testsupport::RunShell(
        "QUILLON_AUDIO_INPUT=signal timeout --foreground --preserve-status -s TERM 2 '" +
        std::string(QUILLON_BINARY_DIR) + "/bin/quillon' run '" + script + "' 2>&1");
    // 128 + SIGTERM, although stopMovie saved the work.
    EXPECT_EQ(run.Status, 143) << run.Output;
    // Shows that stopMovie ran after the signal and that the save returned 1; the script's &&
    // joins the two with a space.
    EXPECT_NE(run.Output.find("-- \"saved 1\""), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("the movie was interrupted"), std::string::npos) << run.Output;
    // A plain PCM WAV header takes 12 + 24 + 8 = 44 bytes, so a larger file holds samples too.
    EXPECT_GT(std::filesystem::file_size(wav), 44u);
}

// Runs the demo twice: once into a new folder, where each file must exist and be named in the
// output, and once into a folder where one export cannot succeed.
TEST(RunCommandTest, DemoWritesTheRecordingItsExportsAndPictures) {
    testsupport::TTempDir dir;
    const std::string out = dir.File("demo");
    const TOutcome demo = Quillon("demo '" + out + "'");
    ASSERT_EQ(demo.Status, 0) << demo.Output;
    for (const char* line :
         {"GetFileFormat: [#SampleRate:22050,#BitsPerSample:16,#ChannelNumber:2,#Duration:3000]",
          "GetCuePointList: []", "[####################] 100%", "Wrote:\n"}) {
        EXPECT_NE(demo.Output.find(line), std::string::npos) << line << '\n' << demo.Output;
    }
    for (const char* name :
         {"recording.wav", "recording.mp3", "recording.ogg", "waveform.png", "stage.png"}) {
        const std::string path = out + "/" + name;
        // This form of file_size throws when the file is missing, so the test fails then as well.
        // The bound of 100 lies above a bare 44-byte WAV header.
        EXPECT_GT(std::filesystem::file_size(path), 100u) << path;
        EXPECT_NE(demo.Output.find(path), std::string::npos) << path;
    }
    const THostRgbImage waveform = ReadPng(out + "/waveform.png");
    EXPECT_EQ(waveform.Width, 800);
    EXPECT_EQ(waveform.Height, 200);

    // A folder in the way of the MP3 file: the export fails, and so does the demo.
    const std::string blocked = dir.File("blocked");
    // The folder bears the export's own name and is not empty, so it can neither be opened for
    // writing as a file nor be removed or replaced like an empty one.
    std::filesystem::create_directories(blocked + "/recording.mp3/x");
    const TOutcome failed = Quillon("demo '" + blocked + "'");
    EXPECT_EQ(failed.Status, 1) << failed.Output;
    EXPECT_NE(failed.Output.find("quillon demo: did not write " + blocked + "/recording.mp3"),
              std::string::npos)
        << failed.Output;
}

} // namespace

// Movies that script the recorder, played end to end by the player on the virtual clock with
// the built module and the built-in test signal.

#include "player/Player.h"

#include "host/HostGraphics.h"
#include "platform/Clock.h"
#include "tests/support/WavBuilder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What one run of the player gave back. Status is 0 for a run that went well and 1 for a failed
// one; it starts at -1 so that an unset value matches neither.
struct TRun {
    int Status = -1;
    std::string Out;
    std::string Errors;
};

// Runs each movie with two temporary folders. Folder takes the files that a test names itself,
// while Temp serves as TMPDIR, so that whatever remains in Temp at the end must have been left by
// the run.
class PlayerTest : public testing::Test {
protected:
    void SetUp() override {
        // An unset variable is remembered as an empty string, and TearDown takes an empty string
        // as the sign to unset it again.
        OldTemp = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", Temp.Path().c_str(), 1);
        setenv("QUILLON_AUDIO_INPUT", "signal", 1);
    }
    void TearDown() override {
        // Play asks for the virtual clock in every run; it is switched off here so that later
        // tests in the same process are back on real time.
        platform::UseVirtualClock(false);
        if (OldTemp.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", OldTemp.c_str(), 1);
        }
        // Every recorder deleted its temporary file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Temp.Path()), {}), 0);
    }

    // Plays the movie to its end and collects its status and both streams. The clock and the
    // module path are set here whatever the caller's options say. Movie and options are taken by
    // value because the player consumes them, so a test that plays twice must pass a copy or build
    // the movie anew.
    TRun Play(TMovieFile movie, TPlayerOptions options = {}) {
        options.VirtualClock = true;
        options.ModulePath = QUILLON_BINARY_DIR "/bin/QuillonTaper.so";
        std::ostringstream out;
        std::ostringstream errors;
        TRun run;
        run.Status = TPlayer(std::move(movie), std::move(options), out, errors).Run();
        run.Out = out.str();
        run.Errors = errors.str();
        return run;
    }
    // The script as the movie script of a movie with 10 frames a second.
    TRun PlayScript(const std::string& script, TPlayerOptions options = {}) {
        // The script becomes member 1 under the name "test", which is the name that script errors
        // report. At 10 frames a second exitFrame runs every 100 ms, so the times the scripts wait
        // for fall on whole frames.
        TMovieFile movie = TMovieFile::FromScript(script, "test");
        movie.Tempo = 10;
        return Play(std::move(movie), std::move(options));
    }
    std::string File(std::string_view name) const { return Folder.File(name); }

    // Kept apart from Temp, since a file saved there would upset the count in TearDown.
    testsupport::TTempDir Folder;
    testsupport::TTempDir Temp;

private:
    std::string OldTemp;
};

// The lines of put's output, without the message window's "-- " and quotes.
std::vector<std::string> PutLines(const std::string& out) {
    // A string is printed as -- "at 1500" and comes back as at 1500, while a number such as -- 3
    // comes back as 3. Lines without the leading "-- ", such as the recorder's own messages, are
    // dropped, so they do not disturb the comparisons.
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) {
        if (!line.starts_with("-- ")) {
            continue;
        }
        line.erase(0, 3);
        // The length check keeps a line made of a single quote mark from being taken for a quoted
        // string.
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
            line = line.substr(1, line.size() - 2);
        }
        lines.push_back(line);
    }
    return lines;
}

using TLines = std::vector<std::string>;

TEST_F(PlayerTest, RecordsPausesResumesStopsSavesAndPlaysFromASeek) {
    const std::string wav = File("a.wav");
    // The script is a small state machine: stepNo tells which event exitFrame waits for, and t0 is
    // the time it is measured from. It records for 1000 ms, pauses for 500, records for 1000 more
    // and then stops, saves, seeks and plays within one frame. The paths of the test's folder are
    // spliced in between pieces of the raw string.
    const TRun run = PlayScript(R"(
global rec, t0, stepNo
on startMovie
  rec = new(#QuillonTaper)
  rec.name = "rec"
  rec.StartRecord()
  t0 = the milliseconds
  stepNo = 1
end
on exitFrame
  t = the milliseconds - t0
  if stepNo = 1 and t >= 1000 then
    rec.Pause()
    put "paused at" && rec.Position()
    stepNo = 2
  else if stepNo = 2 and t >= 1500 then
    rec.Resume()
    stepNo = 3
  else if stepNo = 3 and t >= 2500 then
    rec.Stop()
    put "stop:" && rec.GetStatus()
    put "saved:" && rec.SaveRecordToFile(")" +
                                wav + R"(") && rec.GetStatus() && rec.Length()
    rec.Seek(1000)
    rec.Play()
    put "play:" && rec.GetStatus()
    stepNo = 4
    t0 = the milliseconds
  else if stepNo = 4 and t >= 500 then
    put "at" && rec.Position()
    stepNo = 5
  else if stepNo = 5 and rec.GetStatus() = "Stopped" then
    put "played for" && (the milliseconds - t0)
    halt
  end if
end
)");
    // Right after Stop the status is still Recording, and saving brings it to Stopped. The pause
    // adds nothing to the 1000 + 1000 ms recorded, but the length is 2500: the recording runs on
    // for 500 ms after the stop, as it does after the time limit in the next test. Playing from
    // 1000 for 500 ms gives the position 1500.
    EXPECT_EQ(run.Status, 0) << run.Out << run.Errors;
    // The playback from 1000 ms ends with the 2500 ms file.
    EXPECT_EQ(PutLines(run.Out),
              (TLines{"paused at 1000", "stop: Recording", "saved: 1 Stopped 2500", "play: Playing",
                      "at 1500", "played for 1500"}))
        << run.Out;
    EXPECT_EQ(run.Errors, "");
    // 2.5 s of 16-bit mono at 44100 Hz behind the canonical header.
    EXPECT_EQ(std::filesystem::file_size(wav), 44u + 2500u * 88200u / 1000u);
}

TEST_F(PlayerTest, TimeLimitEndsTheRecordingAndRecordFinishedReachesTheMovie) {
    // In both modes the handler finds its sprite (void where the module does not say it) first
    // and the event's integer second.
    for (const THostMode mode : {THostMode::Player, THostMode::Author}) {
        TPlayerOptions options;
        options.Mode = mode;
        // RecordFinished arrives when the limit is reached, while exitFrame watches for the moment
        // the status changes. The script never calls Stop, so the limit alone must end the
        // recording.
        const TRun run = PlayScript(R"(
global rec, t0
on startMovie
  rec = new(#QuillonTaper)
  rec.RecordTimeLimit = 1500
  puppetSprite 3, TRUE
  sprite(3).member = rec
  sprite(3).StartRecord()
  t0 = the milliseconds
end
on RecordFinished me, reason
  put "finished at" && (the milliseconds - t0) && rec.GetStatus() && (ilk(reason) = #integer)
  put "from" && (me = sprite(3)) && voidP(me)
end
on exitFrame
  if rec.GetStatus() = "Stopped" then
    put "stopped by" && (the milliseconds - t0) && rec.Length()
    halt
  end if
end
)",
                                    options);
        EXPECT_EQ(run.Status, 0) << run.Out << run.Errors;
        // The event comes at 1500 ms with the status still Recording; the recorder is stopped at
        // 2000 ms, and its length is 2000 as well. In the second line the two flags swap between
        // the modes: `me` is either sprite 3 or void.
        EXPECT_EQ(PutLines(run.Out), (TLines{"finished at 1500 Recording 1",
                                             mode == THostMode::Player ? "from 1 0" : "from 0 1",
                                             "stopped by 2000 2000"}))
            << run.Out;
    }
}

TEST_F(PlayerTest, ExportsReportProgressAndUtilityResultsBecomeListsWithValue) {
    // The first line of exitFrame leaves until there is a second of sound to export.
    // EncodeProgress adds each percentage to `events`, which is emptied before each export so that
    // the second is judged by its own events. The WAV file has to be saved before the format,
    // samples and cue points are read from it. The module returns these as text, and value() turns
    // the text into lists.
    const TRun run = PlayScript(R"(
global rec, events, t0
on startMovie
  t0 = the milliseconds
  rec = new(#QuillonTaper)
  rec.AudioChannel = "stereo"
  puppetSprite 1, TRUE
  sprite(1).member = rec
  rec.StartRecord()
end
on EncodeProgress me, percent
  events.append(percent)
end
on exitFrame
  if the milliseconds - t0 < 1000 then exit
  events = []
  put "mp3" && rec.SaveRecordToMp3(")" +
                                File("a.mp3") + R"(") && (count(events) > 2) && getLast(events)
  events = []
  put "ogg" && rec.SaveRecordToOgg(")" +
                                File("a.ogg") + R"(") && (count(events) > 2) && getLast(events)
  rec.SaveRecordToFile(")" + File("a.wav") +
                                R"(")
  format = value(rec.GetFileFormat(")" +
                                File("a.wav") + R"("))
  put "format" && (ilk(format) = #propList) && getProp(format, #ChannelNumber) && getProp(format, #SampleRate)
  samples = value(rec.ExtractSamples(")" +
                                File("a.wav") + R"(", 0, 1000, 10))
  put "samples" && (ilk(samples) = #list) && count(samples)
  put "cues" && count(value(rec.GetCuePointList(")" +
                                File("a.wav") + R"(")))
  halt
end
)");
    EXPECT_EQ(run.Status, 0) << run.Out << run.Errors;
    // Each export must report more than two steps and end at 100. The sample list has 20 entries
    // for the 10 asked for on a file with 2 channels, and a fresh recording has no cue points.
    EXPECT_EQ(PutLines(run.Out),
              (TLines{"mp3 1 1 100", "ogg 1 1 100", "format 1 2 44100", "samples 1 20", "cues 0"}))
        << run.Out;
    EXPECT_GT(std::filesystem::file_size(File("a.mp3")), 1000u);
    EXPECT_GT(std::filesystem::file_size(File("a.ogg")), 1000u);
}

TEST_F(PlayerTest, ClicksOnTheStripRecordAndStopAndTheStageShowsIt) {
    // `shown` is void at first, so the first status is printed, and after that only changes are.
    // The movie ends itself once the recorder has stopped.
    TMovieFile movie = TMovieFile::FromScript(R"(
global shown
on exitFrame
  status = member("rec").GetStatus()
  if status <> shown then put the milliseconds && status
  shown = status
  if status = "Stopped" then halt
end
)");
    movie.Tempo = 10;
    movie.StageWidth = 200;
    movie.StageHeight = 100;
    // The script is member 1, so this recorder is member 2, the number the sprite below uses.
    movie.Members.push_back({.Name = "rec",
                             .Type = "QuillonTaper",
                             .Script = {},
                             .Props = {},
                             .Media = {},
                             .Text = {}});
    movie.Sprites.push_back(
        {.Channel = 2, .Member = 2, .Rect = {}, .Loc = host::THostPoint{.V = 30, .H = 50}});
    TPlayerOptions options;
    // The later click is listed first, so the clicks must be carried out by their time and not by
    // their place in the list. Positions count from the sprite's corner: with cells 32 pixels
    // wide, X = 5 is in the first cell, record, and X = 40 in the second, stop.
    options.Clicks = {{.Channel = 2, .X = 40, .Y = 10, .AtMs = 1250},
                      {.Channel = 2, .X = 5, .Y = 5, .AtMs = 250}};
    // Taken at 800 ms, between the click that starts the recording at 250 and the one that stops
    // it at 1250.
    options.Snapshots = {{.AtMs = 800, .Path = File("recording.png")}};
    options.StagePath = File("end.png");
    const TRun run = Play(std::move(movie), std::move(options));
    EXPECT_EQ(run.Status, 0) << run.Out << run.Errors;
    const TLines lines = PutLines(run.Out);
    // Asserted before the loop below reads the first three lines by index.
    ASSERT_GE(lines.size(), 3u) << run.Out;
    const TLines expected = {"No sound", "Recording", "Stopped"};
    for (size_t index = 0; index < 3; ++index) {
        // Each line starts with the time, so just its end is compared.
        EXPECT_TRUE(lines[index].ends_with(expected[index])) << lines[index];
    }
    // The record cell is lit while recording, the stop cell once stopped.
    const THostRgbImage recording = ReadPng(File("recording.png"));
    const THostRgbImage end = ReadPng(File("end.png"));
    // The strip's corner is at 50, 30. Offsets 16 and 48 are the middles of its first and second
    // cell, and 16 down is the middle of its height of 32.
    ASSERT_EQ(recording.Width, 200);
    EXPECT_NE(recording.Pixel(50 + 16, 30 + 16), end.Pixel(50 + 16, 30 + 16));
    EXPECT_NE(recording.Pixel(50 + 48, 30 + 16), end.Pixel(50 + 48, 30 + 16));
    // This point lies outside the strip and must show the bare stage in its default white.
    EXPECT_EQ(recording.Pixel(10, 10), 0xFFFFFFu);
}

// A click lands within the sprite's rectangle: its last column and row are inside, its width
// and height outside. Where sprites overlap the click reaches the topmost (the higher channel).
TEST_F(PlayerTest, ClicksReachTheTopmostSpriteWithinTheRectangle) {
    // Builds a new movie for each run. The strips are 96 wide and stand side by side: the low one
    // covers columns 10 to 105, and the high one starts at 106.
    const auto movie = [] {
        TMovieFile movie = TMovieFile::FromScript(R"(
global shown
on exitFrame
  status = member("low").GetStatus() && member("high").GetStatus()
  if status <> shown then put status
  shown = status
end
)");
        movie.Tempo = 10;
        for (const char* name : {"low", "high"}) {
            movie.Members.push_back({.Name = name,
                                     .Type = "QuillonTaper",
                                     .Script = {},
                                     .Props = {},
                                     .Media = {},
                                     .Text = {}});
        }
        movie.Sprites.push_back(
            {.Channel = 1, .Member = 2, .Rect = {}, .Loc = host::THostPoint{.V = 10, .H = 10}});
        movie.Sprites.push_back(
            {.Channel = 2, .Member = 3, .Rect = {}, .Loc = host::THostPoint{.V = 10, .H = 106}});
        return movie;
    };
    TPlayerOptions options;
    // The script never halts, so this limit ends the run.
    options.TimeLimitMs = 1500;
    // The record cell of the high sprite, then its play cell at its last pixel.
    options.Clicks = {{.Channel = 2, .X = 0, .Y = 31, .AtMs = 150},
                      {.Channel = 2, .X = 95, .Y = 31, .AtMs = 650}};
    const TRun inside = Play(movie(), options);
    // The low recorder stays at "No sound" throughout, which shows that no click went astray. The
    // click on the play cell leads from Recording to Playing with no Stopped seen between them,
    // and playback then ends by itself.
    EXPECT_EQ(PutLines(inside.Out), (TLines{"No sound No sound", "No sound Recording",
                                            "No sound Playing", "No sound Stopped"}))
        << inside.Out << inside.Errors;

    // Moved over the low one, the high sprite takes a click made through the low one's channel.
    TMovieFile over = movie();
    // Both sprites now have their corner at 10, 10. The click names channel 1, but the sprite in
    // channel 2 lies on top and starts recording.
    over.Sprites[1].Loc = host::THostPoint{.V = 10, .H = 10};
    options.Clicks = {{.Channel = 1, .X = 5, .Y = 5, .AtMs = 150}};
    const TRun topmost = Play(std::move(over), options);
    EXPECT_EQ(PutLines(topmost.Out), (TLines{"No sound No sound", "No sound Recording"}))
        << topmost.Out << topmost.Errors;

    // One column past the last, 95, and one row past the last, 31. The first point is stage column
    // 10 + 96 = 106, where the high sprite begins, yet the click is refused because it is measured
    // against the sprite it names.
    for (const auto& [x, y] : {std::pair{96, 5}, {5, 32}}) {
        options.Clicks = {{.Channel = 1, .X = x, .Y = y, .AtMs = 150}};
        const TRun outside = Play(movie(), options);
        EXPECT_EQ(outside.Status, 1);
        EXPECT_NE(outside.Errors.find(std::to_string(x) + "," + std::to_string(y) +
                                      " is outside the rectangle of sprite(1)"),
                  std::string::npos)
            << outside.Errors;
    }
}

// Frame by frame the stage is drawn only where sprites are or were; after moves (many between
// two frames), a member change, a sprite made smaller than the strip it paints, a sprite taken
// off and a click on the strip, it shows what a stage drawn afresh in the same state shows.
TEST_F(PlayerTest, TheStageDrawnFrameByFrameMatchesOneDrawnAfresh) {
    // Builds both kinds of script from one frame: `start` goes into startMovie and `steps` into
    // exitFrame, where `step` counts the frames from 1. Both kinds create the same two recorders
    // and claim the same three channels, so the pictures can differ only by how the stage came to
    // its state.
    const auto script = [](const std::string& start, const std::string& steps) {
        return "global step\non startMovie\n"
               "  one = new(#QuillonTaper)\n  one.name = \"one\"\n"
               "  two = new(#QuillonTaper)\n  two.name = \"two\"\n"
               "  puppetSprite 1, TRUE\n  puppetSprite 2, TRUE\n  puppetSprite 3, TRUE\n" +
               start + "  step = 0\nend\non exitFrame\n  step = step + 1\n" + steps + "end\n";
    };
    TPlayerOptions changing;
    // Step 1 runs at 0 ms and each later one 100 ms after the last. The picture at 250 ms
    // therefore follows the move of step 3, and the one at 550 follows the member change of step 5
    // but comes before the resizing of step 7 at 600.
    changing.Snapshots = {{.AtMs = 250, .Path = File("moved.png")},
                          {.AtMs = 550, .Path = File("member.png")}};
    // On the record button of sprite 1, below where sprite 2 then lies.
    changing.Clicks = {{.Channel = 1, .X = 20, .Y = 28, .AtMs = 650}};
    changing.StagePath = File("end.png");
    const TRun run =
        PlayScript(script("  sprite(1).member = one\n  sprite(1).loc = point(10, 10)\n"
                          "  sprite(2).member = two\n  sprite(2).loc = point(60, 40)\n"
                          "  sprite(3).member = two\n  sprite(3).loc = point(150, 5)\n",
                          "  if step = 3 then sprite(1).loc = point(90, 50)\n"
                          "  if step = 5 then sprite(2).member = member(\"one\")\n"
                          "  if step = 7 then sprite(2).rect = rect(60, 40, 100, 60)\n"
                          "  if step = 9 then sprite(2).loc = point(20, 60)\n"
                          "  if step = 10 then puppetSprite 3, FALSE\n"
                          "  if step = 12 then\n"
                          "    repeat with x = 1 to 40\n      sprite(1).loc = point(x * 4, 100)\n"
                          "    end repeat\n    sprite(1).loc = point(100, 60)\n  end if\n"
                          "  if step = 14 then halt\n"),
                   changing);
    ASSERT_EQ(run.Status, 0) << run.Out << run.Errors;

    // Start puts the sprites straight into the state that the changing movie had reached when it
    // drew Picture. For end.png the sizes carry over: sprite 2 was made 40 x 20 and then moved to
    // 20, 60, hence rect(20, 60, 60, 80). StartRecord stands in for the click.
    const struct {
        std::string Start;
        const char* Picture;
    } afresh[] = {
        {"  sprite(1).member = one\n  sprite(1).loc = point(90, 50)\n"
         "  sprite(2).member = two\n  sprite(2).loc = point(60, 40)\n"
         "  sprite(3).member = two\n  sprite(3).loc = point(150, 5)\n",
         "moved.png"},
        {"  sprite(1).member = one\n  sprite(1).loc = point(90, 50)\n"
         "  sprite(2).member = one\n  sprite(2).loc = point(60, 40)\n"
         "  sprite(3).member = two\n  sprite(3).loc = point(150, 5)\n",
         "member.png"},
        {"  sprite(1).member = one\n  sprite(1).loc = point(100, 60)\n"
         "  sprite(2).member = one\n  sprite(2).rect = rect(20, 60, 60, 80)\n"
         "  one.StartRecord()\n",
         "end.png"},
    };
    for (const auto& state : afresh) {
        TPlayerOptions options;
        // The same file is written again for each state, so it must be read before the next pass.
        options.StagePath = File("afresh.png");
        const TRun fresh = PlayScript(script(state.Start, "  if step = 3 then halt\n"), options);
        ASSERT_EQ(fresh.Status, 0) << fresh.Out << fresh.Errors;
        const THostRgbImage expected = ReadPng(File("afresh.png"));
        const THostRgbImage drawn = ReadPng(File(state.Picture));
        // Equal sizes are asserted first, since the loop takes its bounds from one picture and
        // reads both.
        ASSERT_EQ(drawn.Width, expected.Width);
        ASSERT_EQ(drawn.Height, expected.Height);
        // Differing pixels are counted rather than reported one by one, so a failure gives a
        // single line that shows how much of the stage is wrong.
        size_t differing = 0;
        for (int32_t y = 0; y < drawn.Height; ++y) {
            for (int32_t x = 0; x < drawn.Width; ++x) {
                differing += drawn.Pixel(x, y) != expected.Pixel(x, y);
            }
        }
        EXPECT_EQ(differing, 0u) << state.Picture;
    }
}

TEST_F(PlayerTest, SavedMovieKeepsTheSettingsForASecondRun) {
    const std::string saved = File("saved.json");
    TPlayerOptions options;
    options.SaveMoviePath = saved;
    // The run halts in startMovie, and the movie is then saved with what the script has changed:
    // the new member, its settings and the sprite. The settings are chosen to differ from the
    // 44100 Hz, 16-bit mono that the first recording test shows as the default.
    const TRun first = PlayScript(R"(
on startMovie
  rec = new(#QuillonTaper)
  rec.name = "rec"
  rec.AudioChannel = "stereo"
  rec.AudioFrequency = "22050"
  rec.AudioResolution = "8 bits"
  puppetSprite 4, TRUE
  sprite(4).member = rec
  sprite(4).loc = point(7, 9)
  halt
end
)",
                                  options);
    ASSERT_EQ(first.Status, 0) << first.Out << first.Errors;
    TMovieFile movie = TMovieFile::Load(saved);
    // The script is member 1 and the recorder that it created is member 2.
    ASSERT_EQ(movie.Members.size(), 2u);
    EXPECT_EQ(movie.Members[1].Name, "rec");
    // The last three numbers are the settings made above: 2 channels, 8 bits and 22050, which is
    // 0x5622 and so begins with the bytes 22 56.
    EXPECT_EQ(movie.Members[1].Props,
              (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 0x22, 0x56, 0, 0}));
    ASSERT_EQ(movie.Sprites.size(), 1u);
    // The point is saved as a full rectangle: from 7, 9 the 96 x 32 strip reaches 103 on the right
    // and 41 at the bottom.
    EXPECT_EQ(movie.Sprites[0].Rect,
              (host::THostRect{.Top = 9, .Left = 7, .Bottom = 41, .Right = 103}));

    // Replaces the script that made the settings. The new one creates nothing, so whatever it
    // prints can come only from the saved props and sprite.
    movie.Members[0].Script = R"(
on startMovie
  rec = member("rec")
  put rec.AudioChannel && rec.AudioFrequency && rec.AudioResolution && sprite(4).loc
  halt
end
)";
    const TRun second = Play(std::move(movie));
    EXPECT_EQ(second.Status, 0) << second.Out << second.Errors;
    EXPECT_EQ(PutLines(second.Out), (TLines{"stereo 22050 8 bits point(7, 9)"})) << second.Out;
}

TEST_F(PlayerTest, PutLinesAndModuleMessagesKeepTheirOrderAndErrorsNameTheirLine) {
    TPlayerOptions author;
    author.Mode = THostMode::Author;
    const TRun run = PlayScript(R"(
on startMovie
  put "before"
  rec = new(#QuillonTaper)
  rec.StartRecord()
  put "after"
  rec.Frobnicate()
end
on stopMovie
  put "stopped"
end
)",
                                author);
    EXPECT_EQ(run.Status, 1);
    // A text that is not found gives npos, the largest value, so the chain of comparisons below
    // fails for any missing text but the last. That is why `stopped` has a check of its own.
    const size_t before = run.Out.find("-- \"before\"");
    const size_t module = run.Out.find("Start recording\nFrequency : 44100\n");
    const size_t after = run.Out.find("-- \"after\"");
    const size_t error = run.Out.find("Script error in test, line 7: ");
    const size_t stopped = run.Out.find("-- \"stopped\"");
    EXPECT_LT(before, module) << run.Out;
    EXPECT_LT(module, after) << run.Out;
    EXPECT_LT(after, error) << run.Out;
    EXPECT_LT(error, stopped) << run.Out;
    EXPECT_NE(stopped, std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("does not handle Frobnicate()"), std::string::npos) << run.Out;
}

TEST_F(PlayerTest, EveryMovieEnds) {
    TPlayerOptions options;
    options.TimeLimitMs = 3000;
    const TRun endless = PlayScript("on exitFrame\n  put the frame\nend\n", options);
    // Reaching the time limit counts as a normal end: the status is 0, and the limit is merely
    // mentioned among the errors. At 10 frames a second 3000 ms make 30 lines.
    EXPECT_EQ(endless.Status, 0) << endless.Errors;
    EXPECT_EQ(PutLines(endless.Out).size(), 30u);
    EXPECT_NE(endless.Errors.find("time limit of 3000 ms"), std::string::npos);

    // After its last frame a movie goes on from its first.
    TMovieFile frames = TMovieFile::FromScript("on exitFrame\n  put the frame\nend\n", "test");
    frames.Tempo = 10;
    frames.Frames = 3;
    // Ten frames in a movie of three: three full rounds and the first frame of a fourth.
    options.TimeLimitMs = 1000;
    const TRun looped = Play(std::move(frames), options);
    EXPECT_EQ(PutLines(looped.Out), (TLines{"1", "2", "3", "1", "2", "3", "1", "2", "3", "1"}))
        << looped.Out << looped.Errors;

    // This loop never lets the frame end, so the run must be broken off inside the handler, and
    // that counts as a failure, unlike the time limit above.
    const TRun loop = PlayScript("on startMovie\n  repeat while TRUE\n  end repeat\nend\n");
    EXPECT_EQ(loop.Status, 1);
    EXPECT_NE(loop.Out.find("Script error in test, line "), std::string::npos) << loop.Out;

    // Each progress event starts another export, whose events start more: once the calls nest
    // too deep the movie has failed, and the exports under way end without starting others.
    const std::string mp3 = File("nested.mp3");
    // Recording stops itself after 300 ms; RecordFinished starts the first export, and from then
    // on EncodeProgress calls itself through each new one.
    const TRun nested = PlayScript(R"(
global rec
on startMovie
  rec = new(#QuillonTaper)
  rec.AudioFrequency = "8000"
  rec.RecordTimeLimit = 300
  puppetSprite 1, TRUE
  sprite(1).member = rec
  rec.StartRecord()
end
on RecordFinished
  rec.SaveRecordToMp3(")" + mp3 + R"(")
end
on EncodeProgress
  rec.SaveRecordToMp3(")" + mp3 + R"(")
end
)");
    EXPECT_EQ(nested.Status, 1);
    // The call depth or, where frames are large (sanitizers), the stack guard stops it.
    EXPECT_NE(nested.Out.find("handler calls nested "), std::string::npos) << nested.Out;
}

TEST_F(PlayerTest, UnmetRequestsAndBrokenMoviesFailTheRun) {
    TPlayerOptions late;
    // The movie halts at once, so its picture for 5000 ms can never be taken. The run must fail
    // for that and leave no file behind.
    late.Snapshots = {{.AtMs = 5000, .Path = File("late.png")}};
    const TRun snapshot = PlayScript("on startMovie\n  halt\nend\n", late);
    EXPECT_EQ(snapshot.Status, 1);
    EXPECT_NE(snapshot.Errors.find("the movie ended before 5000 ms"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(File("late.png")));

    TPlayerOptions click;
    // The movie has no sprites, so the click finds nothing in channel 9.
    click.Clicks = {{.Channel = 9, .X = 1, .Y = 1, .AtMs = 0}};
    const TRun missed = PlayScript("", click);
    EXPECT_EQ(missed.Status, 1);
    EXPECT_NE(missed.Errors.find("sprite(9) is not on the stage"), std::string::npos);

    // Scripts that must fail and a part of the message each has to give. The value for locH is the
    // largest 32-bit integer, so the right edge, 96 further on, could not be represented. A movie
    // made from a script has one frame, which puts frame 2 out of range.
    const struct {
        const char* Script;
        const char* Message;
    } failures[] = {
        {"on startMovie\n  x = new(#NoSuchType)\nend\n", "the module offers no asset type"},
        {"on startMovie\n  x = new(#QuillonTaper, 3)\nend\n", "new() needs the type alone"},
        {"on startMovie\n  sprite(1).member = new(#QuillonTaper)\nend\n", "is not a puppet"},
        {"on startMovie\n  put member(\"nobody\")\nend\n", "the movie has no member \"nobody\""},
        {"on startMovie\n  puppetSprite 1, TRUE\n  sprite(1).member = new(#QuillonTaper)\n"
         "  sprite(1).locH = 2147483647\nend\n",
         "sprite(1) would reach beyond the stage's coordinates"},
        {"on startMovie\n  go to frame 2\nend\n", "go to frame needs a frame number from 1 to 1"},
        {"on startMovie\n", "does not compile"},
    };
    for (const auto& failure : failures) {
        const TRun run = PlayScript(failure.Script);
        EXPECT_EQ(run.Status, 1) << failure.Script;
        // Both streams are searched together, so the table need not tell which of them carries a
        // message.
        EXPECT_NE((run.Out + run.Errors).find(failure.Message), std::string::npos)
            << run.Out << run.Errors;
    }

    TMovieFile damaged;
    // Two bytes of props, where the settings saved in the test above take sixteen. With no script
    // in this movie the recorder is member 1, as the message says.
    damaged.Members.push_back({.Name = "rec",
                               .Type = "QuillonTaper",
                               .Script = {},
                               .Props = {1, 0},
                               .Media = {},
                               .Text = {}});
    TPlayerOptions save;
    save.SaveMoviePath = File("damaged.json");
    const TRun props = Play(damaged, save);
    EXPECT_EQ(props.Status, 1);
    // What could not be built is not written back without the member's settings.
    EXPECT_FALSE(std::filesystem::exists(File("damaged.json")));
    EXPECT_NE(props.Errors.find("member 1 \"rec\": the module did not take its saved props"),
              std::string::npos)
        << props.Errors;
}

} // namespace

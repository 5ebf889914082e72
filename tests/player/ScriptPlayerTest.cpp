// The language's movie side, played by the player: classic references and forms, the movie's
// properties, sprites' edges and visibility, messages to sprites, and the call form that goes
// to a member.

#include "host/HostGraphics.h"
#include "platform/Clock.h"
#include "player/Player.h"
#include "tests/support/Shell.h"
#include "tests/support/WavBuilder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Status stays -1 until the player's Run has given a result.
struct TRun {
    int Status = -1;
    std::vector<std::string> Lines;
};

// Runs the script as a movie of its own and returns the exit status with the printed lines. The
// clock and module settings are written over the caller's options, so a test cannot change them
// here; what goes to the error stream is collected and dropped.
TRun PlayScript(const std::string& script, TPlayerOptions options = {}) {
    TMovieFile movie = TMovieFile::FromScript(script, "test");
    movie.Tempo = 10;
    options.VirtualClock = true;
    options.ModulePath = QUILLON_BINARY_DIR "/bin/QuillonTaper.so";
    std::ostringstream out;
    std::ostringstream errors;
    TRun run;
    run.Status = TPlayer(std::move(movie), std::move(options), out, errors).Run();
    // The clock switch belongs to the process, not to the player, so it is turned back here before
    // the next test runs.
    platform::UseVirtualClock(false);
    run.Lines = testsupport::Lines(out.str());
    return run;
}

TEST(ScriptPlayer, ClassicFormsReferencesAndTheMoviesProperties) {
    TPlayerOptions options;
    options.MoviePath = "/movies/batch/convert.json";
    options.CommandLine = {"in", "out dir"};
    // The script itself takes member 1, so the new recorder becomes member 2. Setting the bottom
    // to 30 with the top at 20 leaves a height of 10, while the width stays 96.
    const TRun run = PlayScript(R"(on startMovie
  rec = new(#QuillonTaper)
  rec.name = "rec"
  puppetSprite 1, TRUE
  sprite(1).member = rec
  set the loc of sprite 1 to point(10, 20)
  put the locH of sprite 1 && the top of sprite 1 && sprite(1).right - sprite(1).left
  put the name of member "rec" && the number of member 1
  put member "rec" && sprite 1 && member("rec")
  put GetStatus(member "rec") = member("rec").GetStatus()
  sprite(1).bottom = 30
  put sprite(1).height && sprite(1).visible
  sprite(1).visible = FALSE
  put sprite(1).visible && sprite(1).rect
  put the moviePath && the commandLine
  put the mouseH && the mouseV && the clickLoc
  put the maxInteger && (the platform contains ",")
  sendSprite 1, #hello, "there"
  sendSprite 5, #hello, "nobody"
  sendAllSprites #hello, "all"
  halt
end
on hello me, text
  put "hello" && text && me
end
)",
                                options);
    EXPECT_EQ(run.Status, 0);
    // A string is printed in quotes and a number without them. Sprite 5 was never given a member,
    // so its message prints nothing and eleven lines remain; the handler gets the receiving sprite
    // as me.
    EXPECT_EQ(run.Lines, (std::vector<std::string>{
                             "-- \"10 20 96\"", "-- \"rec 1\"",
                             "-- \"(member 2 of castLib 1) (sprite 1) (member 2 of "
                             "castLib 1)\"",
                             "-- 1", "-- \"10 1\"", "-- \"0 rect(10, 20, 106, 30)\"",
                             "-- \"/movies/batch/ in out dir\"", "-- \"0 0 point(0, 0)\"",
                             "-- \"2147483647 1\"", "-- \"hello there (sprite 1)\"",
                             "-- \"hello all (sprite 1)\""}));
}

TEST(ScriptPlayer, RandomFollowsTheSeed) {
    const std::string script = "on startMovie\n put [random(1000), random(1000)]\n halt\nend";
    TPlayerOptions seeded;
    seeded.RandomSeed = 42;
    const TRun first = PlayScript(script);
    // Without a seed two runs still give the same numbers, so the default start is fixed and not
    // taken from the time.
    EXPECT_EQ(first.Lines, PlayScript(script).Lines);
    EXPECT_EQ(PlayScript(script, seeded).Lines, PlayScript(script, seeded).Lines);
    EXPECT_NE(PlayScript(script, seeded).Lines, first.Lines);
}

// A bare file name gives "./" rather than an empty folder, and a file in the root gives "/" rather
// than "//", so a script can append a name directly.
TEST(ScriptPlayer, TheMoviePathIsTheMoviesFolderWithOneClosingSeparator) {
    const struct {
        const char* Movie;
        const char* Folder;
    } cases[] = {{"/movies/batch/convert.json", "/movies/batch/"},
                 {"convert.json", "./"},
                 {"/convert.json", "/"},
                 {"batch/convert.ls", "batch/"}};
    for (const auto& test : cases) {
        TPlayerOptions options;
        options.MoviePath = test.Movie;
        EXPECT_EQ(PlayScript("on startMovie\n put the moviePath\n halt\nend", options).Lines,
                  (std::vector<std::string>{"-- \"" + std::string(test.Folder) + "\""}))
            << test.Movie;
    }
}

TEST(ScriptPlayer, AFolderIsListedInNameOrder) {
    testsupport::TTempDir folder;
    for (const char* name : {"b.wav", "a.wav", "c.txt"}) {
        std::ofstream(folder.File(name)) << "x";
    }
    // The index starts at 1 and goes one past the three files; the fourth answer is an empty
    // string, which is how a script finds the end of the list.
    const TRun run = PlayScript("on startMovie\n repeat with i = 1 to 4\n"
                                "  put getNthFileNameInFolder(\"" +
                                folder.Path().string() + "\", i)\n end repeat\n halt\nend");
    EXPECT_EQ(run.Lines, (std::vector<std::string>{"-- \"a.wav\"", "-- \"b.wav\"", "-- \"c.txt\"",
                                                   "-- \"\""}));
}

// Dark pixels in the rectangle of the image.
int DarkPixels(const THostRgbImage& image, int left, int top, int right, int bottom) {
    int dark = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            // Tests the low byte alone, which is enough for dark text on a light ground. Right and
            // bottom are excluded, so rectangles that touch never count a pixel twice.
            dark += (image.Pixel(x, y) & 0xFF) < 0x80 ? 1 : 0;
        }
    }
    return dark;
}

TEST(ScriptPlayer, AFieldShowsItsTextOnTheStageAndIsSavedWithTheMovie) {
    testsupport::TTempDir folder;
    TPlayerOptions options;
    options.StagePath = folder.File("stage.png");
    options.SaveMoviePath = folder.File("saved.json");
    const TRun run = PlayScript(R"(on startMovie
  f = new(#field)
  f.name = "takes"
  member("takes").text = "take 1"
  put RETURN & "take 2" after f.text
  put member("takes").text && f.type
  puppetSprite 2, TRUE
  sprite(2).member = f
  sprite(2).loc = point(10, 10)
  put sprite(2).rect
  halt
end
)",
                                options);
    EXPECT_EQ(run.Status, 0);
    // The return in the text breaks the printed string, so the opening quote is on one line and
    // the closing quote on the next.
    EXPECT_EQ(run.Lines, (std::vector<std::string>{"-- \"take 1", "take 2 field\"",
                                                   "-- rect(10, 10, 210, 30)"}));
    const THostRgbImage stage = ReadPng(folder.File("stage.png"));
    // Both lines are drawn: the second below the first, within the rectangle.
    EXPECT_GT(DarkPixels(stage, 10, 10, 210, 20), 20);
    EXPECT_GT(DarkPixels(stage, 10, 20, 210, 30), 10);
    EXPECT_EQ(DarkPixels(stage, 0, 40, stage.Width, stage.Height), 0);

    const TMovieFile saved = TMovieFile::Load(folder.File("saved.json"));
    ASSERT_EQ(saved.Members.size(), 2u);
    EXPECT_EQ(saved.Members[1].Type, "field");
    EXPECT_EQ(saved.Members[1].Text, "take 1\rtake 2");
    // Sprite 2 is the only one used and is stored first, so the position in the list is not the
    // sprite's number.
    ASSERT_EQ(saved.Sprites.size(), 1u);
    EXPECT_EQ(saved.Sprites[0].Member, 2);
    // Read back, the field shows the same text again.
    std::ostringstream out;
    std::ostringstream errors;
    // The replaced script creates no field, so the text it prints can have come only from the
    // saved file; finding "takes" also shows that the name was kept.
    TMovieFile again = saved;
    again.Members[0].Script = "on startMovie\n put member(\"takes\").text\n halt\nend\n";
    TPlayerOptions replay;
    replay.VirtualClock = true;
    replay.ModulePath = QUILLON_BINARY_DIR "/bin/QuillonTaper.so";
    EXPECT_EQ(TPlayer(std::move(again), std::move(replay), out, errors).Run(), 0) << errors.str();
    platform::UseVirtualClock(false);
    EXPECT_EQ(testsupport::Lines(out.str()), (std::vector<std::string>{"-- \"take 1", "take 2\""}));
}

// A chunk of a field is written into the field, as a chunk of a variable is.
TEST(ScriptPlayer, PutIntoAndDeleteAChunkOfAFieldWriteTheField) {
    // "idle 0 takes" becomes "recording 0 takes", the write to the missing second line adds it,
    // and deleting word 2 also takes one of the spaces around it, which leaves "recording takes".
    const TRun run = PlayScript(R"(on startMovie
  f = new(#field)
  f.name = "status"
  put "idle 0 takes" into field "status"
  put "recording" into word 1 of field "status"
  put "1 take" into line 2 of member("status").text
  delete word 2 of line 1 of field "status"
  put field "status"
  halt
end
)",
                                {});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Lines, (std::vector<std::string>{"-- \"recording takes", "1 take\""}));
}

} // namespace

/*
 * Checks how a movie is turned into JSON text and back, how damaged text is refused, and how movie
 * files are loaded from and saved to disk. Sample() builds the movie that the round-trip and
 * saving tests compare against, and Nest() builds the nested texts for the tests of bad input.
 * Failures arrive as EMovieFileError, whose message starts with "movie file: " and, where a field
 * is at fault, gives its path, so the tables pair each text with the message or path expected.
 */
#include "player/MovieFile.h"

#include "tests/support/WavBuilder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A movie that uses the different parts of the format at once: a member with saved props, a script
// whose quotes, backslashes and line breaks need escaping, and an unnamed member with media alone.
// One sprite is placed by rectangle and the other by point, since a sprite may not have both.
// Sprites refer to members by number counted from 1, so member 3 is the unnamed one.
TMovieFile Sample() {
    TMovieFile movie;
    movie.StageWidth = 320;
    movie.StageHeight = 200;
    movie.StageColor = 0x204080;
    movie.Tempo = 30;
    movie.Frames = 3;
    // The props are four little-endian 32-bit numbers: 1, 2, 16 and 44100, the last from the bytes
    // 44 AC 00 00.
    movie.Members.push_back({.Name = "rec",
                             .Type = "QuillonTaper",
                             .Script = {},
                             .Props = {1, 0, 0, 0, 2, 0, 0, 0, 16, 0, 0, 0, 0x44, 0xAC, 0, 0},
                             .Media = {},
                             .Text = {}});
    movie.Members.push_back({.Name = "main",
                             .Type = "script",
                             .Script = "on startMovie\n  put \"a \\\"b\\\"\"\nend\n",
                             .Props = {},
                             .Media = {},
                             .Text = {}});
    movie.Members.push_back({.Name = "",
                             .Type = "QuillonTaper",
                             .Script = {},
                             .Props = {},
                             .Media = {0xFF},
                             .Text = {}});
    // The rectangle's values run top, left, bottom, right, which makes this one 96 wide and 32
    // high.
    movie.Sprites.push_back(
        {.Channel = 2, .Member = 1, .Rect = host::THostRect{10, 5, 42, 101}, .Loc = {}});
    movie.Sprites.push_back(
        {.Channel = 7, .Member = 3, .Rect = {}, .Loc = host::THostPoint{.V = -4, .H = 9}});
    return movie;
}

TEST(MovieFileTest, TextReadsBackToTheSameMovie) {
    const TMovieFile movie = Sample();
    const std::string text = movie.Text();
    // Bytes are written as upper-case hexadecimal digits with a space after each four. Reading
    // accepts such spaces between bytes but not inside one, as "1 2" in the table of damaged files
    // shows.
    EXPECT_NE(text.find("\"props\":\"01000000 02000000 10000000 44AC0000\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"color\":\"#204080\""), std::string::npos);
    EXPECT_EQ(TMovieFile::Parse(text), movie);
    // A movie with nothing set must survive the round trip too.
    EXPECT_EQ(TMovieFile::Parse(TMovieFile().Text()), TMovieFile());
}

TEST(MovieFileTest, OmittedFieldsTakeTheirDefaultsAndSpritesNameMembers) {
    const TMovieFile movie = TMovieFile::Parse(R"({
        "members": [{"type": "script", "script": "on a\nend"},
                    {"name": "rec", "type": "QuillonTaper", "props": "0a0B"}],
        "sprites": [{"channel": 1, "member": "rec"}]})");
    EXPECT_EQ(movie.StageWidth, 640);
    EXPECT_EQ(movie.StageHeight, 480);
    EXPECT_EQ(movie.StageColor, 0xFFFFFFu);
    EXPECT_EQ(movie.Tempo, 15);
    EXPECT_EQ(movie.Frames, 1);
    EXPECT_EQ(movie.Members[0].Script, "on a\nend");
    // Digits are read in either letter case.
    EXPECT_EQ(movie.Members[1].Props, (std::vector<uint8_t>{0x0A, 0x0B}));
    // A member given by name is resolved to its number while parsing: "rec" is second in the list,
    // so the sprite holds 2.
    EXPECT_EQ(movie.Sprites[0].Member, 2);
    // With neither "rect" nor "loc" in the text both stay empty, which keeps "not given" apart
    // from a position of 0, 0.
    EXPECT_FALSE(movie.Sprites[0].Rect || movie.Sprites[0].Loc);
}

// `depth` levels of `open`, then `inner` and as many `close`.
std::string Nest(std::string_view open, std::string_view inner, std::string_view close,
                 size_t depth) {
    // Nest("[", "1", "]", 3) gives "[[[1]]]". An empty `close` leaves the levels open, which the
    // deep-nesting test uses for an unclosed file. The length is reserved first because that test
    // asks for up to a million levels.
    std::string text;
    text.reserve(depth * (open.size() + close.size()) + inner.size());
    for (size_t level = 0; level < depth; ++level) {
        text += open;
    }
    text += inner;
    for (size_t level = 0; level < depth; ++level) {
        text += close;
    }
    return text;
}

TEST(MovieFileTest, DamagedFilesFailNamingTheField) {
    // Each text has one fault, and Message is a part of the expected error, not the whole of it,
    // so several entries stop before the end of the sentence. List positions in the paths count
    // from 0, while the member numbers that sprites use count from 1.
    const struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"", "not JSON"},
        {"{\"tempo\": 1", "not JSON"},
        {"{\"tempo\": 1E999}", "not JSON"},
        {"[1]", "the top level: must be an object"},
        {R"({"tempoo": 5})", "the top level: unknown field \"tempoo\""},
        {R"({"quillonMovie": 2})", "quillonMovie: must be an integer from 1 to 1"},
        {R"({"tempo": 0})", "tempo: must be an integer from 1 to 1000, not 0"},
        {R"({"tempo": 2.5})", "tempo: must be an integer"},
        {R"({"frames": 18446744073709551615})", "frames: must be an integer"},
        {R"({"stage": {"width": -1}})", "stage.width: must be an integer from 1 to 4096"},
        {R"({"stage": {"height": "1"}})", "stage.height: must be an integer"},
        {R"({"stage": {"color": "white"}})", "stage.color: must be a colour \"#RRGGBB\""},
        {R"({"stage": {"color": "#12345G"}})", "stage.color: must be a colour"},
        {R"({"stage": 3})", "stage: must be an object"},
        {R"({"members": {}})", "members: must be a list"},
        {R"({"members": [{"name": "x"}]})", "members[0]: has no \"type\""},
        {R"({"members": [{"type": ""}]})", "members[0].type: must not be empty"},
        {R"({"members": [{"type": "script"}]})", "members[0]: is a script member without"},
        {R"({"members": [{"type": "script", "script": 5}]})",
         "members[0].script: must be a string or a list of lines"},
        {R"({"members": [{"type": "script", "script": ["a", 1]}]})",
         "members[0].script[1]: must be a string"},
        {R"({"members": [{"type": "script", "script": "", "props": ""}]})",
         "members[0].props: a script member has no saved data"},
        {R"({"members": [{"type": "X", "script": ""}]})", "members[0].script: only members"},
        {R"({"members": [{"type": "X", "props": "123"}]})",
         "members[0].props: has an odd number of hexadecimal digits"},
        {R"({"members": [{"type": "X", "props": "0x12"}]})",
         "members[0].props: must hold hexadecimal digits, not 'x'"},
        {R"({"members": [{"type": "X", "media": "1 2"}]})", "members[0].media: a byte is split"},
        {R"({"members": [{"type": "X", "name": "a\u0000b"}]})",
         "members[0].name: must not hold a NUL"},
        {R"({"sprites": [{"channel": 1, "member": 1}]})", "sprites[0].member: the movie has no"},
        {R"({"members": [{"type": "X"}], "sprites": [{"member": 1}]})",
         "sprites[0]: has no \"channel\""},
        {R"({"members": [{"type": "X"}], "sprites": [{"channel": 1, "member": 2}]})",
         "sprites[0].member: must be an integer from 1 to 1"},
        {R"({"members": [{"type": "X"}], "sprites": [{"channel": 1, "member": "y"}]})",
         "sprites[0].member: no member is named \"y\""},
        {R"({"members": [{"type": "script", "script": ""}], "sprites": [{"channel": 1, "member": 1}]})",
         "sprites[0].member: a script member cannot be placed"},
        {R"({"members": [{"type": "X"}], "sprites": [{"channel": 1001, "member": 1}]})",
         "sprites[0].channel: must be an integer from 1 to 1000"},
        {R"({"members": [{"type": "X"}], "sprites": [{"channel": 1, "member": 1},
                                                    {"channel": 1, "member": 1}]})",
         "sprites[1].channel: channel 1 holds another sprite already"},
        {R"({"members": [{"type": "X"}], "sprites": [{"channel": 1, "member": 1, "rect": [1, 2, 3]}]})",
         "sprites[0].rect: must be [left, top, right, bottom]"},
        {R"({"members": [{"type": "X"}], "sprites": [{"channel": 1, "member": 1, "rect": [5, 0, 4, 0]}]})",
         "sprites[0].rect: right and bottom must not be less"},
        {R"({"members": [{"type": "X"}], "sprites": [{"channel": 1, "member": 1, "loc": [0, 99999]}]})",
         "sprites[0].loc[1]: must be an integer from -32767 to 32767"},
        {R"({"members": [{"type": "X"}], "sprites": [{"channel": 1, "member": 1, "loc": [0, 0], "rect": [0, 0, 1, 1]}]})",
         "sprites[0]: has both \"rect\" and \"loc\""},
    };
    // Nesting a movie file could hold is read as usual, up to 32 levels.
    const std::string shallow[][2] = {
        {Nest("[", "", "]", 32), "the top level: must be an object, not [[[[[["},
        {"{\"members\": " + Nest("[", "1", "]", 5) + "}",
         "members[0]: must be an object, not [[[[1]]]]"},
        {"{\"stage\": " + Nest("{\"a\":", "1", "}", 31) + "}", "stage: unknown field \"a\""},
    };
    // The first and last texts reach the limit exactly: 32 lists, and one object around "stage"
    // with 31 more inside. They must fail for what is wrong with their fields and not for their
    // depth. In the second, members[0] is what is left after the outermost of five lists.
    for (const auto& [text, message] : shallow) {
        try {
            TMovieFile::Parse(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const EMovieFileError& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
    // Member numbers must fit the host's 16-bit references.
    std::string crowded = "{\"members\": [{\"type\": \"X\"}";
    // One member is in the text already, so adding MaxMembers more gives one too many, 32001.
    for (int32_t member = 0; member < TMovieFile::MaxMembers; ++member) {
        crowded += ",{\"type\": \"X\"}";
    }
    try {
        TMovieFile::Parse(crowded + "]}");
        ADD_FAILURE() << "accepted 32001 members";
    } catch (const EMovieFileError& error) {
        EXPECT_STREQ(error.what(), "movie file: members: holds more than 32000 members");
    }
    for (const auto& c : cases) {
        try {
            TMovieFile::Parse(c.Text);
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const EMovieFileError& error) {
            // The input is printed next to the message because the table has many entries and a
            // failure would not show which one it came from.
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos)
                << c.Text << "\n  gave: " << error.what();
            EXPECT_TRUE(std::string(error.what()).starts_with("movie file: ")) << error.what();
        }
    }
}

// Deeper nesting is refused as it is read: no level-by-level walk of the value meets it, and an
// unclosed file costs no memory for the levels it opens.
TEST(MovieFileTest, DeepNestingIsRefusedNamingTheFieldThatHoldsIt) {
    // The text under test is Before, then `depth` levels of Open around Inner, then After.
    const struct {
        std::string Before;
        std::string Open;
        std::string Inner;
        // Empty in the last case, where the levels are never closed.
        std::string Close;
        std::string After;
        // The path the message must give. It does not grow with the depth: for objects nested from
        // the top it stays "a.a.a" whether there are 33 levels or a million.
        const char* Field;
    } cases[] = {
        {"", "[", "", "]", "", "the top level"},
        {"", "{\"a\":", "1", "}", "", "a.a.a"},
        {"{\"members\": ", "[", "", "]", "}", "members[0]"},
        {"{\"members\": [", "{\"a\":", "1", "}", "]}", "members[0].a"},
        {R"({"members": [{"type": "script", "script": )", "[", "\"on a\"", "]", "}]}",
         "members[0].script"},
        {R"({"members": [{"type": "script", "script": )", "{\"a\":", "1", "}", "}]}",
         "members[0].script"},
        {R"({"members": [{"type": "X"}], "sprites": [{"channel": 1, "member": 1, "rect": )", "[",
         "", "]", "}]}", "sprites[0].rect"},
        {R"({"members": [{"type": "X"}], "sprites": )", "[", "", "]", "}", "sprites[0]"},
        {"", "[", "", "", "", "the top level"},
    };
    // 33 is one level over the limit even without the lists and objects in Before. The large
    // depths would exhaust a usual stack if reading, reporting or freeing the value took one call
    // per level.
    for (const size_t depth : {33, 70000, 1000000}) {
        for (const auto& c : cases) {
            const std::string text = c.Before + Nest(c.Open, c.Inner, c.Close, depth) + c.After;
            try {
                TMovieFile::Parse(text);
                ADD_FAILURE() << "accepted " << depth << " levels of " << c.Open;
            } catch (const EMovieFileError& error) {
                // The whole message is compared, so an error about the missing end of the unclosed
                // text would not pass: the depth has to be noticed first.
                EXPECT_EQ(std::string(error.what()),
                          "movie file: " + std::string(c.Field) +
                              ": lists and objects nest more than 32 levels deep")
                    << c.Before << c.Open;
            }
        }
    }
}

// Load takes both kinds of file: a script becomes a movie with one script member named after the
// file without its extension, and JSON is parsed as a movie. Save must leave either the old file
// or the complete new one, with nothing else in the folder; the test counts the folder's entries
// to see that.
TEST(MovieFileTest, LoadTellsMovieFilesFromScriptsAndSaveReplacesWholeFiles) {
    testsupport::TTempDir dir;
    const std::string script = dir.File("hello.ls");
    const std::string text = "on startMovie\n  put \"hi\"\nend\n";
    testsupport::WriteFile(script, std::vector<uint8_t>(text.begin(), text.end()));
    const TMovieFile fromScript = TMovieFile::Load(script);
    EXPECT_EQ(fromScript, TMovieFile::FromScript(text, "hello"));
    ASSERT_EQ(fromScript.Members.size(), 1u);
    EXPECT_TRUE(fromScript.Members[0].IsScript());
    EXPECT_EQ(fromScript.Frames, 1);

    const std::string movie = dir.File("m.json");
    Sample().Save(movie);
    // The second save meets an existing file and must replace it.
    Sample().Save(movie);
    EXPECT_EQ(TMovieFile::Load(movie), Sample());
    // The two entries are hello.ls and m.json, so no temporary file of Save is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);

    // An empty file is neither a movie nor a script: played, it would wait out its time.
    for (const std::string_view blank : {"", " \r\n\t\n"}) {
        const std::string path = dir.File("blank.json");
        testsupport::WriteFile(path, std::vector<uint8_t>(blank.begin(), blank.end()));
        try {
            TMovieFile::Load(path);
            ADD_FAILURE() << "loaded a blank file of " << blank.size() << " bytes";
        } catch (const EMovieFileError& error) {
            EXPECT_STREQ(error.what(), "movie file: empty, neither a movie nor a script");
        }
        // Removed so that the later count of two entries still holds.
        std::filesystem::remove(path);
    }
    // A missing file, a folder in place of a file and a missing target folder must raise the movie
    // file's own error type, the one that callers catch.
    EXPECT_THROW(TMovieFile::Load(dir.File("missing.json")), EMovieFileError);
    EXPECT_THROW(TMovieFile::Load(dir.Path()), EMovieFileError);
    EXPECT_THROW(Sample().Save(dir.File("no/such/folder/m.json")), EMovieFileError);

    // A Latin-1 script would come back with U+FFFD in place of its letters: it is refused, and
    // the file that was there stays.
    for (const bool inName : {false, true}) {
        // The byte E9 opens a three-byte sequence in UTF-8, but a line break follows it, so the
        // text is not valid UTF-8. The two passes put it into the name and the script of the same
        // member, and the message must tell which of them is at fault.
        TMovieFile latin = Sample();
        (inName ? latin.Members[1].Name : latin.Members[1].Script) += "caf\xE9\n";
        try {
            latin.Save(movie);
            ADD_FAILURE() << "saved a text that is not UTF-8";
        } catch (const EMovieFileError& error) {
            EXPECT_NE(
                std::string(error.what()).find(inName ? "members[1].name" : "members[1].script"),
                std::string::npos)
                << error.what();
        }
        // The movie saved earlier must still read back whole, and the refused save must not leave
        // a partial file beside it.
        EXPECT_EQ(TMovieFile::Load(movie), Sample());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
    }
}

} // namespace

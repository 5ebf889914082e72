/*
 * Reads a movie from JSON or from a plain script and writes it back as JSON. Load chooses Parse or
 * FromScript by the first character that is not blank. Parse goes over the text twice, through
 * TNesting for the depth and then into a tree, and hands each part to its reader along with a
 * TPath, so that a failure throws EMovieFileError naming the place. Members are read before
 * sprites, since a sprite refers to a member by name or number. Text turns the fields back into
 * JSON, and Save puts that on disk through a temporary file.
 */
#include "player/MovieFile.h"

#include "player/PlayerMessages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <system_error>

namespace {

using TJson = nlohmann::ordered_json;

constexpr int32_t FormatVersion = 1;
// A value quoted in a message is cut to this many characters.
constexpr size_t QuoteLength = 40;

// Where in the file a value sits, as a message names it: "sprites[2].rect".
class TPath {
public:
    TPath() = default;
    // Field and Index return a longer copy and leave this path as it is, so one path can serve for
    // all its children. At the top the text is empty and no dot is put in front: "stage", then
    // "stage.width".
    TPath Field(std::string_view name) const {
        return TPath(Text.empty() ? std::string(name) : Text + "." + std::string(name));
    }
    TPath Index(size_t index) const { return TPath(Text + "[" + std::to_string(index) + "]"); }

    // Does not return, which is why readers such as Integer and Colour may end with this call
    // instead of a return statement.
    [[noreturn]] void Fail(std::string_view problem) const {
        throw EMovieFileError(PlayerMessages::MovieFile::AtPlace(Text, problem));
    }

private:
    explicit TPath(std::string text) : Text(std::move(text)) {}
    std::string Text;
};

// Lists and objects nest no deeper than this; a movie's own fields go four deep (the lines of a
// script in a member in the members). Deeper nesting is refused by a first reading of the file,
// before anything that walks a value level by level meets it.
constexpr size_t MaxDepth = 32;

// That first reading: follows the file as its events come (the names are the JSON reader's) so
// that nesting beyond MaxDepth is refused naming the field that holds it, as deep as a movie's
// own fields go (a field of a member or a sprite), or the outer list where a list holds lists,
// which no movie does. It stops at a syntax error, which the full reading reports.
class TNesting {
public:
    bool null() { return Value(); }
    bool boolean(bool) { return Value(); }
    bool number_integer(TJson::number_integer_t) { return Value(); }
    bool number_unsigned(TJson::number_unsigned_t) { return Value(); }
    bool number_float(TJson::number_float_t, const TJson::string_t&) { return Value(); }
    bool string(TJson::string_t&) { return Value(); }
    bool binary(TJson::binary_t&) { return Value(); }
    bool start_object(size_t) { return Enter(false); }
    // A key comes only inside an object, so there is a level to note it on. Enter uses it if the
    // value that follows is an object or a list.
    bool key(TJson::string_t& name) {
        Levels.back().Key = name;
        return true;
    }
    bool end_object() { return Leave(); }
    bool start_array(size_t) { return Enter(true); }
    bool end_array() { return Leave(); }
    // Returning false ends the first reading without an exception; Parse then meets the same error
    // in its full reading, which throws.
    bool parse_error(size_t, const std::string&, const TJson::exception&) { return false; }

private:
    // Down to a field of a member or a sprite: "members[0].script".
    static constexpr size_t NamedLevels = 3;

    // One open object or list. Count is the index of the next element and matters for lists; Key
    // is the latest field name and matters for objects.
    struct TLevel {
        TPath Path;
        bool List = false;
        size_t Count = 0;
        std::string Key;
    };

    // Single values open no level but still take up an index: in [7, [8]] the 7 raises Count to 1,
    // so the inner list is named [1].
    bool Value() {
        if (!Levels.empty() && Levels.back().List) {
            ++Levels.back().Count;
        }
        return true;
    }

    bool Enter(bool list) {
        TPath path;
        if (!Levels.empty()) {
            TLevel& outer = Levels.back();
            // The path is complete before push_back below, which may move the levels and leave
            // `outer` dangling.
            path = outer.List ? outer.Path.Index(outer.Count++) : outer.Path.Field(outer.Key);
        }
        Levels.push_back({.Path = std::move(path), .List = list, .Count = 0, .Key = {}});
        // The outermost value is level 1, so 32 open levels pass and the 33rd fails.
        if (Levels.size() > MaxDepth) {
            size_t named = 0;
            // Walks inwards to the level to name, stopping early at an outermost list or at a list
            // directly inside a list. For a script nested too deep the levels are the movie,
            // "members", "members[0]" and "members[0].script", and index 3 names the last. More
            // than MaxDepth levels are open here, so the index is in range.
            while (named < NamedLevels &&
                   !(Levels[named].List && (named == 0 || Levels[named - 1].List))) {
                ++named;
            }
            Levels[named].Path.Fail(PlayerMessages::MovieFile::NestedTooDeep(MaxDepth));
        }
        return true;
    }

    bool Leave() {
        Levels.pop_back();
        return true;
    }

    std::vector<TLevel> Levels;
};

// The `replace` handler keeps dump from throwing on bytes that are not UTF-8, so that making a
// message cannot fail in place of the error it describes.
std::string Quote(const TJson& value) {
    std::string text = value.dump(-1, ' ', false, TJson::error_handler_t::replace);
    if (text.size() > QuoteLength) {
        text = text.substr(0, QuoteLength) + "...";
    }
    return text;
}

// Run before the fields are looked up: it makes sure that the value is an object and refuses
// misspelt fields, which would otherwise be passed over in silence. Missing fields are left to the
// caller.
void ExpectFields(const TJson& object, const TPath& path,
                  std::initializer_list<std::string_view> known) {
    if (!object.is_object()) {
        path.Fail(PlayerMessages::MovieFile::NotAnObject(Quote(object)));
    }
    for (const auto& [key, value] : object.items()) {
        if (std::ranges::find(known, key) == known.end()) {
            path.Fail(PlayerMessages::MovieFile::UnknownField(key));
        }
    }
}

// Both limits are inclusive. A number written with a fraction, even 3.0, is not an integer to the
// JSON reader and is refused.
int32_t Integer(const TJson& value, const TPath& path, int32_t min, int32_t max) {
    if (value.is_number_integer()) {
        // Values above INT64_MAX would wrap in the conversion: 18446744073709551615 would turn
        // into -1 and pass as a coordinate. Held at INT64_MAX, they fail the range check.
        const bool huge =
            value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX);
        const int64_t number = huge ? INT64_MAX : value.get<int64_t>();
        if (number >= min && number <= max) {
            return static_cast<int32_t>(number);
        }
    }
    path.Fail(PlayerMessages::MovieFile::NotAnInteger(min, max, Quote(value)));
}

// A NUL is refused although JSON can express one as an escape; the other readers of strings here
// rely on this check.
std::string Text(const TJson& value, const TPath& path) {
    if (!value.is_string()) {
        path.Fail(PlayerMessages::MovieFile::NotAString(Quote(value)));
    }
    const auto& text = value.get_ref<const std::string&>();
    if (text.find('\0') != std::string::npos) {
        path.Fail(PlayerMessages::MovieFile::HoldsNul);
    }
    return text;
}

uint32_t Colour(const TJson& value, const TPath& path) {
    const std::string text = Text(value, path);
    uint32_t rgb = 0;
    // Exactly "#" and six hex digits, in either case: "#FF8000" gives 0xFF8000. Comparing `end`
    // refuses text that is hex only at its start, such as "#12345x".
    if (text.size() == 7 && text[0] == '#') {
        const auto [end, error] = std::from_chars(text.data() + 1, text.data() + 7, rgb, 16);
        if (error == std::errc() && end == text.data() + 7) {
            return rgb;
        }
    }
    path.Fail(PlayerMessages::MovieFile::NotAColour(Quote(value)));
}

std::vector<uint8_t> Bytes(const TJson& value, const TPath& path) {
    const std::string text = Text(value, path);
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    // The first digit of an unfinished byte, or -1 between bytes. "4A 6F" gives 0x4A and 0x6F,
    // while "4 A" fails because the blank falls inside a byte.
    int high = -1;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\t') {
            if (high >= 0) {
                path.Fail(PlayerMessages::MovieFile::SplitByte);
            }
            continue;
        }
        int digit = 0;
        if (std::from_chars(&c, &c + 1, digit, 16).ec != std::errc()) {
            path.Fail(PlayerMessages::MovieFile::NotHexDigit(c));
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    if (high >= 0) {
        path.Fail(PlayerMessages::MovieFile::OddHexDigits);
    }
    return bytes;
}

// A script is either one string, taken as it stands, or a list of lines, each of which gets a line
// feed: ["a", "b"] gives "a\nb\n" and an empty list gives an empty script.
std::string Script(const TJson& value, const TPath& path) {
    if (value.is_string()) {
        return Text(value, path);
    }
    if (!value.is_array()) {
        path.Fail(PlayerMessages::MovieFile::NotAScript(Quote(value)));
    }
    std::string script;
    for (size_t index = 0; index < value.size(); ++index) {
        const std::string line = Text(value[index], path.Index(index));
        // One element has to stand for one line, so that an index in a message is also a place in
        // the script.
        if (line.find('\n') != std::string::npos) {
            path.Index(index).Fail(PlayerMessages::MovieFile::LineHoldsLineFeed);
        }
        script += line + '\n';
    }
    return script;
}

// `form` serves the message alone; the length must be exactly `count`, so callers may index the
// result without checking.
std::vector<int32_t> Coordinates(const TJson& value, const TPath& path, size_t count,
                                 std::string_view form) {
    if (!value.is_array() || value.size() != count) {
        path.Fail(PlayerMessages::MovieFile::NotCoordinates(form, Quote(value)));
    }
    std::vector<int32_t> numbers;
    for (size_t index = 0; index < count; ++index) {
        numbers.push_back(Integer(value[index], path.Index(index), -TMovieFile::MaxCoordinate,
                                  TMovieFile::MaxCoordinate));
    }
    return numbers;
}

// Null when the field is missing. The pointer leads into `object` and is good only while that is
// alive and unchanged.
const TJson* Find(const TJson& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Fields that are missing keep the values `movie` already has, which are its defaults when Parse
// calls this.
void ReadStage(const TJson& stage, const TPath& path, TMovieFile& movie) {
    ExpectFields(stage, path, {"width", "height", "color"});
    if (const TJson* width = Find(stage, "width")) {
        movie.StageWidth = Integer(*width, path.Field("width"), 1, TMovieFile::MaxStageSize);
    }
    if (const TJson* height = Find(stage, "height")) {
        movie.StageHeight = Integer(*height, path.Field("height"), 1, TMovieFile::MaxStageSize);
    }
    if (const TJson* color = Find(stage, "color")) {
        movie.StageColor = Colour(*color, path.Field("color"));
    }
}

// The type decides which other fields are allowed. Data that a type cannot use is refused with the
// path of the offending field, so that it does not vanish when the movie is saved again.
TMovieMember ReadMember(const TJson& member, const TPath& path) {
    ExpectFields(member, path, {"name", "type", "script", "props", "media", "text"});
    TMovieMember result;
    const TJson* type = Find(member, "type");
    if (!type) {
        path.Fail(PlayerMessages::MovieFile::NoType);
    }
    // Needed before the questions IsScript and IsField below, which decide how the rest is read.
    result.Type = Text(*type, path.Field("type"));
    if (result.Type.empty()) {
        path.Field("type").Fail(PlayerMessages::MovieFile::EmptyType);
    }
    if (const TJson* name = Find(member, "name")) {
        result.Name = Text(*name, path.Field("name"));
    }
    const TJson* script = Find(member, "script");
    const TJson* props = Find(member, "props");
    const TJson* media = Find(member, "media");
    if (result.IsScript()) {
        if (!script) {
            path.Fail(PlayerMessages::MovieFile::ScriptMemberWithoutScript);
        }
        if (props || media) {
            path.Field(props ? "props" : "media")
                .Fail(PlayerMessages::MovieFile::ScriptMemberSavedData);
        }
        result.Script = Script(*script, path.Field("script"));
        return result;
    }
    if (script) {
        path.Field("script").Fail(PlayerMessages::MovieFile::ScriptOfOtherType);
    }
    const TJson* text = Find(member, "text");
    if (result.IsField()) {
        if (props || media) {
            path.Field(props ? "props" : "media")
                .Fail(PlayerMessages::MovieFile::FieldMemberSavedData);
        }
        if (text) {
            result.Text = Text(*text, path.Field("text"));
        }
        return result;
    }
    if (text) {
        path.Field("text").Fail(PlayerMessages::MovieFile::TextOfOtherType);
    }
    if (props) {
        result.Props = Bytes(*props, path.Field("props"));
    }
    if (media) {
        result.Media = Bytes(*media, path.Field("media"));
    }
    return result;
}

// `movie` must already hold all its members, because the reference is resolved here and stored as
// a number counting from 1.
TMovieSprite ReadSprite(const TJson& sprite, const TPath& path, const TMovieFile& movie) {
    ExpectFields(sprite, path, {"channel", "member", "rect", "loc"});
    TMovieSprite result;
    const TJson* channel = Find(sprite, "channel");
    const TJson* member = Find(sprite, "member");
    if (!channel || !member) {
        path.Fail(PlayerMessages::MovieFile::MissingField(channel ? "member" : "channel"));
    }
    result.Channel = Integer(*channel, path.Field("channel"), 1, TMovieFile::MaxChannel);
    const TPath memberPath = path.Field("member");
    if (member->is_string()) {
        // MemberNumber answers 0 for an unknown name, a value no member has. Where several members
        // share the name, the first is taken.
        result.Member = movie.MemberNumber(Text(*member, memberPath));
        if (result.Member == 0) {
            memberPath.Fail(PlayerMessages::MovieFile::NoMemberNamed(Quote(*member)));
        }
    } else {
        // Without members the range would run from 1 to 0, so that case gets a message of its own.
        const auto count = static_cast<int32_t>(movie.Members.size());
        if (count == 0) {
            memberPath.Fail(PlayerMessages::MovieFile::NoMembers);
        }
        result.Member = Integer(*member, memberPath, 1, count);
    }
    // Both branches leave Member between 1 and the number of members, so subtracting 1 gives a
    // valid index: member 1 is Members[0].
    if (movie.Members[static_cast<size_t>(result.Member - 1)].IsScript()) {
        memberPath.Fail(PlayerMessages::MovieFile::ScriptOnStage);
    }
    const TJson* rect = Find(sprite, "rect");
    const TJson* loc = Find(sprite, "loc");
    if (rect && loc) {
        path.Fail(PlayerMessages::MovieFile::RectAndLoc);
    }
    if (rect) {
        // The file's order differs from the structure's: [10, 20, 110, 70] becomes Top 20, Left
        // 10, Bottom 70, Right 110. Equal edges, and so an empty rectangle, are allowed.
        const auto n = Coordinates(*rect, path.Field("rect"), 4, "[left, top, right, bottom]");
        if (n[2] < n[0] || n[3] < n[1]) {
            path.Field("rect").Fail(PlayerMessages::MovieFile::InvertedRect);
        }
        result.Rect = host::THostRect{.Top = n[1], .Left = n[0], .Bottom = n[3], .Right = n[2]};
    }
    if (loc) {
        const auto n = Coordinates(*loc, path.Field("loc"), 2, "[x, y]");
        // The file gives x first, which goes to H; y goes to V.
        result.Loc = host::THostPoint{.V = n[1], .H = n[0]};
    }
    return result;
}

// Two digits a byte with a blank after every fourth, so five bytes read "01020304 05". Bytes
// accepts this because the blanks fall between whole bytes.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t index = 0; index < bytes.size(); ++index) {
        if (index > 0 && index % 4 == 0) {
            text += ' ';
        }
        text += Digits[bytes[index] >> 4];
        text += Digits[bytes[index] & 0xF];
    }
    return text;
}

TJson Lines(std::string_view script) {
    TJson lines = TJson::array();
    while (!script.empty()) {
        // Without a line feed, find gives npos and the rest of the text is the last line; the
        // second `min` keeps remove_prefix from going past the end. "a\n\nb\n" gives "a", "" and
        // "b", with nothing after the final line feed.
        const size_t end = std::min(script.find('\n'), script.size());
        lines.push_back(std::string(script.substr(0, end)));
        script.remove_prefix(std::min(end + 1, script.size()));
    }
    return lines;
}

// JSON holds UTF-8 only: other bytes would be read back as U+FFFD, a different name or script.
void RequireUtf8(const std::string& text, const TPath& path) {
    try {
        // The dump is made only for its check: with the default error handler it throws type_error
        // on malformed UTF-8.
        static_cast<void>(TJson(text).dump());
    } catch (const TJson::type_error&) {
        path.Fail(PlayerMessages::MovieFile::NotUtf8);
    }
}

std::string ColourText(uint32_t rgb) {
    std::array<char, 8> text{};
    // "#", six digits and the closing NUL fill the eight characters exactly. The mask keeps a
    // value with higher bits set from needing more digits.
    std::snprintf(text.data(), text.size(), "#%06X", rgb & 0xFFFFFFu);
    return text.data();
}

} // namespace

TMovieFile TMovieFile::Parse(std::string_view text) {
    TJson root;
    try {
        TNesting nesting;
        // The result is ignored: too deep a nesting has thrown by now, and a syntax error is
        // thrown by the parse below. The order matters, since only then is a tree built.
        TJson::sax_parse(text, &nesting);
        root = TJson::parse(text);
    } catch (const TJson::exception& error) {
        std::string message = error.what();
        // The library's messages open with a tag in brackets, such as
        // "[json.exception.parse_error.101] ", which is cut off for the reader.
        if (const size_t end = message.find("] "); end != std::string::npos) {
            message.erase(0, end + 2);
        }
        throw EMovieFileError(PlayerMessages::MovieFile::NotJson(message));
    }
    const TPath top;
    ExpectFields(root, top, {"quillonMovie", "stage", "tempo", "frames", "members", "sprites"});
    TMovieFile movie;
    if (const TJson* version = Find(root, "quillonMovie")) {
        // With both limits the same, just this version passes. A file without the field is
        // accepted too.
        Integer(*version, top.Field("quillonMovie"), FormatVersion, FormatVersion);
    }
    if (const TJson* stage = Find(root, "stage")) {
        ReadStage(*stage, top.Field("stage"), movie);
    }
    if (const TJson* tempo = Find(root, "tempo")) {
        movie.Tempo = Integer(*tempo, top.Field("tempo"), 1, MaxTempo);
    }
    if (const TJson* frames = Find(root, "frames")) {
        movie.Frames = Integer(*frames, top.Field("frames"), 1, MaxFrames);
    }
    if (const TJson* members = Find(root, "members")) {
        if (!members->is_array()) {
            top.Field("members").Fail(PlayerMessages::MovieFile::NotAList(Quote(*members)));
        }
        if (members->size() > static_cast<size_t>(MaxMembers)) {
            top.Field("members").Fail(PlayerMessages::MovieFile::TooManyMembers(MaxMembers));
        }
        // Order in the list gives the member numbers: index 0 becomes member 1, though messages
        // name it "members[0]".
        for (size_t index = 0; index < members->size(); ++index) {
            movie.Members.push_back(
                ReadMember((*members)[index], top.Field("members").Index(index)));
        }
    }
    if (const TJson* sprites = Find(root, "sprites")) {
        if (!sprites->is_array()) {
            top.Field("sprites").Fail(PlayerMessages::MovieFile::NotAList(Quote(*sprites)));
        }
        std::set<int32_t> channels;
        for (size_t index = 0; index < sprites->size(); ++index) {
            const TPath path = top.Field("sprites").Index(index);
            movie.Sprites.push_back(ReadSprite((*sprites)[index], path, movie));
            // insert reports false for a channel already in the set, so of two sprites on one
            // channel the later one is blamed.
            if (!channels.insert(movie.Sprites.back().Channel).second) {
                path.Field("channel").Fail(
                    PlayerMessages::MovieFile::ChannelTaken(movie.Sprites.back().Channel));
            }
        }
    }
    return movie;
}

TMovieFile TMovieFile::Load(const std::filesystem::path& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        throw EMovieFileError(
            PlayerMessages::MovieFile::CannotRead(path.string(), error.message()));
    }
    // Checked before reading, so that an oversized file is never brought into memory. Shifting by
    // 20 turns bytes into mebibytes for the message.
    if (size > MaxFileSize) {
        throw EMovieFileError(PlayerMessages::MovieFile::CannotRead(
            path.string(), PlayerMessages::MovieFile::TooLarge(MaxFileSize >> 20)));
    }
    std::ifstream file(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(file), {});
    // A failed opening sets the stream's fail state, which the buffer iterators leave as it is,
    // and is caught here.
    if (!file && !file.eof()) {
        throw EMovieFileError(PlayerMessages::MovieFile::CannotRead(path.string()));
    }
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) {
        throw EMovieFileError(std::string(PlayerMessages::MovieFile::Empty));
    }
    // An opening brace selects JSON; anything else is taken as a script and named after the file
    // without its extension, "intro" for "intro.txt".
    if (text[start] == '{') {
        return Parse(text);
    }
    return FromScript(text, path.stem().string());
}

// The script becomes member 1 and the only one, with no sprites; stage, tempo and frames keep
// their defaults.
TMovieFile TMovieFile::FromScript(std::string_view script, std::string name) {
    TMovieFile movie;
    movie.Members.push_back(TMovieMember{.Name = std::move(name),
                                         .Type = std::string(MovieScriptType),
                                         .Script = std::string(script),
                                         .Props = {},
                                         .Media = {},
                                         .Text = {}});
    return movie;
}

// Throws EMovieFileError when a member holds text that is not UTF-8. The layout is put together by
// hand around compact pieces, since the JSON writer would either break up every value or none.
std::string TMovieFile::Text() const {
    // One line for each member and sprite, and one for each line of a script.
    const auto compact = [](const TJson& value) {
        return value.dump(-1, ' ', false, TJson::error_handler_t::replace);
    };
    const auto list = [](const std::vector<std::string>& items) {
        std::string text = "[";
        for (size_t index = 0; index < items.size(); ++index) {
            text += (index == 0 ? "\n" : ",\n") + items[index];
        }
        return text + (items.empty() ? "]" : "\n  ]");
    };
    std::vector<std::string> members;
    for (const TMovieMember& member : Members) {
        // `members` holds the entries finished so far, so its size is the index of the one being
        // written.
        const TPath path = TPath().Field("members").Index(members.size());
        RequireUtf8(member.Name, path.Field("name"));
        RequireUtf8(member.Type, path.Field("type"));
        RequireUtf8(member.Script, path.Field("script"));
        RequireUtf8(member.Text, path.Field("text"));
        TJson entry = {{"name", member.Name}, {"type", member.Type}};
        // Lines read best; a text they would not give back exactly stays one string.
        const bool lines = member.IsScript() && member.Script.ends_with('\n') &&
                           member.Script.find('\r') == std::string::npos;
        if (member.IsScript() && !lines) {
            entry["script"] = member.Script;
        } else if (member.IsField()) {
            entry["text"] = member.Text;
        } else if (!member.IsScript()) {
            entry["props"] = Hex(member.Props);
            if (!member.Media.empty()) {
                entry["media"] = Hex(member.Media);
            }
        }
        std::string text = "    " + compact(entry);
        if (lines) {
            // Takes the closing brace off the compact entry so that the script can be added one
            // line at a time; "]}" closes both again. The entry already has a name and a type, so
            // the leading comma is right, and a script ending in a line feed has at least one
            // line.
            text.pop_back();
            text += ",\"script\":[";
            const TJson script = Lines(member.Script);
            for (size_t index = 0; index < script.size(); ++index) {
                text += (index == 0 ? "\n      " : ",\n      ") + compact(script[index]);
            }
            text += "\n    ]}";
        }
        members.push_back(std::move(text));
    }
    std::vector<std::string> sprites;
    for (const TMovieSprite& sprite : Sprites) {
        // The member goes out by number, as names may be repeated or empty.
        TJson entry = {{"channel", sprite.Channel}, {"member", sprite.Member}};
        // Parse refuses a sprite with both, so one is written, and the rectangle goes first.
        if (sprite.Rect) {
            entry["rect"] = {sprite.Rect->Left, sprite.Rect->Top, sprite.Rect->Right,
                             sprite.Rect->Bottom};
        } else if (sprite.Loc) {
            entry["loc"] = {sprite.Loc->H, sprite.Loc->V};
        }
        sprites.push_back("    " + compact(entry));
    }
    const TJson stage = {
        {"width", StageWidth}, {"height", StageHeight}, {"color", ColourText(StageColor)}};
    return "{\n  \"quillonMovie\": " + std::to_string(FormatVersion) +
           ",\n  \"stage\": " + compact(stage) + ",\n  \"tempo\": " + std::to_string(Tempo) +
           ",\n  \"frames\": " + std::to_string(Frames) + ",\n  \"members\": " + list(members) +
           ",\n  \"sprites\": " + list(sprites) + "\n}\n";
}

void TMovieFile::Save(const std::filesystem::path& path) const {
    // Made before any file is opened, so a movie that Text refuses leaves nothing on disk.
    const std::string text = Text();
    // The temporary file lies beside the target, so the rename stays within one directory, and an
    // existing movie is kept until the new one is complete.
    std::filesystem::path partial = path;
    // A name of its own, so that two programs saving the same movie do not write one file.
    partial += ".partial-" + std::to_string(std::random_device{}());
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closed before the test, because buffered data may fail to reach the disk only at this
        // point.
        file.close();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            throw EMovieFileError(PlayerMessages::MovieFile::CannotWrite(path.string()));
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw EMovieFileError(
            PlayerMessages::MovieFile::CannotWrite(path.string(), error.message()));
    }
}

// Counts from 1 and gives 0 when no member has the name. The comparison is exact, case included.
int32_t TMovieFile::MemberNumber(std::string_view name) const {
    const auto it = std::ranges::find(Members, name, &TMovieMember::Name);
    return it == Members.end() ? 0 : static_cast<int32_t>(it - Members.begin()) + 1;
}

#pragma once

// The player's movie file: a JSON text that holds the stage, the tempo, the cast and the sprites
// of a movie. Recorder (and other asset) members carry the bytes their asset saves; script
// members carry their text.
//
//   {
//     "quillonMovie": 1,
//     "stage": {"width": 320, "height": 240, "color": "#FFFFFF"},
//     "tempo": 15,
//     "frames": 1,
//     "members": [
//       {"name": "rec", "type": "QuillonTaper", "props": "01000000 01000000 10000000 44AC0000"},
//       {"name": "main", "type": "script", "script": ["on startMovie", "  put 1", "end"]}
//     ],
//     "sprites": [{"channel": 1, "member": "rec", "rect": [10, 10, 106, 42]}]
//   }
//
// Every field but the members' "type" may be left out. Members are numbered from 1 in their
// order; a sprite names its member by number or by name, and has a "rect" [left, top, right,
// bottom] or a "loc" [x, y] (the member's default size there), or neither (at 0, 0).

#include "host/Value.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A movie file that cannot be read; the message names the field at fault.
class EMovieFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view MovieScriptType = "script";
// A member that holds a text and shows it on the stage.
inline constexpr std::string_view FieldType = "field";

struct TMovieMember {
    std::string Name;
    // MovieScriptType, or the symbol of a module's asset type.
    std::string Type;
    // Script members: the script's text, lines ended by line feeds.
    std::string Script;
    // Asset members: what the asset wrote into its properties and media streams.
    std::vector<uint8_t> Props;
    std::vector<uint8_t> Media;
    // Field members: their text.
    std::string Text;

    bool IsScript() const { return Type == MovieScriptType; }
    bool IsField() const { return Type == FieldType; }
    bool operator==(const TMovieMember&) const = default;
};

struct TMovieSprite {
    int32_t Channel = 1;
    // Number of the member, from 1.
    int32_t Member = 1;
    std::optional<host::THostRect> Rect;
    std::optional<host::THostPoint> Loc;

    bool operator==(const TMovieSprite&) const = default;
};

struct TMovieFile {
    static constexpr int32_t MaxStageSize = 4096;
    static constexpr int32_t MaxTempo = 1000;
    static constexpr int32_t MaxFrames = 100000;
    static constexpr int32_t MaxChannel = 1000;
    static constexpr int32_t MaxCoordinate = 32767;
    // Member numbers travel in 16 bits.
    static constexpr int32_t MaxMembers = 32000;
    // Larger files are refused before they are parsed.
    static constexpr uintmax_t MaxFileSize = 64 << 20;

    int32_t StageWidth = 640;
    int32_t StageHeight = 480;
    // RGB, red in the high byte.
    uint32_t StageColor = 0xFFFFFF;
    // Frames per second.
    int32_t Tempo = 15;
    int32_t Frames = 1;
    std::vector<TMovieMember> Members;
    std::vector<TMovieSprite> Sprites;

    // EMovieFileError for anything but a well-formed movie.
    static TMovieFile Parse(std::string_view text);
    // A movie file, or a script file (any text that does not start with "{"), which becomes
    // the movie script of an empty one-frame movie. EMovieFileError also for a file that
    // cannot be read or holds nothing but white space.
    static TMovieFile Load(const std::filesystem::path& path);
    static TMovieFile FromScript(std::string_view script, std::string name = "script");

    std::string Text() const;
    // Written beside the target and renamed over it, so a failed save leaves no partial file.
    // EMovieFileError when it cannot be written.
    void Save(const std::filesystem::path& path) const;

    // The number (from 1) of the first member of that name, or 0.
    int32_t MemberNumber(std::string_view name) const;

    bool operator==(const TMovieFile&) const = default;
};

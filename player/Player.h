#pragma once

// The player: the host running a movie frame by frame. It loads the module through its entry
// points, makes the movie's members through the module's asset types and its sprites on the
// stage, runs the movie scripts in the interpreter, and lets the module's timers run between
// frames. Members and sprites reach the scripts as objects whose properties and methods go
// through the host's call path into the module.

#include "host/Host.h"
#include "host/HostAsset.h"
#include "host/HostStage.h"
#include "host/script/ScriptInterpreter.h"
#include "player/MovieFile.h"
#include "player/PlayerOptions.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class TPlayerMember;
class TPlayerSprite;

class TPlayer final : public host::TScriptHost {
public:
    // Statements one call into the scripts may run before it fails: a script that never ends
    // cannot hold the movie.
    static constexpr uint64_t InstructionLimit = 50'000'000;

    // The message window is echoed to `out` as it fills; the player's own faults and the
    // host's leak report go to `errors`.
    TPlayer(TMovieFile movie, TPlayerOptions options, std::ostream& out, std::ostream& errors);
    ~TPlayer() override;
    TPlayer(const TPlayer&) = delete;
    TPlayer& operator=(const TPlayer&) = delete;

    // Plays the movie to its end and tears everything down. 0, or 1 when the module could not
    // be loaded, the movie could not be built, a script failed, a request of the options could
    // not be met, or the host saw leaks.
    int Run();

    host::IScriptObject* Object(const host::TValue& value) override;
    host::TScriptAnswer Member(std::span<const host::TValue> arguments) override;
    host::TScriptAnswer Sprite(int32_t channel) override;
    host::TScriptAnswer New(host::TSymbol type, std::span<const host::TValue> arguments) override;
    host::TScriptAnswer Frame() override;
    host::TScriptAnswer GoToFrame(const host::TValue& frame) override;
    void Halt() override;
    std::optional<host::TScriptAnswer> Command(host::TSymbol name,
                                               std::span<const host::TValue> arguments) override;
    host::TScriptAnswer The(host::TSymbol name) override;
    std::vector<int32_t> SpriteChannels() override;

    // The channels, as the sprite objects see them and change them.

    // What a channel of the stage shows.
    struct TChannel {
        int32_t Member = 0;
        host::THostRect Rect;
        bool Puppet = false;
        bool Visible = true;
    };
    // The channel, or null when it shows nothing; valid until the channel next changes.
    const TChannel* FindChannel(int32_t channel) const;
    // The number of the movie's members, numbered from 1.
    int32_t MemberCount() const { return static_cast<int32_t>(Members.size()); }
    // Shows the member in the channel, in place of what the channel showed.
    host::TScriptAnswer PlaceSprite(int32_t channel, int32_t member, const host::THostRect& rect);
    // The member's default size at the point.
    host::THostRect DefaultRect(int32_t member, host::THostPoint loc) const;
    bool IsPuppet(int32_t channel) const;
    // Off again, the channel shows what the score puts there.
    void SetPuppet(int32_t channel, bool puppet);
    // Moves a channel that shows something to the rectangle.
    void MoveSprite(int32_t channel, const host::THostRect& rect);
    // Shows or hides a channel that shows something.
    void SetVisible(int32_t channel, bool visible);
    // The stage that holds the channels' sprite actors.
    THostStage& SpriteStage() { return *Stage; }

private:
    // Puts the channel's sprite where its rectangle says, or off the stage while it is not
    // visible (where nothing draws it or clicks it).
    void ShowSprite(int32_t channel);

    void Build();
    // A new member of an asset type (or a script member), numbered after the last one.
    TPlayerMember& AddMember(std::string name, std::string type, std::string script = {});
    void Event(std::string_view handler, std::span<const host::TValue> arguments = {});
    bool Ended() const { return Halted || Failed || Interrupted(); }
    bool Interrupted() const { return Options.Interrupt != nullptr && *Options.Interrupt; }
    // The frames from the first to the end of the movie.
    void Play();
    int64_t MovieTime() const;
    // Lets the module's messages run until the movie time `until`, doing the clicks and
    // snapshots that fall due on the way.
    void WaitUntil(int64_t until);
    void Click(const TPlayerClick& click);
    void Snapshot(const std::filesystem::path& path);
    // Draws the field members shown in channels over the stage.
    void DrawFields();
    // A field's size on the stage unless its sprite says otherwise.
    static constexpr TMoaRect FieldSize{0, 0, 20, 200};
    void SaveMovie();
    void Fault(const std::string& message);
    void TearDown();

    TMovieFile Movie;
    TPlayerOptions Options;
    std::ostream& Out;
    std::ostream& Errors;
    THost Host;
    std::unique_ptr<THostStage> Stage;
    std::unique_ptr<host::TScriptInterpreter> Interpreter;
    // Index + 1 is the member's number.
    std::vector<std::unique_ptr<TPlayerMember>> Members;
    std::map<int32_t, std::unique_ptr<TPlayerSprite>> SpriteObjects;
    std::map<int32_t, TChannel> Channels;
    // Sprites of the score, by channel, for puppetSprite n, FALSE.
    std::map<int32_t, TMovieSprite> ScoreSprites;
    size_t NextClick = 0;
    size_t NextSnapshot = 0;
    int64_t Start = 0;
    int32_t CurrentFrame = 1;
    // Where the mouse was last pressed.
    host::THostPoint MousePoint;
    std::optional<int32_t> PendingFrame;
    bool Halted = false;
    bool Failed = false;
};

/*
 * Loads a module, builds a movie's cast and stage from a TMovieFile, and runs it against a clock,
 * with the scripts calling back into the player as their host. Run drives the order: load, Build,
 * the start events, Play, stopMovie, the requested picture and saved movie, then TearDown and the
 * leak report. Channels holds what the scripts believe is shown, the stage holds the module's own
 * sprites, and the two have to be changed together. Halted and Failed are raised from event
 * handlers, stage callbacks and Fault, and Ended reads them between the steps of a frame.
 */
#include "player/Player.h"

#include "platform/FramePacing.h"
#include "player/PlayerBindings.h"
#include "player/PlayerMessages.h"

#include <algorithm>
#include <random>

namespace {

using host::TScriptAnswer;
using host::TValue;

struct TAssetClass {
    TGUID ClassID;
    // The type's symbol as the module spells it.
    std::string Symbol;
};

// The asset class the module registered under the type's symbol.
std::optional<TAssetClass> FindAssetClass(const THost& host, std::string_view type) {
    // The const_cast is there because the host comes in const; the loop only reads the entries.
    for (const THostRegistry::TEntry& entry : const_cast<THost&>(host).Registry().Entries()) {
        // The registry lists entries by interface, so those for other interfaces are passed over,
        // as are entries without a dictionary, which have no symbol to compare.
        if (!(entry.InterfaceID == IID_IXtraAsset) || entry.Dictionary == nullptr) {
            continue;
        }
        const std::optional<std::string> symbol = entry.Dictionary->StringAt("symbolString");
        if (symbol && host::SameName(*symbol, type)) {
            return TAssetClass{entry.ClassID, *symbol};
        }
    }
    return std::nullopt;
}

bool IsInteger(const TValue& value) {
    return value.AsInteger() != nullptr;
}

} // namespace

TPlayer::TPlayer(TMovieFile movie, TPlayerOptions options, std::ostream& out, std::ostream& errors)
    : Movie(std::move(movie)), Options(std::move(options)), Out(out), Errors(errors),
      Host(Options.Mode) {
    // WaitUntil looks only at the entry at NextClick or NextSnapshot, so both lists must run in
    // time order. The sort is stable, so entries with equal times keep the order they were given
    // in.
    std::ranges::stable_sort(Options.Clicks, {}, &TPlayerClick::AtMs);
    std::ranges::stable_sort(Options.Snapshots, {}, &TPlayerSnapshot::AtMs);
    Interpreter = std::make_unique<host::TScriptInterpreter>(Host.MessageWindow(), *this);
    Interpreter->SetLimits({.Instructions = InstructionLimit});
    // On the virtual clock random() is the same on every run, unless --seed chooses.
    Interpreter->SetRandomSeed(Options.RandomSeed     ? *Options.RandomSeed
                               : Options.VirtualClock ? 1
                                                      : std::random_device{}());
}

// Needed for a player that never ran or whose Run returned early. After a full Run the containers
// are already empty.
TPlayer::~TPlayer() {
    TearDown();
}

int TPlayer::Run() {
    if (Options.VirtualClock && !platform::HasVirtualFrameClock()) {
        Fault(std::string(PlayerMessages::NoVirtualClock));
        return 1;
    }
    // The setting is passed even when it is false, so a virtual clock chosen earlier in the same
    // process does not carry over.
    if (platform::HasVirtualFrameClock()) {
        platform::UseVirtualFrameClock(Options.VirtualClock);
    }
    // Modules end their lines with carriage returns too; the terminal gets line feeds. What is
    // shown is not kept: a long movie's messages would pile up.
    bool afterReturn = false;
    // The flag is captured by value in a mutable lambda, so it lasts from one call to the next: a
    // return at the end of one text and a line feed at the start of the next still give one line
    // break. "a\r\nb" comes out as a, line feed, b.
    Host.MessageWindow().SetEcho([this, afterReturn](std::string_view text) mutable {
        for (const char c : text) {
            if (!(c == '\n' && afterReturn)) {
                Out.put(c == '\r' ? '\n' : c);
            }
            afterReturn = c == '\r';
        }
        Out.flush();
        Host.MessageWindow().Clear();
    });
    try {
        // The module has to be loaded before Build, because AddMember finds asset types in the
        // registry. Build reports some failures by throwing and others through Fault, which is why
        // Failed is tested below rather than the catch alone.
        Host.LoadModule(Options.ModulePath);
        Build();
    } catch (const std::exception& error) {
        Fault(error.what());
    }
    // A movie that could not be built neither plays nor is saved: its file would lose members.
    if (!Failed) {
        // Movie time counts from here, after loading and building, so neither eats into the time
        // limit or shifts the clicks and snapshots.
        Start = platform::FrameClockNow();
        Event("prepareMovie");
        if (!Ended()) {
            Event("startMovie");
        }
        // Play tests Ended before its first frame, so a movie halted in prepareMovie or startMovie
        // plays none.
        Play();
        if (Interrupted()) {
            Errors << PlayerMessages::Interrupted << '\n';
        }
        // A script error does not keep stopMovie from running.
        const bool failed = std::exchange(Failed, false);
        // Halted is lowered along with Failed because the stage handlers defined in Build answer
        // void while either is set, and stopMovie may make the module send events. The earlier
        // failure is merged back afterwards, so the exit code keeps it.
        Halted = false;
        Event("stopMovie");
        Failed = Failed || failed;
        // A click or snapshot left over is a request that was not met. If the movie halts at 500
        // ms with a click set for 800, the fault names 800; when both kinds are left, the click's
        // time is the one named.
        if (NextClick < Options.Clicks.size() || NextSnapshot < Options.Snapshots.size()) {
            Fault(PlayerMessages::EndedBefore(NextClick < Options.Clicks.size()
                                                  ? Options.Clicks[NextClick].AtMs
                                                  : Options.Snapshots[NextSnapshot].AtMs));
        }
        // Taken after stopMovie, so it shows what that handler changed, and before TearDown, which
        // drops the stage and the members it draws from.
        if (!Options.StagePath.empty()) {
            Snapshot(Options.StagePath);
        }
        if (!Options.SaveMoviePath.empty()) {
            SaveMovie();
        }
    }
    // The leak reports mean something only once sprites, members and modules have been let go, so
    // they are read after this. It also runs when the build failed.
    TearDown();
    for (const std::string& report : Host.Reports()) {
        Fault(PlayerMessages::Leak(report));
    }
    return Failed ? 1 : 0;
}

// The order matters: sprites need the stage and refer to members by number, and the handler names
// are known only after the scripts are loaded. Build stops at the first fault, and Run sees it in
// Failed.
void TPlayer::Build() {
    Stage =
        std::make_unique<THostStage>(Host, Movie.StageWidth, Movie.StageHeight, Movie.StageColor);
    for (const TMovieMember& member : Movie.Members) {
        TPlayerMember& made = AddMember(member.Name, member.Type, member.Script);
        if (member.IsField()) {
            made.SetText(member.Text);
            continue;
        }
        if (member.IsScript()) {
            const std::string name =
                member.Name.empty() ? PlayerMessages::UnnamedScript(made.Number()) : member.Name;
            if (!Interpreter->LoadScript(name, member.Script)) {
                return Fault(PlayerMessages::ScriptDoesNotCompile(made.Label()));
            }
            continue;
        }
        // An empty stream is not handed over; the asset then keeps the state it was created with.
        // Properties go in before media.
        if (!member.Props.empty()) {
            if (const TResult code = made.Asset()->LoadProps(member.Props); code != ResultOk) {
                return Fault(PlayerMessages::SavedDataRefused(made.Label(),
                                                              PlayerMessages::SavedProps, code));
            }
        }
        if (!member.Media.empty()) {
            if (const TResult code = made.Asset()->LoadMedia(member.Media); code != ResultOk) {
                return Fault(PlayerMessages::SavedDataRefused(made.Label(),
                                                              PlayerMessages::SavedMedia, code));
            }
        }
    }
    for (const TMovieSprite& sprite : Movie.Sprites) {
        // A rect wins over a loc, and with neither the sprite starts at 0, 0. A member 200 wide
        // and 20 high at loc 10, 20 gets left 10, top 20, right 210, bottom 40.
        const host::THostRect rect =
            sprite.Rect ? *sprite.Rect
                        : DefaultRect(sprite.Member, sprite.Loc.value_or(host::THostPoint{}));
        if (const TScriptAnswer placed = PlaceSprite(sprite.Channel, sprite.Member, rect);
            placed.Failed) {
            return Fault(placed.Failure);
        }
        // The file's entry is kept rather than the rectangle worked out from it, so SetPuppet can
        // restore the score and ask for the default size afresh. A later sprite in the same
        // channel replaces the earlier one.
        ScoreSprites[sprite.Channel] = sprite;
    }
    // What the module's sprites send reaches the movie's handlers of the event's name, the
    // sprite first. An event sent through the authoring callback does not say its sprite:
    // there the first argument is void, so that handlers read the rest at the same places.
    for (const std::string& name : Interpreter->HandlerNames()) {
        Stage->Scripts().Define(name, [this, name](std::vector<TValue> arguments) {
            // A halted or failed movie takes no more events: a handler that makes the module
            // send more of them (an export started from EncodeProgress) would go on without end.
            if (Halted || Failed) {
                return TValue();
            }
            if (arguments.empty() || SpriteChannelOf(arguments.front()) == 0) {
                arguments.insert(arguments.begin(), TValue());
            }
            // The handler's result goes back to the sender. The flags are only ever raised here,
            // and the frame loop notices them at its next Ended test.
            const host::TScriptOutcome outcome = Interpreter->SendEvent(name, arguments);
            Failed = Failed || outcome.Failed;
            Halted = Halted || outcome.Halted;
            return outcome.Result;
        });
    }
}

TPlayerMember& TPlayer::AddMember(std::string name, std::string type, std::string script) {
    // The number is fixed before the asset is made because the asset is given it as its member
    // reference; it must equal the position the member takes below. If anything throws before the
    // push, the cast is unchanged.
    const auto number = static_cast<int32_t>(Members.size()) + 1;
    if (number > TMovieFile::MaxMembers) {
        throw EHostError(PlayerMessages::CastFull(TMovieFile::MaxMembers));
    }
    std::unique_ptr<THostAsset> asset;
    if (host::SameName(type, FieldType)) {
        // Rewritten to the constant's own spelling, because TMovieMember::IsField compares exactly
        // when a saved movie is read back.
        type = FieldType;
    } else if (type != MovieScriptType) {
        const std::optional<TAssetClass> found = FindAssetClass(Host, type);
        if (!found) {
            throw EHostError(PlayerMessages::NoAssetType(type));
        }
        // The module's spelling replaces the caller's, so the member and a movie saved from it
        // carry the registered symbol.
        type = found->Symbol;
        asset = std::make_unique<THostAsset>(Host, found->ClassID, TMoaDrMemberRef{1, number});
    }
    Members.push_back(std::make_unique<TPlayerMember>(
        *this, number, std::move(name), std::move(type), std::move(asset), std::move(script)));
    // The reference outlasts later additions: the vector may move its pointers as it grows, but
    // not the members they own.
    return *Members.back();
}

TScriptAnswer TPlayer::PlaceSprite(int32_t channel, int32_t member, const host::THostRect& rect) {
    // The member number is used as an index as it stands, so callers must pass one between 1 and
    // MemberCount().
    TPlayerMember& shown = *Members[static_cast<size_t>(member - 1)];
    if (shown.IsField()) {
        // A field is drawn by the player over the stage's sprites; no sprite of the module.
        if (Stage->Has(channel)) {
            Stage->Remove(channel);
        }
    } else if (shown.Asset() == nullptr) {
        return TScriptAnswer::Fail(PlayerMessages::NotStageMember(shown.Label()));
    } else if (const TResult code = Stage->Place(channel, *shown.Asset(), rect); code != ResultOk) {
        return TScriptAnswer::Fail(PlayerMessages::PlaceRefused(shown.Label(), code));
    }
    // Reached only when the placement succeeded, so a refused one leaves the channel's entry as it
    // was. An existing entry keeps its Puppet flag.
    TChannel& place = Channels[channel];
    place.Member = member;
    place.Rect = rect;
    return TScriptAnswer::Ok();
}

host::THostRect TPlayer::DefaultRect(int32_t member, host::THostPoint loc) const {
    // As in PlaceSprite, the number must belong to a member. A script member has neither an asset
    // nor a field's size and gets an empty rectangle.
    const THostAsset* asset = Members[static_cast<size_t>(member - 1)]->Asset();
    const TMoaRect size = asset ? asset->DefaultRect()
                          : Members[static_cast<size_t>(member - 1)]->IsField() ? FieldSize
                                                                                : TMoaRect{};
    // Kept within the stage's coordinates, so that the movie can be saved and read back.
    const auto clamp = [](int64_t coordinate) {
        constexpr int64_t max = TMovieFile::MaxCoordinate;
        return int32_t(std::clamp(coordinate, -max, max));
    };
    // The sums are made in 64 bits, so they cannot overflow before they are clamped. With H at
    // 32700 and a width of 200, the right edge would be 32900 and becomes 32767, leaving the
    // sprite 67 wide.
    return {.Top = clamp(loc.V),
            .Left = clamp(loc.H),
            .Bottom = clamp(int64_t{loc.V} + size.Bottom - size.Top),
            .Right = clamp(int64_t{loc.H} + size.Right - size.Left)};
}

// A channel made a puppet while empty has an entry too, with Member 0, so a pointer that is not
// null does not by itself mean that a member is shown.
const TPlayer::TChannel* TPlayer::FindChannel(int32_t channel) const {
    const auto found = Channels.find(channel);
    return found != Channels.end() ? &found->second : nullptr;
}

void TPlayer::MoveSprite(int32_t channel, const host::THostRect& rect) {
    // at() throws for a channel without an entry, so callers check first. The rectangle is
    // recorded even for a hidden sprite, which appears there once it is shown again.
    Channels.at(channel).Rect = rect;
    ShowSprite(channel);
}

void TPlayer::SetVisible(int32_t channel, bool visible) {
    Channels.at(channel).Visible = visible;
    ShowSprite(channel);
}

bool TPlayer::IsPuppet(int32_t channel) const {
    const auto found = Channels.find(channel);
    return found != Channels.end() && found->second.Puppet;
}

void TPlayer::SetPuppet(int32_t channel, bool puppet) {
    if (puppet) {
        Channels[channel].Puppet = true;
        return;
    }
    // Turning off what is not a puppet does nothing, so a score sprite that a script has moved
    // stays where it is.
    if (!IsPuppet(channel)) {
        return;
    }
    // Erasing the entry drops the puppet's rectangle and flags, so the score's sprite comes back
    // visible and no longer a puppet.
    Channels.erase(channel);
    const auto score = ScoreSprites.find(channel);
    if (score == ScoreSprites.end()) {
        Stage->Remove(channel);
        return;
    }
    const TMovieSprite& sprite = score->second;
    PlaceSprite(channel, sprite.Member,
                sprite.Rect ? *sprite.Rect
                            : DefaultRect(sprite.Member, sprite.Loc.value_or(host::THostPoint{})));
}

// The handler's result is dropped; a failure or halt stays in the flags until Run lowers them for
// stopMovie.
void TPlayer::Event(std::string_view handler, std::span<const TValue> arguments) {
    const host::TScriptOutcome outcome = Interpreter->SendEvent(handler, arguments);
    Failed = Failed || outcome.Failed;
    Halted = Halted || outcome.Halted;
}

int64_t TPlayer::MovieTime() const {
    return platform::FrameClockNow() - Start;
}

void TPlayer::Play() {
    // This counts the frames played, not the position in the score: it keeps growing when the
    // movie loops or jumps, and the timing below depends on that.
    for (int64_t frames = 1; !Ended(); ++frames) {
        // Reaching the limit is reported but is no fault, so the exit code stays 0 if nothing else
        // went wrong.
        if (MovieTime() >= Options.TimeLimitMs) {
            Errors << PlayerMessages::TimeLimit(Options.TimeLimitMs) << '\n';
            return;
        }
        Event("enterFrame");
        // Handlers and the module's own callbacks can end the movie, so this is tested after each
        // step: a halt in enterFrame skips both the stage step and exitFrame.
        if (Ended()) {
            return;
        }
        Stage->StepFrame();
        if (Ended()) {
            return;
        }
        Event("exitFrame");
        // A frame asked for by a script wins; otherwise the count wraps round. With 3 frames, 1
        // goes to 2, 2 to 3, and 3 % 3 + 1 back to 1.
        CurrentFrame = PendingFrame.value_or(CurrentFrame % Movie.Frames + 1);
        PendingFrame.reset();
        // Deadlines are counted from the start of the movie rather than from the last frame, so
        // rounding and slow frames do not add up. At tempo 15 the first three are 66, 133 and 200
        // ms. The cap lets Play notice the time limit without waiting out a long frame.
        WaitUntil(std::min(frames * 1000 / Movie.Tempo, Options.TimeLimitMs));
    }
}

void TPlayer::WaitUntil(int64_t until) {
    for (;;) {
        // Each round sleeps until the earliest of the deadline, the next click and the next
        // snapshot. With a deadline of 200 and a click at 150 it wakes at 150, clicks, then goes
        // round again for the rest. A deadline already past still gets one round, so late frames
        // do not starve the module or the clicks.
        int64_t stop = until;
        if (NextClick < Options.Clicks.size()) {
            stop = std::min(stop, Options.Clicks[NextClick].AtMs);
        }
        if (NextSnapshot < Options.Snapshots.size()) {
            stop = std::min(stop, Options.Snapshots[NextSnapshot].AtMs);
        }
        // Times here are relative to the movie, while the frame clock wants its own time, so Start
        // is added back.
        if (platform::WaitForFrame(Start + stop) > 0) {
            Host.NoteModuleTurn();
        }
        const int64_t now = MovieTime();
        // Clicks go before snapshots, so a picture due at the same moment shows what the click
        // did.
        while (!Ended() && NextClick < Options.Clicks.size() &&
               Options.Clicks[NextClick].AtMs <= now) {
            // The index moves on before the click is carried out, so one that faults counts as
            // done and Run does not report it as left over.
            Click(Options.Clicks[NextClick++]);
        }
        while (!Ended() && NextSnapshot < Options.Snapshots.size() &&
               Options.Snapshots[NextSnapshot].AtMs <= now) {
            Snapshot(Options.Snapshots[NextSnapshot++].Path);
        }
        if (Ended() || now >= until) {
            return;
        }
    }
}

void TPlayer::Click(const TPlayerClick& click) {
    const auto found = Channels.find(click.Channel);
    // A field has no sprite on the stage, so a click aimed at its channel counts as missed, like
    // one at an empty channel.
    if (found == Channels.end() || found->second.Member == 0 || !Stage->Has(click.Channel)) {
        return Fault(PlayerMessages::ClickMissed(click.Channel, click.AtMs));
    }
    const host::THostRect& rect = found->second.Rect;
    // Click positions count from the sprite's top left corner, and the right and bottom edges lie
    // outside: a sprite from 10 to 106 is 96 wide and takes X up to 95.
    if (click.X >= rect.Right - rect.Left || click.Y >= rect.Bottom - rect.Top) {
        return Fault(PlayerMessages::ClickOutside(click.Channel, click.X, click.Y, click.AtMs));
    }
    const host::THostPoint point{.V = rect.Top + click.Y, .H = rect.Left + click.X};
    // Set before the press is sent, so that handlers run by it read this click's place from
    // mouseH, mouseV and clickLoc.
    MousePoint = point;
    Stage->MouseDown(point);
    Stage->MouseUp(point);
}

void TPlayer::ShowSprite(int32_t channel) {
    const auto found = Channels.find(channel);
    // Fields and empty channels have nothing to move on the stage; DrawFields reads a field's
    // rectangle and visibility from Channels itself.
    if (found == Channels.end() || !Stage->Has(channel)) {
        return;
    }
    host::THostRect rect = found->second.Rect;
    if (!found->second.Visible) {
        // Moves the left edge to 32768, just past the largest coordinate a movie may use. A sprite
        // from 10 to 106 is shifted by 32758 and lands at 32768 to 32864. Only the local copy
        // changes, so the true rectangle remains for showing, clicking and saving.
        const int32_t away = TMovieFile::MaxCoordinate + 1 - rect.Left;
        rect = {.Top = rect.Top,
                .Left = rect.Left + away,
                .Bottom = rect.Bottom,
                .Right = rect.Right + away};
    }
    Stage->Move(channel, rect);
}

void TPlayer::DrawFields() {
    // Each line of a field's text in the system font, black, clipped to the sprite's rectangle.
    HDC dc = Stage->DC();
    // The font that was selected before is kept and put back at the end, as GDI expects of a
    // borrowed device context.
    const HGDIOBJ font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    // The map runs in channel order, so where fields overlap the higher channel is drawn on top.
    for (const auto& [channel, shown] : Channels) {
        if (shown.Member == 0 || !shown.Visible ||
            !Members[static_cast<size_t>(shown.Member - 1)]->IsField()) {
            continue;
        }
        std::string_view text = Members[static_cast<size_t>(shown.Member - 1)]->Text();
        RECT line{shown.Rect.Left, shown.Rect.Top, shown.Rect.Right, shown.Rect.Bottom};
        while (line.top < line.bottom) {
            // find_first_of gives npos on the last line, and min turns that into the rest of the
            // text. The length is passed to DrawTextA because a line inside the text has no
            // closing null.
            const size_t end = std::min(text.find_first_of("\r\n"), text.size());
            const int32_t height =
                DrawTextA(dc, text.data(), int32_t(end), &line, DT_LEFT | DT_SINGLELINE);
            if (end == text.size() || height <= 0) {
                break;
            }
            // A return and line feed together count as one break: for "a\r\nb" the break is found
            // at 1 and three characters are removed, leaving "b". A lone return or line feed
            // removes one.
            text.remove_prefix(end + (text.substr(end).starts_with("\r\n") ? 2 : 1));
            line.top += height;
        }
    }
    SelectObject(dc, font);
}

TScriptAnswer TPlayer::The(host::TSymbol name) {
    static const host::TSymbol mouseH = host::SymbolOf("mouseH"), mouseV = host::SymbolOf("mouseV"),
                               clickLoc = host::SymbolOf("clickLoc"),
                               moviePath = host::SymbolOf("moviePath"),
                               commandLine = host::SymbolOf("commandLine");
    if (name == mouseH || name == mouseV) {
        return TScriptAnswer::Ok(TValue::Integer(name == mouseH ? MousePoint.H : MousePoint.V));
    }
    if (name == clickLoc) {
        return TScriptAnswer::Ok(TValue::Point(MousePoint));
    }
    if (name == moviePath) {
        // The folder with its closing separator, as the system writes paths.
        std::filesystem::path folder = Options.MoviePath.parent_path();
        // A movie named without a folder has an empty parent path, so the current folder stands in
        // for it.
        if (folder.empty()) {
            folder = ".";
        }
        // Joining an empty name is what adds the closing separator: "movies" becomes "movies\" on
        // Windows.
        return TScriptAnswer::Ok(TValue::String((folder / "").make_preferred().string()));
    }
    if (name == commandLine) {
        std::string line;
        for (const std::string& word : Options.CommandLine) {
            line += (line.empty() ? "" : " ") + word;
        }
        return TScriptAnswer::Ok(TValue::String(line));
    }
    return host::TScriptHost::The(name);
}

std::vector<int32_t> TPlayer::SpriteChannels() {
    std::vector<int32_t> channels;
    for (const auto& [channel, shown] : Channels) {
        // Leaves out channels that are puppets but show no member.
        if (shown.Member > 0) {
            channels.push_back(channel);
        }
    }
    return channels;
}

void TPlayer::Snapshot(const std::filesystem::path& path) {
    try {
        // The fields are drawn over the stage's picture, so they must come after Draw or it would
        // cover them. An exception becomes a fault, which also ends a movie that is still playing.
        Stage->Draw();
        DrawFields();
        Stage->WritePng(path);
    } catch (const std::exception& error) {
        Fault(error.what());
    }
}

void TPlayer::SaveMovie() {
    TMovieFile saved;
    saved.StageWidth = Movie.StageWidth;
    saved.StageHeight = Movie.StageHeight;
    saved.StageColor = Movie.StageColor;
    saved.Tempo = Movie.Tempo;
    saved.Frames = Movie.Frames;
    // Goes through the live cast rather than the loaded file, so members made by scripts and
    // changed assets are saved as they now stand.
    for (const auto& member : Members) {
        TMovieMember entry{.Name = member->Name(),
                           .Type = member->Type(),
                           .Script = member->Script(),
                           .Props = {},
                           .Media = {},
                           .Text = member->IsField() ? member->Text() : std::string()};
        if (member->Asset() != nullptr) {
            THostMemberData data;
            // A refusal returns before anything is written, so an existing file at the target is
            // left alone.
            if (const TResult code = member->Asset()->Save(data); code != ResultOk) {
                return Fault(PlayerMessages::SaveRefused(member->Label(), code));
            }
            entry.Props = std::move(data.Props);
            entry.Media = std::move(data.Media);
        }
        saved.Members.push_back(std::move(entry));
    }
    for (const auto& [channel, shown] : Channels) {
        // Sprites are saved with their current rectangles, a hidden one with its true place rather
        // than the one off the stage. Puppet and visibility flags are not part of the file.
        if (shown.Member > 0 &&
            (Stage->Has(channel) || Members[static_cast<size_t>(shown.Member - 1)]->IsField())) {
            saved.Sprites.push_back(
                {.Channel = channel, .Member = shown.Member, .Rect = shown.Rect, .Loc = {}});
        }
    }
    try {
        saved.Save(Options.SaveMoviePath);
    } catch (const EMovieFileError& error) {
        Fault(error.what());
    }
}

void TPlayer::Fault(const std::string& message) {
    Errors << message << '\n';
    Failed = true;
}

// The order is from users to owners: sprite objects point back to the player, the stage's sprites
// were placed from the members' assets, and the assets come from the modules, which are closed
// last.
void TPlayer::TearDown() {
    SpriteObjects.clear();
    Channels.clear();
    Stage.reset();
    Members.clear();
    Host.CloseModules();
}

// ---------------------------------------------------------------------------------------------
// What the scripts ask of the movie

host::IScriptObject* TPlayer::Object(const TValue& value) {
    // A value is tried as a member first and then as a sprite. The player keeps ownership of what
    // is returned.
    if (const int32_t number = MemberNumberOf(value);
        number >= 1 && number <= static_cast<int32_t>(Members.size())) {
        return Members[static_cast<size_t>(number - 1)].get();
    }
    const int32_t channel = SpriteChannelOf(value);
    if (channel < 1 || channel > TMovieFile::MaxChannel || !Stage) {
        return nullptr;
    }
    // Sprite objects are made on first use and kept, so a channel has one object however often
    // scripts name it, even while it shows nothing.
    auto& sprite = SpriteObjects[channel];
    if (!sprite) {
        sprite = std::make_unique<TPlayerSprite>(*this, channel);
    }
    return sprite.get();
}

TScriptAnswer TPlayer::Member(std::span<const TValue> arguments) {
    if (arguments.empty() || arguments.size() > 2 ||
        (arguments.size() == 2 && !(IsInteger(arguments[1]) && *arguments[1].AsInteger() == 1))) {
        return TScriptAnswer::Fail(PlayerMessages::MemberCallNeedsCast());
    }
    if (const std::string* name = arguments[0].AsString()) {
        // With duplicate names the member with the lowest number is found.
        for (const auto& member : Members) {
            if (host::SameName(member->Name(), *name)) {
                return TScriptAnswer::Ok(member->Value());
            }
        }
        return TScriptAnswer::Fail(PlayerMessages::NoSuchMember(PlayerMessages::Quoted(*name)));
    }
    if (const int32_t* number = arguments[0].AsInteger()) {
        if (*number >= 1 && *number <= static_cast<int32_t>(Members.size())) {
            return TScriptAnswer::Ok(MemberReference(*number));
        }
        return TScriptAnswer::Fail(PlayerMessages::NoSuchMember(std::to_string(*number)));
    }
    return TScriptAnswer::Fail(PlayerMessages::MemberCallNeedsName());
}

TScriptAnswer TPlayer::Sprite(int32_t channel) {
    if (channel < 1 || channel > TMovieFile::MaxChannel) {
        return TScriptAnswer::Fail(PlayerMessages::NoChannel(channel, TMovieFile::MaxChannel));
    }
    // The cast to 16 bits loses nothing, because the channel was just checked against MaxChannel,
    // which is 1000.
    return TScriptAnswer::Ok(TValue::Reference(THostValues::SpriteReference(int16_t(channel))));
}

TScriptAnswer TPlayer::New(host::TSymbol type, std::span<const TValue> arguments) {
    const std::string name = host::SymbolName(type);
    // New members go after the last one; a place in the cast cannot be chosen.
    if (!arguments.empty()) {
        return TScriptAnswer::Fail(PlayerMessages::NewCallNeedsTypeAlone());
    }
    try {
        // The member starts without a name. Exceptions from AddMember, such as an unknown type or
        // a full cast, become a failed answer, so they do not pass through the interpreter.
        return TScriptAnswer::Ok(AddMember({}, name).Value());
    } catch (const std::exception& error) {
        return TScriptAnswer::Fail(PlayerMessages::CannotCreate(name, error.what()));
    }
}

TScriptAnswer TPlayer::Frame() {
    return TScriptAnswer::Ok(TValue::Integer(CurrentFrame));
}

TScriptAnswer TPlayer::GoToFrame(const TValue& frame) {
    const int32_t* number = frame.AsInteger();
    if (number == nullptr || *number < 1 || *number > Movie.Frames) {
        return TScriptAnswer::Fail(PlayerMessages::NoFrame(Movie.Frames));
    }
    // Only noted here: Play moves to the frame after exitFrame, so until then Frame() still gives
    // the old number, and the last of several requests wins.
    PendingFrame = *number;
    return TScriptAnswer::Ok();
}

void TPlayer::Halt() {
    Halted = true;
}

std::optional<TScriptAnswer> TPlayer::Command(host::TSymbol name,
                                              std::span<const TValue> arguments) {
    if (host::SameName(host::SymbolName(name), "puppetSprite")) {
        if (arguments.size() != 2 || !IsInteger(arguments[0]) || !IsInteger(arguments[1])) {
            return TScriptAnswer::Fail(PlayerMessages::PuppetSpriteNeeds());
        }
        const int32_t channel = *arguments[0].AsInteger();
        if (channel < 1 || channel > TMovieFile::MaxChannel) {
            return TScriptAnswer::Fail(PlayerMessages::NoChannel(channel, TMovieFile::MaxChannel));
        }
        // Integers other than 0 turn the puppet on.
        SetPuppet(channel, *arguments[1].AsInteger() != 0);
        return TScriptAnswer::Ok();
    }
    if (host::SameName(host::SymbolName(name), "updateStage")) {
        Stage->Draw();
        DrawFields();
        return TScriptAnswer::Ok();
    }
    // An empty answer tells the interpreter that the player has no such command, which differs
    // from a command that failed.
    return std::nullopt;
}

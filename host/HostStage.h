#pragma once

// The stage: a bitmap the sprites draw on each frame, sprites placed by channel and rectangle,
// and the events the player delivers to them. The bitmap keeps the last picture: a frame draws
// again only where a sprite is or was. What a sprite sends to the movie's scripts goes
// to the script handlers (the player's interpreter, or a table of handlers given in code).

#include "host/HostAsset.h"
#include "host/HostGraphics.h"
#include "host/HostRef.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The movie's script handlers as sprites reach them. A test may have every call recorded,
// answered or not; a movie that plays keeps no record, so its memory does not grow with its
// events.
class THostScriptHandlers {
public:
    using THandler = std::function<host::TValue(const std::vector<host::TValue>& arguments)>;

    struct TCall {
        std::string Handler;
        std::vector<host::TValue> Arguments;
    };

    // Names compare without regard to letter case.
    void Define(std::string_view name, THandler handler);
    // The handler's answer; nothing when the movie has no such handler.
    std::optional<host::TValue> Call(std::string_view name, std::vector<host::TValue> arguments);
    // Recording starts switched off.
    void RecordCalls(bool record) { Recording = record; }
    const std::vector<TCall>& Calls() const { return CallList; }
    void ClearCalls() { CallList.clear(); }

private:
    std::map<std::string, THandler> Handlers;
    bool Recording = false;
    std::vector<TCall> CallList;
};

class THostSpriteCallback;
class THostStageMovie;

class THostStage {
public:
    // A stage of the size, filled with the colour (0xRRGGBB) each frame. It becomes the host's
    // active movie: its #frame is the stage's frame number.
    THostStage(THost& host, int32_t width, int32_t height, uint32_t color = 0xFFFFFF);
    // Ends every sprite.
    ~THostStage();
    THostStage(const THostStage&) = delete;
    THostStage& operator=(const THostStage&) = delete;

    // Puts a new sprite of the asset into the channel (ending the one there) with the stage
    // rectangle; it begins with the next frame. Answers the asset's code.
    TResult Place(int32_t channel, THostAsset& asset, const host::THostRect& rect);
    // Ends the channel's sprite (event kind 16) and drops it. Safe from the sprite's own event.
    void Remove(int32_t channel);
    void Move(int32_t channel, const host::THostRect& rect);
    // The background colour (0xRRGGBB) the channel's sprite is drawn over.
    void SetBackColor(int32_t channel, uint32_t rgb);
    bool Has(int32_t channel) const;
    // The channel's sprite actor, borrowed (no reference added); null for an empty channel. It
    // stays valid until the channel's sprite is removed or replaced (Remove, Place on the
    // channel, the stage's end); take a reference to keep it longer.
    IXtraSpriteActor* Actor(int32_t channel) const;

    // Script calls on the channel's sprite (sprite(n).name); no sprite answers
    // ResultPropertyNotHandled or ResultCallNotHandled.
    THostAnswer GetProp(int32_t channel, std::string_view name);
    TResult SetProp(int32_t channel, std::string_view name, const host::TValue& value);
    THostAnswer Call(int32_t channel, std::string_view method,
                     std::span<const host::TValue> arguments = {});

    // One frame: kind 14 to every sprite, the stage updated, kind 15 to every sprite, and the
    // frame number advances.
    void StepFrame();
    // Draws the background and every sprite, lowest channel first, over the whole stage.
    void Draw();
    // The same picture, drawing only where it may differ from the last one: where sprites left
    // or moved away from, and the sprites that may look different, each whole over its box
    // (its rectangle and what it painted last) with every sprite that overlaps that. A module's
    // sprite gives no notice when its look changes, so after any turn of the module (a call,
    // an event, a message or timer; not the frame events) every sprite counts as changed, and
    // one that showed nothing yet always does. Nothing is drawn when nothing changed. A sprite
    // that paints beyond its box has the whole stage drawn.
    void Update();
    int32_t Frame() const { return FrameNumber; }

    // Events at a stage point; modifiers are the host's flags (kMoaModifier_*). A mouse down
    // goes to the topmost sprite under the point, its release to the same sprite. Keys go to
    // the sprite under the point. Answers the channel that handled the event, or 0. An event no
    // sprite handled goes to the movie's handler of the event's name.
    int32_t MouseDown(host::THostPoint point, int32_t modifiers = 0, bool right = false);
    int32_t MouseUp(host::THostPoint point, int32_t modifiers = 0, bool right = false);
    int32_t MouseMove(host::THostPoint point);
    int32_t KeyDown(host::THostPoint point, int32_t key, int32_t modifiers = 0);
    int32_t KeyUp(host::THostPoint point, int32_t key, int32_t modifiers = 0);
    // A raw event to one channel's sprite: its answer (-1 handled, 0 not).
    int32_t Deliver(int32_t channel, TMoaSpriteEvent event);

    THostScriptHandlers& Scripts() { return Handlers; }
    THostGC& GC() { return *Context; }
    HDC DC() const { return StageDC; }
    int32_t Width() const { return StageWidth; }
    int32_t Height() const { return StageHeight; }
    // The stage's pixels as they are now.
    THostRgbImage Snapshot() const;
    void WritePng(const std::filesystem::path& path) const;

private:
    struct TSprite {
        int32_t Channel = 0;
        THostRef<IXtraSpriteActor> Actor;
        // Released before the actor.
        THostRef<THostSpriteCallback> Callback;
        host::THostRect Rect;
        uint32_t BackColor = 0xFFFFFF;
        // The box of what it painted the last time (empty before it painted).
        RECT Painted{};
        ~TSprite();
        RECT Box() const;
    };
    using TSpriteRef = std::shared_ptr<TSprite>;

    // The sprites in channel order, held while events go to them.
    std::vector<TSpriteRef> InOrder() const;
    TSpriteRef Find(int32_t channel) const;
    TSpriteRef Under(host::THostPoint point) const;
    int32_t Send(const TSpriteRef& sprite, int32_t kind, host::THostPoint point, int32_t key,
                 int32_t modifiers, std::string_view scriptHandler);
    // Fills the areas with the stage's colour and draws the sprites (in channel order) over
    // them; false when a sprite painted outside them.
    bool Render(const std::vector<RECT>& areas, const std::vector<TSpriteRef>& sprites);
    void Vacate(const RECT& box);
    // Has the sprite draw itself on the stage, over whatever lies beneath it.
    void Paint(const TSprite& sprite);

    THost& Owner;
    int32_t StageWidth;
    int32_t StageHeight;
    uint32_t Color;
    HDC StageDC = nullptr;
    HBITMAP StageBitmap = nullptr;
    void* StageBits = nullptr;
    HBRUSH Background = nullptr;
    // Where sprites were that are gone or moved since the last drawing.
    std::vector<RECT> Vacated;
    // The module's turns when the stage was last drawn.
    uint64_t TurnsDrawn = 0;
    THostRef<THostGC> Context;
    THostRef<THostStageMovie> Movie;
    std::map<int32_t, TSpriteRef> Sprites;
    TSpriteRef Pressed;
    THostScriptHandlers Handlers;
    int32_t FrameNumber = 1;
};

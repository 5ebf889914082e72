/*
 * Draws sprites into a memory bitmap and carries events and script calls between the sprite actors
 * and the movie's handlers. Place makes an actor, StepFrame sends the frame events around an
 * Update, and the input methods look for a sprite and Send to it; what a sprite calls back passes
 * through THostSpriteCallback to THostScriptHandlers. Drawing works on boxes: Vacate collects
 * those left behind, Update adds the sprites to draw again, and Render fills and paints them.
 * Module code may remove or replace sprites while it runs, so sprites are held by shared pointers
 * and looked up again before use.
 */
#include "host/HostStage.h"

#include "host/HostMessages.h"
#include "host/HostMovie.h"
#include "host/HostResults.h"
#include "host/HostValues.h"

#include <algorithm>
#include <cctype>
#include <numeric>

// ---------------------------------------------------------------------------------------------
// Script handlers

namespace {

std::string Lowered(std::string_view name) {
    std::string lowered(name);
    // The parameter is an unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a signed char above 0x7F would become.
    std::ranges::transform(lowered, lowered.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
    return lowered;
}

// The platform's colour word (red lowest) of a 0xRRGGBB colour.
COLORREF ToColorRef(uint32_t rgb) {
    // 0x112233 becomes 0x332211: red moves from the top of the three bytes to the lowest.
    return RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

// A colour word of the drawing record: RGB, marked by the top byte 1.
int32_t RecordColor(uint32_t rgb) {
    return int32_t(0x1000000u | ToColorRef(rgb));
}

// A box with its edges the wrong way round counts as empty, just like one of no width or height.
bool IsEmpty(const RECT& box) {
    return box.left >= box.right || box.top >= box.bottom;
}

// An empty box is passed over instead of merged: taking in {0, 0, 0, 0} would stretch {100, 50,
// 200, 80} to the stage's corner.
RECT Union(const RECT& one, const RECT& other) {
    if (IsEmpty(one))
        return other;
    if (IsEmpty(other))
        return one;
    return {std::min(one.left, other.left), std::min(one.top, other.top),
            std::max(one.right, other.right), std::max(one.bottom, other.bottom)};
}

// Right and bottom edges are exclusive, so a box ending at 100 and one starting at 100 do not
// overlap.
bool Overlap(const RECT& one, const RECT& other) {
    return !IsEmpty(one) && !IsEmpty(other) && one.left < other.right && other.left < one.right &&
           one.top < other.bottom && other.top < one.bottom;
}

bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

// Defining a name again, in whatever letter case, replaces the earlier handler.
void THostScriptHandlers::Define(std::string_view name, THandler handler) {
    Handlers[Lowered(name)] = std::move(handler);
}

std::optional<host::TValue> THostScriptHandlers::Call(std::string_view name,
                                                      std::vector<host::TValue> arguments) {
    // Recorded before the lookup, so calls that no handler answers are listed too, under the name
    // as the caller spelled it.
    if (Recording)
        CallList.push_back({std::string(name), arguments});
    const auto found = Handlers.find(Lowered(name));
    if (found == Handlers.end())
        return std::nullopt;
    // A copy: the handler may redefine itself while it runs.
    const THandler handler = found->second;
    return handler(arguments);
}

// ---------------------------------------------------------------------------------------------
// The movie the stage stands for, and the sprites' callbacks

// A movie whose #frame is the stage's, while the stage is there.
class THostStageMovie final : public THostMovie {
public:
    THostStageMovie(THost& host, int32_t& frame) : THostMovie(host), Frame(&frame) {}

    // Wrappers of modules may keep the movie past the stage.
    void Close() override {
        // From here on GetProp and SetProp refuse, instead of reaching into a stage that is gone.
        Frame = nullptr;
        THostMovie::Close();
    }

    TResult XTRA_CALL GetProp(TMoaMmSymbol symbol, TMoaMmValue* value) override {
        if (value == nullptr || !IsFrame(symbol) || Frame == nullptr)
            return HostErrBadArgument;
        *value = Host.Values().Make(host::TValue::Integer(*Frame));
        return ResultOk;
    }
    TResult XTRA_CALL SetProp(TMoaMmSymbol symbol, const TMoaMmValue* value) override {
        if (value == nullptr || !IsFrame(symbol) || Frame == nullptr)
            return HostErrBadArgument;
        const host::TValue number = Host.Values().Get(*value);
        // Frame numbers start at 1; a value that is no integer, or a smaller one, leaves the
        // stage's frame as it was.
        if (number.AsInteger() == nullptr || *number.AsInteger() < 1)
            return HostErrBadArgument;
        *Frame = *number.AsInteger();
        return ResultOk;
    }

private:
    ~THostStageMovie() override = default;

    bool IsFrame(TMoaMmSymbol symbol) const {
        return symbol == TMoaMmSymbol(Host.Values().Symbol("frame"));
    }

    int32_t* Frame;
};

// One object serves the three callback interfaces of a sprite. A module may hold it longer than
// the sprite lives, so it knows the stage only through the Handlers pointer, which Detach clears.
class THostSpriteCallback final
    : public THostObject<IMoaMmSpriteCallback, IMoaDrSpriteCallback, IMoaAwSpriteCallback> {
public:
    THostSpriteCallback(THost& host, THostScriptHandlers* handlers, int32_t channel)
        : Host(host), Handlers(handlers), Channel(channel) {}

    // Once the sprite has left the stage, what it sends reaches nobody.
    void Detach() { Handlers = nullptr; }

    TResult XTRA_CALL Reserved3() override { return ResultFailed; }
    TResult XTRA_CALL GetSpriteRef(int32_t* number) override {
        if (number == nullptr)
            return ResultFailed;
        *number = Channel;
        return ResultOk;
    }
    TResult XTRA_CALL CallHandler(TMoaMmSymbol handler, int32_t count, const TMoaMmValue* arguments,
                                  TMoaMmValue* result, int32_t* found) override {
        // Set first, so that each early return reports no handler found.
        if (found != nullptr)
            *found = 0;
        const std::optional<host::TValue> answer = Dispatch(handler, count, arguments);
        // A movie without the handler is no failure: the code is ResultOk and only the found flag
        // stays 0. A detached callback answers ResultFailed.
        if (!answer)
            return Handlers != nullptr ? ResultOk : ResultFailed;
        if (found != nullptr)
            *found = 1;
        if (result != nullptr)
            *result = Host.Values().Make(*answer);
        return ResultOk;
    }
    TResult XTRA_CALL SendEvent(TMoaMmSymbol handler, int32_t count,
                                const TMoaMmValue* arguments) override {
        Dispatch(handler, count, arguments);
        return Handlers != nullptr ? ResultOk : ResultFailed;
    }

protected:
    // The authoring callback is there only while authoring.
    void* FindInterface(const TGUID& id) override {
        if (id == IMoaAwSpriteCallback::ID && Host.Mode() != THostMode::Author)
            return nullptr;
        return THostObject::FindInterface(id);
    }

private:
    ~THostSpriteCallback() override = default;

    std::optional<host::TValue> Dispatch(TMoaMmSymbol handler, int32_t count,
                                         const TMoaMmValue* arguments) {
        // A null argument pointer is accepted when the count is 0.
        if (Handlers == nullptr || count < 0 || (count > 0 && arguments == nullptr))
            return std::nullopt;
        THostValues& values = Host.Values();
        std::vector<host::TValue> list;
        list.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            list.push_back(values.Get(arguments[i]));
        // The module ran before its event, and runs on after it: within a call, its own
        // message pump may change what its sprites show after the handler drew the stage.
        Host.NoteModuleTurn();
        std::optional<host::TValue> answer =
            Handlers->Call(values.SymbolName(host::TSymbol(handler)), std::move(list));
        Host.NoteModuleTurn();
        return answer;
    }

    THost& Host;
    THostScriptHandlers* Handlers;
    int32_t Channel;
};

// ---------------------------------------------------------------------------------------------
// THostStage

THostStage::TSprite::~TSprite() {
    // The module may still hold the callback, so it is cut off here rather than left pointing at
    // the stage's handlers.
    if (Callback)
        Callback->Detach();
}

// Takes in both the rectangle and the last painting, because a sprite may draw past its rectangle:
// a rectangle {10, 10, 50, 50} with a painting {10, 10, 60, 50} gives {10, 10, 60, 50}.
RECT THostStage::TSprite::Box() const {
    return Union({Rect.Left, Rect.Top, Rect.Right, Rect.Bottom}, Painted);
}

THostStage::THostStage(THost& host, int32_t width, int32_t height, uint32_t color)
    : Owner(host), StageWidth(width), StageHeight(height), Color(color & 0xFFFFFF) {
    // Checked before the first GDI object exists, so this throw leaves nothing to free. At the
    // largest size the bitmap takes 8192 * 8192 * 4 bytes, 256 MB.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        throw EHostError(std::string(HostMessages::StageSize));
    BITMAPINFO info{};
    // The negative height makes the top row the first in memory, and 32 bits per pixel leave no
    // padding between rows; Snapshot relies on both.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    StageDC = CreateCompatibleDC(nullptr);
    StageBitmap = CreateDIBSection(StageDC, &info, DIB_RGB_COLORS, &StageBits, nullptr, 0);
    if (StageBitmap == nullptr) {
        // The destructor does not run when the constructor throws, so the device context is
        // deleted here.
        DeleteDC(StageDC);
        throw EHostError(std::string(HostMessages::NoStageMemory));
    }
    SelectObject(StageDC, StageBitmap);
    Background = CreateSolidBrush(ToColorRef(Color));
    Context = THostRef(THostGC::Create(StageDC, 1));
    Movie = THostRef(new THostStageMovie(host, FrameNumber));
    host.SetActiveMovie(Movie.Get());
    // Gives the bitmap its background before the first frame.
    Draw();
}

THostStage::~THostStage() {
    // Looks at the map anew each time round, so a sprite that an end event places is ended as
    // well.
    while (!Sprites.empty())
        Remove(Sprites.rbegin()->first);
    Pressed.reset();
    Owner.SetActiveMovie(nullptr);
    // The movie points at this stage's FrameNumber and may be held by others, so it has to let go
    // before the stage's memory does.
    Movie->Close();
    // Both go before the context's device does.
    Movie.Reset();
    Context.Reset();
    // The device context goes first, because GDI does not delete a bitmap that is still selected
    // into one.
    DeleteDC(StageDC);
    DeleteObject(StageBitmap);
    DeleteObject(Background);
}

TResult THostStage::Place(int32_t channel, THostAsset& asset, const host::THostRect& rect) {
    // The old sprite ends before the asset is asked, so a refusal leaves the channel empty.
    Remove(channel);
    Owner.NoteModuleTurn();
    TResult result = ResultOk;
    THostRef<IXtraSpriteActor> actor = asset.NewActor(&result);
    // A missing actor is never reported as success, even when the asset left the code at ResultOk.
    if (!actor)
        return result == ResultOk ? ResultFailed : result;
    auto sprite = std::make_shared<TSprite>();
    sprite->Channel = channel;
    sprite->Actor = std::move(actor);
    sprite->Rect = rect;
    sprite->Callback = THostRef(new THostSpriteCallback(Owner, &Handlers, channel));
    sprite->Actor->SetCallback(sprite->Callback.Get());
    // No box has to be vacated for the new sprite: its Painted is empty, and Update draws such a
    // sprite every time.
    Sprites[channel] = std::move(sprite);
    return ResultOk;
}

void THostStage::Remove(int32_t channel) {
    const auto found = Sprites.find(channel);
    if (found == Sprites.end())
        return;
    // This reference keeps the actor through its end event. The entry leaves the map first, so a
    // Remove of the same channel from within that event finds nothing and the event is not sent
    // twice.
    const TSpriteRef sprite = found->second;
    Sprites.erase(found);
    Vacate(sprite->Box());
    Owner.NoteModuleTurn();
    if (Pressed == sprite)
        Pressed.reset();
    TMoaSpriteEvent event{};
    event.Kind = kMoaSpriteEvent_EndSprite;
    int32_t value = 0;
    int32_t handled = 0;
    sprite->Actor->Event(&event, &value, &handled);
}

void THostStage::Move(int32_t channel, const host::THostRect& rect) {
    if (const TSpriteRef sprite = Find(channel)) {
        Vacate(sprite->Box());
        sprite->Rect = rect;
        // Emptied for two reasons: Box would otherwise still cover the old place, and an empty
        // Painted makes the next Update draw the sprite at the new one.
        sprite->Painted = {};
    }
}

void THostStage::Vacate(const RECT& box) {
    // A script that moves a sprite many times between two frames leaves one box to draw.
    constexpr size_t MostBoxes = 32;
    // The 33rd box is merged with the 32 kept ones into a single box, after which 31 more fit
    // before the next merge. The merged box may cover ground no sprite left, which costs drawing
    // but misses nothing.
    if (Vacated.size() == MostBoxes) {
        const RECT all = std::accumulate(Vacated.begin(), Vacated.end(), box, Union);
        Vacated.assign(1, all);
        return;
    }
    Vacated.push_back(box);
}

void THostStage::SetBackColor(int32_t channel, uint32_t rgb) {
    if (const TSpriteRef sprite = Find(channel)) {
        // The box is given up and Painted emptied as in Move, so the next Update fills and draws
        // this place again.
        Vacate(sprite->Box());
        sprite->BackColor = rgb & 0xFFFFFF;
        sprite->Painted = {};
    }
}

bool THostStage::Has(int32_t channel) const {
    return Sprites.contains(channel);
}

IXtraSpriteActor* THostStage::Actor(int32_t channel) const {
    const TSpriteRef sprite = Find(channel);
    return sprite ? sprite->Actor.Get() : nullptr;
}

// The map's order gives ascending channels. Callers walk this copy, since events sent on the way
// may change the map.
std::vector<THostStage::TSpriteRef> THostStage::InOrder() const {
    std::vector<TSpriteRef> sprites;
    for (const auto& [channel, sprite] : Sprites)
        sprites.push_back(sprite);
    return sprites;
}

THostStage::TSpriteRef THostStage::Find(int32_t channel) const {
    const auto found = Sprites.find(channel);
    return found != Sprites.end() ? found->second : nullptr;
}

THostAnswer THostStage::GetProp(int32_t channel, std::string_view name) {
    Owner.NoteModuleTurn();
    // The local reference keeps the actor alive through the call, even if the module's code has
    // its own sprite removed.
    const TSpriteRef sprite = Find(channel);
    if (!sprite)
        return {ResultPropertyNotHandled, {}};
    return HostGetProp(Owner.Values(), sprite->Actor.Get(),
                       TMoaMmSymbol(Owner.Values().Symbol(name)));
}

TResult THostStage::SetProp(int32_t channel, std::string_view name, const host::TValue& value) {
    Owner.NoteModuleTurn();
    const TSpriteRef sprite = Find(channel);
    if (!sprite)
        return ResultPropertyNotHandled;
    return HostSetProp(Owner.Values(), sprite->Actor.Get(),
                       TMoaMmSymbol(Owner.Values().Symbol(name)), value);
}

THostAnswer THostStage::Call(int32_t channel, std::string_view method,
                             std::span<const host::TValue> arguments) {
    Owner.NoteModuleTurn();
    const TSpriteRef sprite = Find(channel);
    if (!sprite)
        return {ResultCallNotHandled, {}};
    return HostCall(
        Owner.Values(), sprite->Actor.Get(), TMoaMmSymbol(Owner.Values().Symbol(method)),
        host::TValue::Reference(THostValues::SpriteReference(int16_t(channel))), arguments);
}

// Notes no module turn itself: one in each frame would make every Update draw all sprites again.
void THostStage::StepFrame() {
    for (const TSpriteRef& sprite : InOrder()) {
        // An event sent earlier in this round may have removed or replaced the sprite; one no
        // longer in its channel is passed over.
        if (Find(sprite->Channel) == sprite)
            Send(sprite, kMoaSpriteEvent_BeginSprite, {}, 0, 0, {});
    }
    Update();
    // A fresh list, since the first round and the update may have changed the channels.
    for (const TSpriteRef& sprite : InOrder()) {
        if (Find(sprite->Channel) == sprite)
            Send(sprite, kMoaSpriteEvent_Frame, {}, 0, 0, {});
    }
    // Advances last, so handlers called during both rounds read the number of the frame being
    // played.
    ++FrameNumber;
}

void THostStage::Draw() {
    // The whole stage is filled below, which covers any box left behind.
    Vacated.clear();
    const std::vector<TSpriteRef> sprites = InOrder();
    // The answer of Render goes unused, as there is no larger area to fall back on.
    Render({{0, 0, StageWidth, StageHeight}}, sprites);
}

void THostStage::Update() {
    // Taken out as a whole, so that boxes vacated while sprites paint collect in the emptied list
    // for a later drawing.
    std::vector<RECT> areas = std::exchange(Vacated, {});
    // A module's sprite gives no notice when its look changes: every one is drawn again once
    // the module has had a turn, and one that showed nothing yet (asleep) each time.
    const bool moduleRan = Owner.ModuleTurns() != TurnsDrawn;
    std::vector<TSpriteRef> rest = InOrder();
    std::vector<TSpriteRef> drawn;
    std::erase_if(rest, [&](const TSpriteRef& sprite) {
        if (!moduleRan && !IsEmpty(sprite->Painted))
            return false;
        drawn.push_back(sprite);
        areas.push_back(sprite->Box());
        return true;
    });
    // A sprite is drawn whole, so one that overlaps what is drawn again is drawn again too,
    // over its own box.
    for (bool grown = true; grown;) {
        // Repeats until a pass takes nothing, because each sprite taken adds a box that may touch
        // others. With C at 80 to 120 in channel 1, B at 40 to 90 in channel 2 and a changed A at
        // 0 to 50 in channel 3, the first pass passes over C and takes B, and the second takes C
        // through B.
        grown = std::erase_if(rest, [&](const TSpriteRef& sprite) {
                    const RECT box = sprite->Box();
                    if (!std::ranges::any_of(areas,
                                             [&](const RECT& area) { return Overlap(area, box); }))
                        return false;
                    drawn.push_back(sprite);
                    areas.push_back(box);
                    return true;
                }) > 0;
    }
    if (areas.empty())
        return;
    // The passes gathered the sprites in the order they were found; painting needs the lowest
    // channel first so that higher ones cover it.
    std::ranges::sort(drawn, {}, &TSprite::Channel);
    // A sprite that painted outside the filled areas may have covered sprites not drawn again, so
    // everything is drawn anew.
    if (!Render(areas, drawn))
        Draw();
}

bool THostStage::Render(const std::vector<RECT>& areas, const std::vector<TSpriteRef>& sprites) {
    // Read before painting, so a turn noted while sprites paint still counts as new at the next
    // Update.
    TurnsDrawn = Owner.ModuleTurns();
    for (const RECT& area : areas)
        FillRect(StageDC, &area, Background);
    bool inside = true;
    for (const TSpriteRef& sprite : sprites) {
        // Painting an earlier sprite may run code that removes this one.
        if (Find(sprite->Channel) != sprite)
            continue;
        // GDI gathers the bounds of what is drawn between this reset and GetBoundsRect, which
        // makes Painted the box of this sprite alone.
        SetBoundsRect(StageDC, nullptr, DCB_RESET | DCB_ENABLE);
        Paint(*sprite);
        GetBoundsRect(StageDC, &sprite->Painted, DCB_RESET);
        // One single area has to hold the whole painting; a painting spread over two adjoining
        // areas counts as outside. Once false, the result stays false.
        inside = inside &&
                 (IsEmpty(sprite->Painted) || std::ranges::any_of(areas, [&](const RECT& area) {
                      return Contains(area, sprite->Painted);
                  }));
    }
    SetBoundsRect(StageDC, nullptr, DCB_DISABLE);
    return inside;
}

void THostStage::Paint(const TSprite& sprite) {
    TMoaDrawRecord draw{};
    // The record's rectangle runs top, left, bottom, right, unlike RECT.
    draw.Rect = {sprite.Rect.Top, sprite.Rect.Left, sprite.Rect.Bottom, sprite.Rect.Right};
    draw.ForeColor = RecordColor(0);
    draw.BackColor = RecordColor(sprite.BackColor);
    draw.Blend = 100;
    int32_t value = 0;
    sprite.Actor->Image(&draw, &value, Context.Get());
}

THostStage::TSpriteRef THostStage::Under(host::THostPoint point) const {
    // Walks from the highest channel down, since the one drawn last lies on top.
    for (auto it = Sprites.rbegin(); it != Sprites.rend(); ++it) {
        const TSpriteRef& sprite = it->second;
        const host::THostRect& rect = sprite->Rect;
        // A rectangle from 10 to 20 takes the points 10 to 19.
        if (point.H < rect.Left || point.H >= rect.Right || point.V < rect.Top ||
            point.V >= rect.Bottom)
            continue;
        const TMoaPoint at{point.V, point.H};
        // Within its rectangle the actor decides, so a click can fall through to a lower sprite.
        // An actor that writes nothing counts as missed.
        int32_t inside = 0;
        sprite->Actor->PointInside(0, &at, &inside);
        if (inside != 0)
            return sprite;
    }
    return nullptr;
}

int32_t THostStage::Send(const TSpriteRef& sprite, int32_t kind, host::THostPoint point,
                         int32_t key, int32_t modifiers, std::string_view scriptHandler) {
    // With no sprite under the point the script handler still runs, but without a sprite reference
    // as its argument.
    if (!sprite) {
        if (!scriptHandler.empty())
            Handlers.Call(scriptHandler, {});
        return 0;
    }
    // The copy keeps the sprite while its event runs, even if the event removes it.
    const TSpriteRef held = sprite;
    TMoaSpriteEvent event{};
    event.Kind = kind;
    event.V = point.V;
    event.H = point.H;
    event.Key = key;
    event.Modifiers = modifiers;
    event.Key2 = key;
    int32_t value = 0;
    int32_t handled = 0;
    held->Actor->Event(&event, &value, &handled);
    // A sprite that handled the event keeps it from the scripts. Otherwise the named handler is
    // called, and the answer is 0 even if that handler exists.
    if (handled != 0)
        return held->Channel;
    if (!scriptHandler.empty())
        Handlers.Call(scriptHandler, {host::TValue::Reference(
                                         THostValues::SpriteReference(int16_t(held->Channel)))});
    return 0;
}

// Unlike Send, this never turns to the script handlers. The event is a copy, so what the actor
// writes into it does not reach the caller.
int32_t THostStage::Deliver(int32_t channel, TMoaSpriteEvent event) {
    Owner.NoteModuleTurn();
    const TSpriteRef sprite = Find(channel);
    if (!sprite)
        return 0;
    int32_t value = 0;
    int32_t handled = 0;
    sprite->Actor->Event(&event, &value, &handled);
    return handled;
}

int32_t THostStage::MouseDown(host::THostPoint point, int32_t modifiers, bool right) {
    Owner.NoteModuleTurn();
    // Set before the event goes out. A Remove during the event may clear this member, which Send
    // was given by reference; the copy made there carries the sprite through.
    Pressed = Under(point);
    return Send(Pressed, right ? kMoaSpriteEvent_RightMouseDown : kMoaSpriteEvent_MouseDown, point,
                0, modifiers, right ? "rightMouseDown" : "mouseDown");
}

int32_t THostStage::MouseUp(host::THostPoint point, int32_t modifiers, bool right) {
    Owner.NoteModuleTurn();
    // Clearing the press makes it serve one release only. The sprite gets that release even when
    // the pointer has left it since.
    TSpriteRef target = std::exchange(Pressed, nullptr);
    if (target && Find(target->Channel) != target)
        target = nullptr;
    // A release without a press, or one whose sprite is gone, goes to what lies under the point
    // now.
    if (!target)
        target = Under(point);
    return Send(target, right ? kMoaSpriteEvent_RightMouseUp : kMoaSpriteEvent_MouseUp, point, 0,
                modifiers, right ? "rightMouseUp" : "mouseUp");
}

int32_t THostStage::MouseMove(host::THostPoint point) {
    Owner.NoteModuleTurn();
    // Names no script handler, so a move that the sprite leaves unhandled ends here.
    return Send(Under(point), kMoaSpriteEvent_MouseMove, point, 0, 0, {});
}

int32_t THostStage::KeyDown(host::THostPoint point, int32_t key, int32_t modifiers) {
    Owner.NoteModuleTurn();
    // There is no keyboard focus: the point alone chooses the sprite, and the key code travels in
    // the event.
    return Send(Under(point), kMoaSpriteEvent_KeyDown, point, key, modifiers, "keyDown");
}

int32_t THostStage::KeyUp(host::THostPoint point, int32_t key, int32_t modifiers) {
    Owner.NoteModuleTurn();
    return Send(Under(point), kMoaSpriteEvent_KeyUp, point, key, modifiers, "keyUp");
}

THostRgbImage THostStage::Snapshot() const {
    THostRgbImage image;
    image.Width = StageWidth;
    image.Height = StageHeight;
    image.Rgb.resize(size_t(StageWidth) * size_t(StageHeight) * 3);
    const auto* bits = static_cast<const uint8_t*>(StageBits);
    for (size_t pixel = 0; pixel < size_t(StageWidth) * size_t(StageHeight); ++pixel) {
        // The bitmap stores blue, green, red and an unused byte, so the order is turned round:
        // pixel 1 takes bytes 6, 5 and 4 into places 3, 4 and 5.
        image.Rgb[pixel * 3] = bits[pixel * 4 + 2];
        image.Rgb[pixel * 3 + 1] = bits[pixel * 4 + 1];
        image.Rgb[pixel * 3 + 2] = bits[pixel * 4];
    }
    return image;
}

// The leading :: in the body is needed, because this member's name hides the free function that
// writes the file.
void THostStage::WritePng(const std::filesystem::path& path) const {
    ::WritePng(path, Snapshot());
}

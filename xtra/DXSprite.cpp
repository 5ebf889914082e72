/*
 * Connects the host's sprite calls to virtual methods that a subclass overrides. The host enters
 * through TDXSpriteOps, which stops exceptions from the overrides and forwards drawing to Draw and
 * events to Dispatch. Drawing and property access do nothing until event kind 14 has activated the
 * sprite. Each active draw records the sprite's rectangle, and later events and hit tests are
 * measured against it. In the other direction, SendEvent reaches the movie's scripts through
 * whichever callback interface SetCallback found.
 */
#include "xtra/DXSprite.h"

#include "xtra/DXMovie.h"

#include <algorithm>
#include <cstring>

namespace {

// The frame the host's movie shows; nothing when the host gives no movie.
// The current frame of the movie from GetMovie; nothing when the host gives no movie.
std::optional<int32_t> MovieFrame(TDXClass& sprite) {
    const auto movie = sprite.GetMovie();
    if (!movie)
        return std::nullopt;
    return movie->GetFrame();
}

uint8_t ModifierSet(int32_t flags) {
    uint8_t set = 0;
    if (flags & kMoaModifier_Shift)
        set |= SpriteModifierShift;
    // Control and Command share one bit, so Shift with Command gives 0x1 | 0x2 = 0x3.
    if (flags & (kMoaModifier_Control | kMoaModifier_Command))
        set |= SpriteModifierControl;
    return set;
}

// A block of host values from the host allocator, released and freed when it goes.
class THostValueBlock {
public:
    THostValueBlock(TDXClass& owner, IMoaMmValue* values, int32_t count)
        : Owner(owner), Values(values), Count(count) {
        if (count > 0) {
            // One value is counted as 8 bytes, so three values ask the host for 24.
            Items = static_cast<TMoaMmValue*>(owner.HostAlloc(uint32_t(count) * 8));
            // The destructor releases every slot, including those never filled, so none may hold
            // leftover bytes.
            if (Items != nullptr)
                std::memset(Items, 0, size_t(count) * 8);
        }
    }
    ~THostValueBlock() {
        if (Items == nullptr)
            return;
        // The values go back to the host first, because freeing the block loses the only record of
        // them.
        for (int32_t i = 0; i < Count; ++i)
            Values->ValueRelease(&Items[i]);
        Owner.HostFree(Items);
    }
    // A copy would release the same values and free the same memory twice.
    THostValueBlock(const THostValueBlock&) = delete;
    THostValueBlock& operator=(const THostValueBlock&) = delete;

    // False when the host gave no memory for a block that needs some.
    bool Ready() const { return Count == 0 || Items != nullptr; }
    TMoaMmValue* Items = nullptr;

private:
    TDXClass& Owner;
    // Held without a reference, so the interface has to outlive the block; SendEvent declares its
    // own reference before the block for that reason.
    IMoaMmValue* Values;
    int32_t Count;
};

} // namespace

const TDXHandlerTable& TDXSprite::NamedHandlers() {
    static const TDXHandlerTable table(nullptr, {});
    return table;
}

void TDXSprite::PrepareInstance() {
    OwnerAsset = AssetBeingCreated();
    // The asset keeps a plain pointer, which the destructor takes out again.
    if (OwnerAsset != nullptr)
        OwnerAsset->Sprites.push_back(this);
    // Starts empty because the base GetSpriteCaps leaves it untouched. A class answering 0x05 gets
    // CapBit0 and Buffered.
    uint8_t caps = 0;
    ClassType().GetSpriteCaps(caps);
    CapBit0 = (caps & SpriteCapBit0) != 0;
    CapBit1 = (caps & SpriteCapBit1) != 0;
    Buffered = (caps & SpriteCapBufferedPaint) != 0;
    CapBit3 = (caps & SpriteCapBit3) != 0;
}

TDXSprite::~TDXSprite() {
    // The image wraps the bitmap's bits, so it goes before the bitmap is freed.
    BufferImage.Reset();
    FreeDIB(BufferBitmap, BufferDC);
    if (OwnerAsset != nullptr)
        std::erase(OwnerAsset->Sprites, this);
}

void* TDXSprite::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IXtraAux, IXtraSpriteActor>(this, id);
    return found != nullptr ? found : TDXClass::FindInterface(id);
}

// Before the first active draw both sizes are 0 and no point is inside; at width 100, x = 99 is
// inside and x = 100 is not. The callers here read the inside argument and not the return value,
// so an override has to set it.
bool TDXSprite::HitTest(int32_t x, int32_t y, bool& inside) {
    inside = x >= 0 && y >= 0 && x < SpriteWidth && y < SpriteHeight;
    return inside;
}

std::optional<TDXRef<TDXValue>> TDXSprite::SendEvent(TMoaMmSymbol handler, IDXArgList* arguments) {
    // The script that runs may drop the last reference to this sprite while the call is still
    // using it.
    const TDXKeepAlive keep(*this);
    const TDXRef<IMoaMmValue> values = GetValueInterface();
    if (!values)
        return std::nullopt;
    // Stays null when the arguments offer no IDXArgListAccess; the event then goes out without
    // arguments.
    TDXArgList* list = nullptr;
    if (auto access = DXQuery<IDXArgListAccess>(arguments))
        list = static_cast<TDXArgList*>(access->GetObject());
    const int32_t count = list != nullptr ? list->Count() : 0;

    // This callback takes precedence when both are present. It yields no answer, so the caller
    // gets nothing even after the event was sent.
    if (HostAwCallback) {
        // The local reference keeps the callback alive if the host sets another one during the
        // event.
        const TDXRef<IMoaAwSpriteCallback> callback = HostAwCallback;
        THostValueBlock block(*this, values.Get(), count);
        if (!block.Ready())
            return std::nullopt;
        if (list != nullptr)
            list->StoreToHost(values.Get(), block.Items, count, 0);
        callback->SendEvent(handler, count, block.Items);
        return std::nullopt;
    }
    if (!HostDrCallback)
        return std::nullopt;
    const TDXRef<IMoaDrSpriteCallback> callback = HostDrCallback;
    // Slot 0 is for the sprite reference and the arguments follow it, so two arguments need a
    // block of three.
    THostValueBlock block(*this, values.Get(), count + 1);
    if (!block.Ready())
        return std::nullopt;
    int32_t number = 0;
    callback->GetSpriteRef(&number);
    if (list != nullptr)
        list->StoreToHost(values.Get(), block.Items, count, 1);
    if (auto references = DXQuery<IHostReferences>(values.Get()))
        references->SpriteToValue(int16_t(number), &block.Items[0]);
    TMoaMmValue result{};
    int32_t found = 0;
    callback->CallHandler(handler, count + 1, block.Items, &result, &found);
    TDXRef<TDXValue> answer(new TDXValue());
    // The result lies outside the block, so it needs its own release, and only after the answer
    // has read it.
    answer->FromHost(values.Get(), &result);
    values->ValueRelease(&result);
    return answer;
}

void TDXSprite::Draw(const TMoaDrawRecord& draw, IMoaMmGC* gc) {
    if (!IsActive)
        return;
    // Recorded before painting, since PaintBuffered and overrides of Paint read these values. A
    // rectangle from 10 to 110 gives a width of 100.
    Background = ColorToRGB(draw.BackColor);
    SpriteLeft = draw.Rect.Left;
    SpriteTop = draw.Rect.Top;
    SpriteWidth = draw.Rect.Right - draw.Rect.Left;
    SpriteHeight = draw.Rect.Bottom - draw.Rect.Top;

    TMoaNativeGCInfo info{};
    gc->GetNativeGCInfo(&info);
    const HDC dc = info.DC;
    // Reports changes only. GCInfoValue starts at 0, so a first value of 0 causes no call.
    if (info.Type == kMoaNativeGC_WinDC && info.Value != GCInfoValue) {
        GCInfoValue = info.Value;
        GCInfoChanged(GCInfoValue);
    }
    // Whatever Paint selects into the host's device context is undone by the matching RestoreDC,
    // which is reached even when Paint raises.
    SaveDC(dc);
    const int32_t oldRop = SetROP2(dc, R2_COPYPEN);
    if (Buffered) {
        PaintBuffered(draw, gc);
    } else {
        // Here the rectangle is in the draw record's coordinates, while the buffered path passes
        // one starting at 0, 0. Paint therefore has to position itself by the rectangle it is
        // given.
        try {
            Paint(dc, RECT{SpriteLeft, SpriteTop, draw.Rect.Right, draw.Rect.Bottom});
        } catch (...) {
        }
    }
    SetROP2(dc, oldRop);
    RestoreDC(dc, -1);
}

void TDXSprite::PaintBuffered(const TMoaDrawRecord& draw, IMoaMmGC* gc) {
    // The buffer is kept between draws and rebuilt only for a new size. The wrapping image is
    // dropped first because it refers to the old bits.
    if (BufferWidth != SpriteWidth || BufferHeight != SpriteHeight) {
        BufferImage.Reset();
        FreeDIB(BufferBitmap, BufferDC);
        CreateDIB24(SpriteWidth, SpriteHeight, BufferBitmap, BufferDC, BufferInfo, BufferBits);
        if (auto utilities = DXQuery<IHostMmUtilities>(GetCallback().Get())) {
            const TMoaNativeBitmap bitmap{2, 0, &BufferInfo, BufferBits, 0};
            utilities->WrapBitmap(&bitmap, BufferImage.Put());
        }
        BufferWidth = SpriteWidth;
        BufferHeight = SpriteHeight;
    }
    const RECT whole{0, 0, SpriteWidth, SpriteHeight};
    // The buffer still holds the previous picture, so it is filled with the background before each
    // paint.
    const HBRUSH brush = CreateSolidBrush(Background);
    FillRect(BufferDC, &whole, brush);
    DeleteObject(brush);
    try {
        Paint(BufferDC, whole);
    } catch (...) {
    }
    // The fields run top, left, bottom, right, unlike a Windows RECT: a sprite 100 wide and 40
    // high gives 0, 0, 40, 100.
    const TMoaRect source{0, 0, SpriteHeight, SpriteWidth};
    gc->Blit(&draw, BufferImage.Get(), &source, draw.Ink, &draw.ForeColor, 0);
}

// Outside authoring, a movie still on frame 1 holds activation back until the latch is set, either
// by a later event 14 past frame 1 or by event 15. With the latch set, the frame no longer
// matters. A host without a movie does not hold it back.
void TDXSprite::Activate(bool& handled) {
    if (!ActivationLatch()) {
        const auto frame = IsAuthoring() ? std::optional<int32_t>() : MovieFrame(*this);
        if (IsAuthoring() || !frame || *frame > 1)
            SetActivationLatch();
    }
    if (!ActivationLatch())
        return;
    // Set before the override runs, so Activated already sees an active sprite.
    IsActive = true;
    Activated(handled);
}

bool TDXSprite::Dispatch(const TMoaSpriteEvent& event) {
    bool handled = false;
    // Relative to the last recorded rectangle: an event at 130 with the sprite's left edge at 100
    // gives x = 30.
    const int32_t x = event.H - SpriteLeft;
    const int32_t y = event.V - SpriteTop;
    // Releasing the button outside the sprite goes to a separate method, so an override can cancel
    // a press that began inside.
    const auto release = [&](bool alternate) {
        bool inside = false;
        HitTest(x, y, inside);
        if (inside)
            MouseUp(alternate, x, y, handled);
        else
            MouseUpOutside(alternate, x, y, handled);
    };
    switch (event.Kind) {
    case 1:
    case 2:
        MouseDown(false, x, y, handled);
        break;
    case 3:
    case 4:
        release(false);
        break;
    case 5:
    case 6:
        MouseDown(true, x, y, handled);
        break;
    case 7:
    case 8:
        release(true);
        break;
    case 9:
        KeyDown(event.Key, ModifierSet(event.Modifiers), event.Key2, handled);
        break;
    case 10:
        KeyUp(event.Key, ModifierSet(event.Modifiers), event.Key2, handled);
        break;
    case 11:
        HostEvent11(true);
        break;
    case 12:
        HostEvent11(false);
        break;
    case 13:
        HostEvent13();
        break;
    case 14:
        Activate(handled);
        break;
    case 15:
        if (IsActive)
            HostEvent15(handled);
        // Set even for an inactive sprite, so the next event 14 activates it whatever the frame.
        SetActivationLatch();
        break;
    case 16:
        try {
            HostEvent16();
        } catch (...) {
        }
        break;
    case 17:
        try {
            HostEvent17();
        } catch (...) {
        }
        break;
    case 23:
        HostEvent23(handled);
        break;
    case 24:
        HostEvent24(handled);
        break;
    case 25:
        // No hit test comes first, so x and y may be negative or beyond the sprite's size.
        MouseMove(x, y, handled);
        break;
    default:
        break;
    }
    return handled;
}

// ---------------------------------------------------------------------------------------------
// Host operations

TDXSprite& TDXSpriteOps::Sprite() {
    // Valid only because TDXSpriteOps is used as a base of TDXSprite; an object of any other kind
    // would break this cast.
    return static_cast<TDXSprite&>(*this);
}

TResult XTRA_CALL TDXSpriteOps::GetProp(TMoaMmSymbol symbol, TMoaMmValue* value) {
    TDXSprite& sprite = Sprite();
    if (!sprite.IsActive)
        return ResultPropertyNotHandled;
    // Property code may release the sprite, so a reference is held until the call returns.
    const TDXKeepAlive keep(sprite);
    try {
        return DXReadProperty(sprite, symbol, value,
                              [&](TMoaMmSymbol name, TDXValue& result, bool& handled) {
                                  sprite.GetProperty(name, result, handled);
                              });
    } catch (...) {
        return ResultPropertyNotHandled;
    }
}

TResult XTRA_CALL TDXSpriteOps::SetProp(TMoaMmSymbol symbol, const TMoaMmValue* value) {
    TDXSprite& sprite = Sprite();
    if (!sprite.IsActive)
        return ResultPropertyNotHandled;
    const TDXKeepAlive keep(sprite);
    try {
        return DXWriteProperty(
            sprite, symbol, value, [](TDXValue&) {},
            [&](TMoaMmSymbol name, TDXValue& newValue, bool& handled) {
                sprite.SetProperty(name, newValue, handled);
            });
    } catch (...) {
        return ResultPropertyNotHandled;
    }
}

// Unlike the property calls, this does not test IsActive, so methods can be called before
// activation.
TResult XTRA_CALL TDXSpriteOps::CallFunction(TMoaMmSymbol method, int32_t count,
                                             const TMoaMmValue* arguments, TMoaMmValue* result) {
    TDXSprite& sprite = Sprite();
    const TDXKeepAlive keep(sprite);
    try {
        return DXCallMethod(sprite, sprite.Depth, method, count, arguments, result,
                            [&](TMoaMmSymbol name, TDXArgList& list, TDXValue& value,
                                bool& handled) { sprite.CallMethod(name, list, value, handled); });
    } catch (...) {
        return ResultCallNotHandled;
    }
}

// One callback is kept under up to three interfaces. An interface it does not offer leaves that
// reference empty, which is how SendEvent picks its route.
TResult XTRA_CALL TDXSpriteOps::SetCallback(IMoaMmSpriteCallback* callback) {
    TDXSprite& sprite = Sprite();
    sprite.HostCallback = TDXRef<IMoaMmSpriteCallback>(callback);
    sprite.HostDrCallback = DXQuery<IMoaDrSpriteCallback>(callback);
    sprite.HostAwCallback = DXQuery<IMoaAwSpriteCallback>(callback);
    return ResultOk;
}

TResult XTRA_CALL TDXSpriteOps::NotifySprite(int32_t value1, int32_t value2) {
    try {
        Sprite().Notify(value1, value2);
    } catch (...) {
    }
    return ResultOk;
}

TResult XTRA_CALL TDXSpriteOps::GetCaps(TMoaSpriteCaps* caps) {
    if (caps == nullptr)
        return ResultOk;
    TDXSprite& sprite = Sprite();
    bool bit0 = false;
    bool bit1 = false;
    try {
        bit0 = sprite.HasCapBit0();
        // The second bit counts only together with the first; without it HasCapBit1 is not even
        // called.
        bit1 = bit0 && sprite.HasCapBit1();
    } catch (...) {
    }
    // With the first bit set the flags are 0xEA | 4 = 0xEE.
    caps->Flags = 0xEA | (bit0 ? 4 : 0);
    caps->Second = bit1 ? 2 : 0;
    caps->Third = 0;
    caps->Fourth = sprite.CapBit3 ? 2 : 1;
    return ResultOk;
}

TResult XTRA_CALL TDXSpriteOps::SetLink(int32_t value, IMoaMmSpriteLink* link) {
    if (link != nullptr)
        link->Link(value);
    return ResultOk;
}

TResult XTRA_CALL TDXSpriteOps::PointInside(int32_t, const TMoaPoint* point, int32_t* inside) {
    TDXSprite& sprite = Sprite();
    bool in = false;
    try {
        if (point != nullptr)
            sprite.HitTest(point->H - sprite.SpriteLeft, point->V - sprite.SpriteTop, in);
    } catch (...) {
        in = false;
    }
    // The host receives -1 for true and 0 for false; a null point or an exception counts as
    // outside.
    if (inside != nullptr)
        *inside = in ? -1 : 0;
    return ResultOk;
}

TResult XTRA_CALL TDXSpriteOps::Image(const TMoaDrawRecord* draw, int32_t*, IMoaMmGC* gc) {
    if (draw == nullptr || gc == nullptr)
        return ResultOk;
    TDXSprite& sprite = Sprite();
    // Draw goes on using the sprite after Paint returns, so it must survive whatever Paint does.
    const TDXKeepAlive keep(sprite);
    try {
        sprite.Draw(*draw, gc);
    } catch (...) {
    }
    return ResultOk;
}

TResult XTRA_CALL TDXSpriteOps::Event(const TMoaSpriteEvent* event, int32_t*, int32_t* handled) {
    bool done = false;
    if (event != nullptr) {
        TDXSprite& sprite = Sprite();
        const TDXKeepAlive keep(sprite);
        try {
            done = sprite.Dispatch(*event);
        } catch (...) {
            done = false;
        }
    }
    // An exception in an event method reports the event as not handled, even if the method had set
    // its flag before raising.
    if (handled != nullptr)
        *handled = done ? -1 : 0;
    return ResultOk;
}

// Defaults of the virtual methods

bool TDXSprite::HasCapBit0() {
    return CapBit0;
}

bool TDXSprite::HasCapBit1() {
    return CapBit1;
}

// Leaving the flag alone keeps it false, so an override must set it for a property it knows.
void TDXSprite::GetProperty(TMoaMmSymbol, TDXValue&, bool&) {}

void TDXSprite::SetProperty(TMoaMmSymbol, TDXValue&, bool&) {}

void TDXSprite::CallMethod(TMoaMmSymbol, TDXArgList&, TDXValue&, bool&) {}

void TDXSprite::Notify(int32_t, int32_t) {}

// In buffered mode a sprite without its own Paint still shows its background fill.
void TDXSprite::Paint(HDC, const RECT&) {}

void TDXSprite::GCInfoChanged(int32_t) {}

void TDXSprite::HostEvent23(bool&) {}

void TDXSprite::HostEvent24(bool&) {}

void TDXSprite::MouseMove(int32_t, int32_t, bool&) {}

void TDXSprite::MouseDown(bool, int32_t, int32_t, bool&) {}

void TDXSprite::MouseUp(bool, int32_t, int32_t, bool&) {}

void TDXSprite::MouseUpOutside(bool, int32_t, int32_t, bool&) {}

void TDXSprite::KeyDown(int32_t, uint8_t, int32_t, bool&) {}

void TDXSprite::KeyUp(int32_t, uint8_t, int32_t, bool&) {}

// Without a flag to set, this event is reported to the host as not handled.
void TDXSprite::HostEvent13() {}

void TDXSprite::Activated(bool&) {}

void TDXSprite::HostEvent15(bool&) {}

void TDXSprite::HostEvent16() {}

void TDXSprite::HostEvent17() {}

// Receives true for event kind 11 and false for kind 12.
void TDXSprite::HostEvent11(bool) {}

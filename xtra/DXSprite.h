#pragma once

// The base of every sprite actor: an asset's presence on the stage. It draws (directly or
// through an off-screen buffer), answers hit tests and events, and sends script events to the
// movie on the sprite's behalf.

#include "xtra/DXAsset.h"
#include "xtra/DXGraphics.h"

#include <optional>

// Bits of a sprite class's capability set (GetSpriteCaps).
inline constexpr uint8_t SpriteCapBit0 = 0x01;
inline constexpr uint8_t SpriteCapBit1 = 0x02;
inline constexpr uint8_t SpriteCapBufferedPaint = 0x04;
inline constexpr uint8_t SpriteCapBit3 = 0x08;

// The modifier set of KeyDown and KeyUp.
inline constexpr uint8_t SpriteModifierShift = 0x1;
inline constexpr uint8_t SpriteModifierControl = 0x2;

class TDXSprite;

// The sprite's host-facing operations; each one turns into virtual methods of TDXSprite.
class TDXSpriteOps : public TDXHostInterface<TDXSprite, IXtraSpriteActor> {
public:
    TResult XTRA_CALL GetProp(TMoaMmSymbol symbol, TMoaMmValue* value) final;
    TResult XTRA_CALL SetProp(TMoaMmSymbol symbol, const TMoaMmValue* value) final;
    TResult XTRA_CALL CallFunction(TMoaMmSymbol method, int32_t count, const TMoaMmValue* arguments,
                                   TMoaMmValue* result) final;
    TResult XTRA_CALL SetCallback(IMoaMmSpriteCallback* callback) final;
    TResult XTRA_CALL NotifySprite(int32_t value1, int32_t value2) final;
    TResult XTRA_CALL GetCaps(TMoaSpriteCaps* caps) final;
    TResult XTRA_CALL SetLink(int32_t value, IMoaMmSpriteLink* link) final;
    TResult XTRA_CALL PointInside(int32_t reserved, const TMoaPoint* point, int32_t* inside) final;
    TResult XTRA_CALL Image(const TMoaDrawRecord* draw, int32_t* value, IMoaMmGC* gc) final;
    TResult XTRA_CALL Event(const TMoaSpriteEvent* event, int32_t* value, int32_t* handled) final;

private:
    TDXSprite& Sprite();
};

class TDXSprite : public TDXClass, public TDXAuxOps<TDXSprite>, public TDXSpriteOps {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::Sprite;

    static const TDXHandlerTable& NamedHandlers();
    // The class's capability set (SpriteCap bits); the base answers the empty set.
    static void GetSpriteCaps(uint8_t&) {}

    // Links the asset being created and takes over the class's capabilities.
    void PrepareInstance() override;

    // X and Y are relative to the sprite's top-left corner. Handled starts false. Paint,
    // Notify, HostEvent16 and HostEvent17 may raise; the other event methods, HitTest,
    // GCInfoChanged and the capability methods must not.
    virtual bool HasCapBit0();
    virtual bool HasCapBit1();
    virtual void GetProperty(TMoaMmSymbol symbol, TDXValue& value, bool& handled);
    virtual void SetProperty(TMoaMmSymbol symbol, TDXValue& value, bool& handled);
    virtual void CallMethod(TMoaMmSymbol method, TDXArgList& arguments, TDXValue& result,
                            bool& handled);
    virtual void Notify(int32_t value1, int32_t value2);
    virtual void Paint(HDC dc, const RECT& rect);
    virtual void GCInfoChanged(int32_t value);
    // Inside is 0 <= X < Width and 0 <= Y < Height.
    virtual bool HitTest(int32_t x, int32_t y, bool& inside);
    virtual void HostEvent23(bool& handled);
    virtual void HostEvent24(bool& handled);
    virtual void MouseMove(int32_t x, int32_t y, bool& handled);
    virtual void MouseDown(bool alternate, int32_t x, int32_t y, bool& handled);
    virtual void MouseUp(bool alternate, int32_t x, int32_t y, bool& handled);
    virtual void MouseUpOutside(bool alternate, int32_t x, int32_t y, bool& handled);
    virtual void KeyDown(int32_t key, uint8_t modifiers, int32_t key2, bool& handled);
    virtual void KeyUp(int32_t key, uint8_t modifiers, int32_t key2, bool& handled);
    virtual void HostEvent13();
    virtual void Activated(bool& handled);
    virtual void HostEvent15(bool& handled);
    virtual void HostEvent16();
    virtual void HostEvent17();
    virtual void HostEvent11(bool value);

    // Calls the handler in the movie's scripts for this sprite; the host's answer when it
    // gives one (through the movie's callback only).
    std::optional<TDXRef<TDXValue>> SendEvent(TMoaMmSymbol handler, IDXArgList* arguments);

    // The asset that created this sprite; null once that asset is destroyed.
    TDXAsset* Asset() const { return OwnerAsset; }
    // The host's callbacks, no reference added; valid until the host sets others.
    IMoaMmSpriteCallback* Callback() const { return HostCallback.Get(); }
    IMoaDrSpriteCallback* DrCallback() const { return HostDrCallback.Get(); }
    IMoaAwSpriteCallback* AwCallback() const { return HostAwCallback.Get(); }
    bool BufferedPaint() const { return Buffered; }
    bool Active() const { return IsActive; }
    int32_t Left() const { return SpriteLeft; }
    int32_t Top() const { return SpriteTop; }
    int32_t Width() const { return SpriteWidth; }
    int32_t Height() const { return SpriteHeight; }
    uint32_t BackColor() const { return Background; }
    int32_t GCValue() const { return GCInfoValue; }
    int32_t CallDepth() const { return Depth; }
    int32_t BufWidth() const { return BufferWidth; }
    int32_t BufHeight() const { return BufferHeight; }
    HDC BufDC() const { return BufferDC; }
    void* BufBits() const { return BufferBits; }

protected:
    ~TDXSprite() override;

    void* FindInterface(const TGUID& id) override;

private:
    friend class TDXSpriteOps;
    friend class TDXAsset;

    void Draw(const TMoaDrawRecord& draw, IMoaMmGC* gc);
    void PaintBuffered(const TMoaDrawRecord& draw, IMoaMmGC* gc);
    void Activate(bool& handled);
    bool Dispatch(const TMoaSpriteEvent& event);

    bool CapBit0 = false;
    bool CapBit1 = false;
    bool Buffered = false;
    bool CapBit3 = false;
    TDXRef<IMoaMmSpriteCallback> HostCallback;
    TDXRef<IMoaDrSpriteCallback> HostDrCallback;
    TDXRef<IMoaAwSpriteCallback> HostAwCallback;
    TDXAsset* OwnerAsset = nullptr;
    int32_t SpriteLeft = 0;
    int32_t SpriteTop = 0;
    int32_t SpriteWidth = 0;
    int32_t SpriteHeight = 0;
    int32_t GCInfoValue = 0;
    uint32_t Background = 0;
    int32_t Depth = 0;
    bool IsActive = false;
    int32_t BufferWidth = 0;
    int32_t BufferHeight = 0;
    HBITMAP BufferBitmap = nullptr;
    HDC BufferDC = nullptr;
    BITMAPINFOHEADER BufferInfo{};
    void* BufferBits = nullptr;
    TDXRef<IMoaUnknown> BufferImage;
};

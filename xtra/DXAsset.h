#pragma once

// The base of every cast-member type (asset) the module offers, the description an asset class
// gives of itself, and the list of script events it can send.

#include "xtra/DXClasses.h"
#include "xtra/DXHandlers.h"
#include "xtra/DXMovie.h"
#include "xtra/DXStreams.h"

#include <string>
#include <vector>

inline constexpr TGUID IID_IDXAwEvent = MakeGUID("{4EE0AFFE-7268-4415-8846-9539732288DD}");
inline constexpr TGUID IID_IDXAwEvents = MakeGUID("{F0E6F5B2-C8F3-4EB3-B95B-DA78582D08C5}");

struct IDXAwEvent : IMoaUnknown {
    static constexpr TGUID ID = IID_IDXAwEvent;
    // Answers this same event (with a reference), so that calls chain.
    virtual void XTRA_CALL AddParam(std::string_view name, TDXValueKind kind,
                                    IDXAwEvent** event) = 0;
};

struct IDXAwEvents : IMoaUnknown {
    static constexpr TGUID ID = IID_IDXAwEvents;
    // The new event comes with a reference for the caller.
    virtual void XTRA_CALL Add(std::string_view name, std::string_view comment,
                               IDXAwEvent** event) = 0;
    // One line per event: name, parameters, " -- " and the comment when there is one.
    virtual std::string XTRA_CALL GetText() = 0;
};

// Bits of TDXAssetInfo::Caps.
inline constexpr uint8_t AssetCapNoAutoSize = 0x20;

// What an asset class tells about itself. Everything starts zeroed and empty.
struct TDXAssetInfo {
    std::string Symbol;
    std::string DisplayName;
    std::string DisplayCategory;
    // Base name of the icon resources; empty means "DXLIB_ICON".
    std::string IconName;
    // The sprite class the host instantiates for this asset (&TDXClassOf<T>::Instance).
    const TDXClassType* SpriteClass = nullptr;
    uint8_t Caps = 0;
    // 0 means 32.
    int32_t DefaultWidth = 0;
    int32_t DefaultHeight = 0;
    bool SafeForShockwave = false;
    // Given only when the event list is asked for; a class adds its events when it is there.
    TDXRef<IDXAwEvents> Events;
};

class TDXAwEvent : public TDXObject, public TDXInterface<TDXAwEvent, IDXAwEvent> {
public:
    TDXAwEvent(std::string_view name, std::string_view comment) : Name(name), Comment(comment) {}

    void XTRA_CALL AddParam(std::string_view name, TDXValueKind kind, IDXAwEvent** event) override;

    const std::string Name;
    const std::string Comment;
    const std::string& Params() const { return ParamText; }

protected:
    void* FindInterface(const TGUID& id) override;

private:
    std::string ParamText;
};

class TDXAwEvents : public TDXObject, public TDXInterface<TDXAwEvents, IDXAwEvents> {
public:
    void XTRA_CALL Add(std::string_view name, std::string_view comment,
                       IDXAwEvent** event) override;
    std::string XTRA_CALL GetText() override;

protected:
    void* FindInterface(const TGUID& id) override;

private:
    std::vector<TDXRef<TDXAwEvent>> Events;
};

class TDXAsset;
class TDXSprite;

// The asset's host-facing operations; each one turns into a virtual method of TDXAsset under a
// guard, so no exception reaches the host.
class TDXAssetOps : public TDXHostInterface<TDXAsset, IXtraAsset> {
public:
    TResult XTRA_CALL GetProp(TMoaMmSymbol symbol, TMoaMmValue* value) final;
    TResult XTRA_CALL SetProp(TMoaMmSymbol symbol, const TMoaMmValue* value) final;
    TResult XTRA_CALL CallFunction(TMoaMmSymbol method, int32_t count, const TMoaMmValue* arguments,
                                   TMoaMmValue* result) final;
    TResult XTRA_CALL SetCallback(IMoaMmAssetCallback* callback) final;
    TResult XTRA_CALL NotifyAsset(int32_t code, void* data) final;
    TResult XTRA_CALL GetDefaultRect(TMoaRect* rect) final;
    TResult XTRA_CALL InvokeAsset(uint32_t flags) final;
    TResult XTRA_CALL SaveMedia(IMoaStream* stream) final;
    TResult XTRA_CALL LoadMedia(IMoaStream* stream) final;
    TResult XTRA_CALL DropMedia() final;
    TResult XTRA_CALL MediaStatus(int32_t* status) final;
    TResult XTRA_CALL GetMediaSize(int32_t* size) final;
    TResult XTRA_CALL SaveProps(IMoaStream* stream) final;
    TResult XTRA_CALL LoadProps(IMoaStream* stream) final;
    TResult XTRA_CALL DropProps() final;
    TResult XTRA_CALL PropsStatus(int32_t* status) final;
    TResult XTRA_CALL GetPropsSize(int32_t* size) final;
    TResult XTRA_CALL MakeActor(IXtraSpriteActor** actor) final;
    TResult XTRA_CALL Request19(int32_t* flags) final;
    TResult XTRA_CALL Request20() final;
    TResult XTRA_CALL Request21(int32_t flag, int32_t* flags) final;
    TResult XTRA_CALL Request22() final;
    TResult XTRA_CALL Paint(IMoaMmGC* gc, const TMoaRect* rect) final;
    TResult XTRA_CALL Request24(int32_t, int32_t) final { return ResultOk; }
    TResult XTRA_CALL Request25(int32_t, int32_t) final { return ResultOk; }
    TResult XTRA_CALL Request26(int32_t, int32_t) final { return ResultOk; }

private:
    TDXAsset& Asset();
};

class TDXAssetNotifyOps : public TDXHostInterface<TDXAsset, IXtraAssetNotify> {
public:
    TResult XTRA_CALL Notify1(int32_t, int32_t) final { return ResultOk; }
    TResult XTRA_CALL GetEventText(char* buffer, int32_t length) final;
    TResult XTRA_CALL GetDisplayName(char* buffer, int32_t length) final;
    TResult XTRA_CALL Notify4(int32_t, int32_t, int32_t) final { return ResultOk; }

private:
    TDXAsset& Asset();
};

class TDXAsset : public TDXClass,
                 public TDXAuxOps<TDXAsset>,
                 public TDXAssetNotifyOps,
                 public TDXAssetOps {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::Asset;

    // The base's named handlers: none.
    static const TDXHandlerTable& NamedHandlers();

    void PrepareInstance() override { InitAsset(); }

    // Reads the class's TDXAssetInfo: size (0 becomes 32) and AutoSize.
    virtual void InitAsset();
    // Creates the sprite actor of TDXAssetInfo::SpriteClass through the host.
    virtual TResult NewActor(IXtraSpriteActor** actor);
    virtual bool Invoke(bool first, bool second);
    virtual bool ReadMedia(IDXReadStream* stream);
    // Called with a counting stream for size queries: write the same items in both modes.
    virtual bool WriteMedia(IDXWriteStream* stream);
    virtual bool ReadProps(IDXReadStream* stream);
    virtual bool WriteProps(IDXWriteStream* stream);
    virtual int32_t GetMediaStatus();
    virtual int32_t GetPropsStatus();
    virtual bool FreeMedia();
    virtual bool FreeProps();
    virtual void Notify(int32_t code, void* data, bool& handled);
    virtual void GetProperty(TMoaMmSymbol symbol, TDXValue& value, bool& handled);
    virtual void SetProperty(TMoaMmSymbol symbol, TDXValue& value, bool& handled);
    virtual void CallMethod(TMoaMmSymbol method, TDXArgList& arguments, TDXValue& result,
                            bool& handled);
    virtual void HostRequest22();
    virtual void HostRequest20();
    virtual void HostRequest21(bool flag, bool& first, bool& second);
    virtual void HostRequest19(bool& first, bool& second);
    virtual void PaintImage(HDC dc, const RECT& rect);
    virtual void AdjustWidth(int32_t& width);
    virtual void AdjustHeight(int32_t& height);

    // Resize through AdjustWidth / AdjustHeight; a change is announced to the host.
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);

    // The asset's own cast member, found through the host's member reference and the movie
    // the first time and kept; empty without the host's member callback.
    TDXRef<IDXCastMember> GetCastMember();

    // The host's callbacks, no reference added; valid until the host sets others.
    IMoaMmAssetCallback* Callback() const { return HostCallback.Get(); }
    IMoaDrAssetCallback* DrCallback() const { return HostDrCallback.Get(); }
    IMoaAwAssetCallback* AwCallback() const { return HostAwCallback.Get(); }
    bool AutoSize() const { return AutoSizing; }
    int32_t Width() const { return AssetWidth; }
    int32_t Height() const { return AssetHeight; }
    int32_t CallDepth() const { return Depth; }

protected:
    void* FindInterface(const TGUID& id) override;

    ~TDXAsset() override;

private:
    friend class TDXAssetOps;
    friend class TDXAssetNotifyOps;
    friend class TDXSprite;

    TDXRef<IMoaMmAssetCallback> HostCallback;
    TDXRef<IMoaDrAssetCallback> HostDrCallback;
    TDXRef<IMoaAwAssetCallback> HostAwCallback;
    TDXRef<IDXCastMember> CastMember;
    bool AutoSizing = false;
    int32_t AssetWidth = 0;
    int32_t AssetHeight = 0;
    int32_t Depth = 0;
    // Sprites that were made for this asset and are alive; they lose their link when it goes.
    std::vector<TDXSprite*> Sprites;
};

// The asset whose NewActor is asking the host for a sprite; null at any other time.
TDXAsset* AssetBeingCreated();

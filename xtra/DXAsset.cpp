/*
 * Connects the host's asset operations to the overridable methods of TDXAsset. TDXAssetOps and
 * TDXAssetNotifyOps receive the host's calls, find the asset they are part of and forward to its
 * virtual methods, whose do-nothing defaults close the file. Exceptions from those methods are
 * caught at this border, and the host gets a result code instead. Saving, loading, freeing, sizing
 * and status requests for media and properties share a few templates. The callbacks stored by
 * SetCallback are used later to report size changes and to find the cast member.
 */
#include "xtra/DXAsset.h"

#include "xtra/DXSprite.h"

#include <algorithm>
#include <cstring>

namespace {

// Set only while NewActor waits for the host to create a sprite, and null otherwise. It does not
// own the asset.
TDXAsset* CreatingAsset = nullptr;

// Kinds without a word of their own give an empty text. Lists and property lists share one word.
std::string_view EventTypeWord(TDXValueKind kind) {
    switch (kind) {
    case vkInteger:
        return "integer";
    case vkString:
        return "string";
    case vkFloat:
        return "float";
    case vkRect:
        return "rect";
    case vkPoint:
        return "point";
    case vkColor:
        return "color";
    case vkSymbol:
        return "symbol";
    case vkList:
    case vkPropertyList:
        return "list";
    default:
        return "";
    }
}

// Copies the text with its terminator into a buffer of `length` bytes, cut to fit.
void CopyText(std::string_view text, char* buffer, int32_t length) {
    // Must come before the subtraction below: a length of 0 would wrap to a huge count.
    if (buffer == nullptr || length <= 0)
        return;
    // One byte is kept for the terminator, so "hello" with a length of 4 becomes "hel".
    const size_t count = std::min(text.size(), size_t(length) - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

} // namespace

// Lets code that runs inside the host's CreateInstance call learn which asset asked for the
// sprite. No reference is added for the caller.
TDXAsset* AssetBeingCreated() {
    return CreatingAsset;
}

// ---------------------------------------------------------------------------------------------
// Events

void XTRA_CALL TDXAwEvent::AddParam(std::string_view name, TDXValueKind kind, IDXAwEvent** event) {
    // The text is appended directly to the event's name, so the first parameter starts with a
    // space and later ones with a comma: " integer x, string y".
    ParamText += ParamText.empty() ? " " : ", ";
    ParamText += EventTypeWord(kind);
    ParamText += ' ';
    ParamText += name;
    if (event != nullptr) {
        // The caller receives a reference of its own and has to release it.
        TDXObject::AddRef();
        *event = this;
    }
}

void* TDXAwEvent::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IDXAwEvent>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

// The list keeps one reference to the new event. A caller that wants to add parameters passes
// event and gets a second one to release.
void XTRA_CALL TDXAwEvents::Add(std::string_view name, std::string_view comment,
                                IDXAwEvent** event) {
    TDXAwEvent* added = Events.emplace_back(new TDXAwEvent(name, comment)).Get();
    if (event != nullptr) {
        added->TDXObject::AddRef();
        *event = added;
    }
}

// Builds one line for each event in the order of adding, such as "start integer x -- comment". The
// dashes are left out when there is no comment.
std::string XTRA_CALL TDXAwEvents::GetText() {
    std::string text;
    for (const TDXRef<TDXAwEvent>& event : Events) {
        text += event->Name;
        text += event->Params();
        if (!event->Comment.empty()) {
            text += " -- ";
            text += event->Comment;
        }
        text += '\n';
    }
    return text;
}

void* TDXAwEvents::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IDXAwEvents>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

// ---------------------------------------------------------------------------------------------
// TDXAsset

const TDXHandlerTable& TDXAsset::NamedHandlers() {
    // An empty table without a parent, built once at the first call and shared by all callers.
    static const TDXHandlerTable table(nullptr, {});
    return table;
}

TDXAsset::~TDXAsset() {
    // Sprites may outlive the asset and point to it without owning it, so their pointers are
    // cleared here before they dangle.
    for (TDXSprite* sprite : Sprites)
        sprite->OwnerAsset = nullptr;
}

// The asset's own interfaces are tried first, then those of the base class.
void* TDXAsset::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IXtraAux, IXtraAssetNotify, IXtraAsset>(this, id);
    return found != nullptr ? found : TDXClass::FindInterface(id);
}

// Takes the starting size from the class description, with 32 in place of a dimension given as 0.
// The fields are set directly, so neither the Adjust methods nor the host's AssetChanged are
// called.
void TDXAsset::InitAsset() {
    TDXAssetInfo info;
    ClassType().GetAssetInfo(info);
    AssetWidth = info.DefaultWidth != 0 ? info.DefaultWidth : 32;
    AssetHeight = info.DefaultHeight != 0 ? info.DefaultHeight : 32;
    AutoSizing = (info.Caps & AssetCapNoAutoSize) == 0;
}

// Has the host create the sprite, so the new object does not learn its asset from an argument; it
// can ask AssetBeingCreated during the call. actor is written only on success, and MakeActor has
// set it to null before.
TResult TDXAsset::NewActor(IXtraSpriteActor** actor) {
    TDXAssetInfo info;
    ClassType().GetAssetInfo(info);
    const TGUID id = info.SpriteClass != nullptr ? FindClassID(*info.SpriteClass) : NullGUID;
    const TDXRef<IHostCallback> callback = GetCallback();
    if (!callback)
        return ResultFailed;
    // The previous asset is kept and put back afterwards, so a creation nested inside another one
    // leaves the outer one's asset in place.
    TDXAsset* outer = std::exchange(CreatingAsset, this);
    IXtraSpriteActor* made = nullptr;
    const TResult result =
        callback->CreateInstance(&id, &IID_IXtraSpriteActor, reinterpret_cast<void**>(&made));
    CreatingAsset = outer;
    if (result == ResultOk)
        *actor = made;
    return result;
}

// The comparison uses the adjusted width: with a current width of 100, a request for 250 that
// AdjustWidth turns into 100 changes nothing and tells the host nothing. The new width is stored
// before AssetChanged, so a host that asks for the default rectangle at once sees it.
void TDXAsset::SetWidth(int32_t width) {
    AdjustWidth(width);
    if (width == AssetWidth)
        return;
    AssetWidth = width;
    if (HostCallback)
        HostCallback->AssetChanged();
}

// Follows the same order as SetWidth: adjust, compare, store, then notify if a callback is set.
void TDXAsset::SetHeight(int32_t height) {
    AdjustHeight(height);
    if (height == AssetHeight)
        return;
    AssetHeight = height;
    if (HostCallback)
        HostCallback->AssetChanged();
}

// ---------------------------------------------------------------------------------------------
// Host operations

namespace {

// A missing stream, a refused open, a false answer and an exception all give the same failure
// code. The framework's WriteString can answer false without raising, so the write function must
// pass such an answer on or the save counts as done.
template <class Write>
TResult SaveStream(IMoaStream* stream, Write&& write) {
    if (stream == nullptr || stream->Open(kMoaStreamOpen_Write, 0) != ResultOk)
        return ResultMediaWriteFailed;
    try {
        const TDXRef<TDXWriteStream> writer(new TDXWriteStream(stream, false));
        return write(writer.Get()) ? ResultOk : ResultMediaWriteFailed;
    } catch (...) {
        return ResultMediaWriteFailed;
    }
}

// Mirror of SaveStream for reading. Reads past the end of the data raise an exception, which ends
// here as a failure code.
template <class Read>
TResult LoadStream(IMoaStream* stream, Read&& read) {
    if (stream == nullptr || stream->Open(kMoaStreamOpen_Read, 0) != ResultOk)
        return ResultMediaReadFailed;
    try {
        const TDXRef<TDXReadStream> reader(new TDXReadStream(stream));
        return read(reader.Get()) ? ResultOk : ResultMediaReadFailed;
    } catch (...) {
        return ResultMediaReadFailed;
    }
}

template <class Free>
TResult FreeStreamData(Free&& free) {
    try {
        return free() ? ResultOk : ResultMediaFreeFailed;
    } catch (...) {
        return ResultMediaFreeFailed;
    }
}

// Without a place for the answer the query is not run at all. An exception leaves the status at 0,
// not at a half-made value.
template <class Query>
TResult StreamStatus(int32_t* status, Query&& query) {
    if (status == nullptr)
        return ResultOk;
    try {
        *status = query();
        return ResultOk;
    } catch (...) {
        *status = 0;
        return ResultFailed;
    }
}

// Finds the size by running the real write function on a stream that only counts, so no separate
// size calculation has to be kept in step. If that function answers false or raises, size remains
// -1 while the result is still ResultOk, so the caller must look at the number.
template <class Write>
TResult SizeStream(int32_t* size, Write&& write) {
    if (size == nullptr)
        return ResultOk;
    *size = -1;
    try {
        const TDXRef<TDXWriteStream> counter(new TDXWriteStream(nullptr, true));
        if (write(counter.Get()))
            *size = counter->Size();
    } catch (...) {
    }
    return ResultOk;
}

} // namespace

// Valid only because this object is a base part of a TDXAsset; a TDXAssetOps on its own must not
// exist.
TDXAsset& TDXAssetOps::Asset() {
    return static_cast<TDXAsset&>(*this);
}

TResult XTRA_CALL TDXAssetOps::GetProp(TMoaMmSymbol symbol, TMoaMmValue* value) {
    TDXAsset& asset = Asset();
    // Declared before the handler runs and destroyed after the result is formed, so its hold on
    // the asset covers the whole call.
    const TDXKeepAlive keep(asset);
    try {
        return DXReadProperty(asset, symbol, value,
                              [&](TMoaMmSymbol name, TDXValue& result, bool& handled) {
                                  asset.GetProperty(name, result, handled);
                              });
    } catch (...) {
        return ResultPropertyNotHandled;
    }
}

TResult XTRA_CALL TDXAssetOps::SetProp(TMoaMmSymbol symbol, const TMoaMmValue* value) {
    TDXAsset& asset = Asset();
    const TDXKeepAlive keep(asset);
    try {
        return DXWriteProperty(
            asset, symbol, value,
            [&](TDXValue& newValue) {
                // With automatic sizing off, a new width or height does not reach the asset's own
                // size here. Otherwise it goes through SetWidth or SetHeight, including their
                // adjustment and the notice to the host.
                if (!asset.AutoSizing)
                    return;
                if (symbol == SymWidth())
                    asset.SetWidth(newValue.GetInteger());
                else if (symbol == SymHeight())
                    asset.SetHeight(newValue.GetInteger());
            },
            [&](TMoaMmSymbol name, TDXValue& newValue, bool& handled) {
                asset.SetProperty(name, newValue, handled);
            });
    } catch (...) {
        return ResultPropertyNotHandled;
    }
}

TResult XTRA_CALL TDXAssetOps::CallFunction(TMoaMmSymbol method, int32_t count,
                                            const TMoaMmValue* arguments, TMoaMmValue* result) {
    TDXAsset& asset = Asset();
    const TDXKeepAlive keep(asset);
    try {
        return DXCallMethod(asset, asset.Depth, method, count, arguments, result,
                            [&](TMoaMmSymbol name, TDXArgList& list, TDXValue& value,
                                bool& handled) { asset.CallMethod(name, list, value, handled); });
    } catch (...) {
        return ResultCallNotHandled;
    }
}

// The three references are replaced together. A callback that does not offer the Dr or Aw
// interface leaves that reference empty, so its users must test it first, as GetCastMember does.
TResult XTRA_CALL TDXAssetOps::SetCallback(IMoaMmAssetCallback* callback) {
    TDXAsset& asset = Asset();
    asset.HostCallback = TDXRef<IMoaMmAssetCallback>(callback);
    asset.HostDrCallback = DXQuery<IMoaDrAssetCallback>(callback);
    asset.HostAwCallback = DXQuery<IMoaAwAssetCallback>(callback);
    return ResultOk;
}

TResult XTRA_CALL TDXAssetOps::NotifyAsset(int32_t code, void* data) {
    bool handled = false;
    try {
        Asset().Notify(code, data, handled);
    } catch (...) {
        // Notify may have set the flag before it raised, so it is cleared again and the host sees
        // the notification as not handled.
        handled = false;
    }
    return handled ? ResultOk : ResultAssetOpNotHandled;
}

TResult XTRA_CALL TDXAssetOps::GetDefaultRect(TMoaRect* rect) {
    // The order is top, left, bottom, right, so an asset 64 wide and 32 high gives {0, 0, 32, 64}.
    if (rect != nullptr)
        *rect = {0, 0, Asset().AssetHeight, Asset().AssetWidth};
    return ResultOk;
}

TResult XTRA_CALL TDXAssetOps::InvokeAsset(uint32_t flags) {
    try {
        // The two lowest bits become separate arguments: flags of 2 call Invoke(false, true).
        return Asset().Invoke((flags & 1) != 0, (flags & 2) != 0) ? ResultOk : ResultAssetOpFailed;
    } catch (...) {
        return ResultOk;
    }
}

TResult XTRA_CALL TDXAssetOps::SaveMedia(IMoaStream* stream) {
    return SaveStream(stream, [&](IDXWriteStream* writer) { return Asset().WriteMedia(writer); });
}

TResult XTRA_CALL TDXAssetOps::LoadMedia(IMoaStream* stream) {
    // ReadMedia has to take the items in the order WriteMedia wrote them, since the stream holds
    // them back to back without marks.
    return LoadStream(stream, [&](IDXReadStream* reader) { return Asset().ReadMedia(reader); });
}

// Both a false answer and an exception from FreeMedia reach the host as ResultMediaFreeFailed.
TResult XTRA_CALL TDXAssetOps::DropMedia() {
    return FreeStreamData([&] { return Asset().FreeMedia(); });
}

TResult XTRA_CALL TDXAssetOps::MediaStatus(int32_t* status) {
    return StreamStatus(status, [&] { return Asset().GetMediaStatus(); });
}

TResult XTRA_CALL TDXAssetOps::GetMediaSize(int32_t* size) {
    // WriteMedia is run here as well as in SaveMedia, so it must write the same items each time
    // and must not change the asset as if a save had happened.
    return SizeStream(size, [&](IDXWriteStream* counter) { return Asset().WriteMedia(counter); });
}

TResult XTRA_CALL TDXAssetOps::SaveProps(IMoaStream* stream) {
    // Uses the same template as the media, so a failure here is also reported with the media write
    // code.
    return SaveStream(stream, [&](IDXWriteStream* writer) { return Asset().WriteProps(writer); });
}

TResult XTRA_CALL TDXAssetOps::LoadProps(IMoaStream* stream) {
    return LoadStream(stream, [&](IDXReadStream* reader) { return Asset().ReadProps(reader); });
}

TResult XTRA_CALL TDXAssetOps::DropProps() {
    return FreeStreamData([&] { return Asset().FreeProps(); });
}

TResult XTRA_CALL TDXAssetOps::PropsStatus(int32_t* status) {
    return StreamStatus(status, [&] { return Asset().GetPropsStatus(); });
}

TResult XTRA_CALL TDXAssetOps::GetPropsSize(int32_t* size) {
    // WriteProps is called for counting too, with the same demands as WriteMedia.
    return SizeStream(size, [&](IDXWriteStream* counter) { return Asset().WriteProps(counter); });
}

TResult XTRA_CALL TDXAssetOps::MakeActor(IXtraSpriteActor** actor) {
    if (actor == nullptr)
        return ResultFailed;
    *actor = nullptr;
    // actor is already null at this point, so after a failure or an exception the host does not
    // find an old pointer there.
    try {
        return Asset().NewActor(actor);
    } catch (...) {
        return ResultFailed;
    }
}

// Packs the two answers into bits 0 and 1, so only second being true gives 2. Flags are zeroed
// first and filled in at the end, and a null pointer is accepted.
TResult XTRA_CALL TDXAssetOps::Request19(int32_t* flags) {
    if (flags != nullptr)
        *flags = 0;
    TDXAsset& asset = Asset();
    bool first = false;
    bool second = false;
    asset.EnterHost();
    // The exception is swallowed here so that LeaveHost runs for every EnterHost, also when the
    // handler fails.
    try {
        asset.HostRequest19(first, second);
    } catch (...) {
    }
    asset.LeaveHost();
    if (flags != nullptr)
        *flags = (first ? 1 : 0) | (second ? 2 : 0);
    return ResultOk;
}

TResult XTRA_CALL TDXAssetOps::Request20() {
    TDXAsset& asset = Asset();
    asset.EnterHost();
    try {
        asset.HostRequest20();
    } catch (...) {
    }
    asset.LeaveHost();
    return ResultOk;
}

// Packs its answers like Request19, but does not enclose the handler in EnterHost and LeaveHost.
// Any flag other than 0 counts as true.
TResult XTRA_CALL TDXAssetOps::Request21(int32_t flag, int32_t* flags) {
    if (flags != nullptr)
        *flags = 0;
    bool first = false;
    bool second = false;
    try {
        Asset().HostRequest21(flag != 0, first, second);
    } catch (...) {
    }
    if (flags != nullptr)
        *flags = (first ? 1 : 0) | (second ? 2 : 0);
    return ResultOk;
}

TResult XTRA_CALL TDXAssetOps::Request22() {
    TDXAsset& asset = Asset();
    asset.EnterHost();
    // As in the other enclosed requests, catching here keeps EnterHost and LeaveHost paired.
    try {
        asset.HostRequest22();
    } catch (...) {
    }
    asset.LeaveHost();
    return ResultOk;
}

TResult XTRA_CALL TDXAssetOps::Paint(IMoaMmGC* gc, const TMoaRect* rect) {
    if (gc == nullptr || rect == nullptr)
        return ResultOk;
    TMoaNativeGCInfo info{};
    gc->GetNativeGCInfo(&info);
    const HDC dc = info.DC;
    // The host's rectangle is copied field by field because RECT begins with left, not top.
    const RECT area{rect->Left, rect->Top, rect->Right, rect->Bottom};
    // Set before SaveDC, so the saved state already contains R2_COPYPEN. RestoreDC therefore
    // cannot bring back the host's mode, and the last SetROP2 has to.
    const int32_t oldRop = SetROP2(dc, R2_COPYPEN);
    SaveDC(dc);
    try {
        Asset().PaintImage(dc, area);
    } catch (...) {
    }
    // Undoes whatever PaintImage selected or clipped, even after an exception. -1 takes back only
    // the latest saved state, so PaintImage must pair its own SaveDC calls.
    RestoreDC(dc, -1);
    SetROP2(dc, oldRop);
    return ResultOk;
}

TDXAsset& TDXAssetNotifyOps::Asset() {
    return static_cast<TDXAsset&>(*this);
}

TResult XTRA_CALL TDXAssetNotifyOps::GetEventText(char* buffer, int32_t length) {
    try {
        TDXAssetInfo info;
        const TDXRef<TDXAwEvents> events(new TDXAwEvents());
        // Must be set before GetAssetInfo, which adds the events to it. The other callers in this
        // file do not set Events, so a class has to expect a description without it.
        info.Events = TDXRef<IDXAwEvents>(events.Get());
        Asset().ClassType().GetAssetInfo(info);
        CopyText(events->GetText(), buffer, length);
    } catch (...) {
        // Leaves the host an empty text instead of a buffer that was never written.
        CopyText("", buffer, length);
    }
    return ResultOk;
}

TResult XTRA_CALL TDXAssetNotifyOps::GetDisplayName(char* buffer, int32_t length) {
    try {
        TDXAssetInfo info;
        Asset().ClassType().GetAssetInfo(info);
        CopyText(info.DisplayName, buffer, length);
    } catch (...) {
        CopyText("", buffer, length);
    }
    return ResultOk;
}

// Defaults of the virtual methods

TDXRef<IDXCastMember> TDXAsset::GetCastMember() {
    // The member is looked up once and then kept. Without the Dr callback the answer is empty.
    if (CastMember || !HostDrCallback)
        return CastMember;
    TMoaDrMemberRef reference{};
    if (HostDrCallback->GetMemberRef(&reference) != ResultOk)
        return {};
    // Without a movie nothing is stored, so the next call tries again.
    if (const auto movie = GetMovie())
        movie->GetMember(reference, CastMember.Put());
    return CastMember;
}

bool TDXAsset::Invoke(bool, bool) {
    return true;
}

bool TDXAsset::ReadMedia(IDXReadStream*) {
    return true;
}

// Writes nothing but reports success, so an asset without media saves correctly and its size is 0,
// not -1.
bool TDXAsset::WriteMedia(IDXWriteStream*) {
    return true;
}

bool TDXAsset::ReadProps(IDXReadStream*) {
    return true;
}

bool TDXAsset::WriteProps(IDXWriteStream*) {
    return true;
}

int32_t TDXAsset::GetMediaStatus() {
    return 0;
}

int32_t TDXAsset::GetPropsStatus() {
    return 0;
}

bool TDXAsset::FreeMedia() {
    return true;
}

bool TDXAsset::FreeProps() {
    return true;
}

// Leaves handled false, so the host is told that the operation was not handled.
void TDXAsset::Notify(int32_t, void*, bool&) {}

// An override sets handled when it knows the symbol; leaving it alone, as here, means the property
// is unknown.
void TDXAsset::GetProperty(TMoaMmSymbol, TDXValue&, bool&) {}

void TDXAsset::SetProperty(TMoaMmSymbol, TDXValue&, bool&) {}

void TDXAsset::CallMethod(TMoaMmSymbol, TDXArgList&, TDXValue&, bool&) {}

void TDXAsset::HostRequest22() {}

void TDXAsset::HostRequest20() {}

void TDXAsset::HostRequest21(bool, bool&, bool&) {}

void TDXAsset::HostRequest19(bool&, bool&) {}

void TDXAsset::PaintImage(HDC, const RECT&) {}

// An override changes the width through the reference, for example to limit it. Left alone, the
// requested width is taken as it is.
void TDXAsset::AdjustWidth(int32_t&) {}

void TDXAsset::AdjustHeight(int32_t&) {}

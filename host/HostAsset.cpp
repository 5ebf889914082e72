/*
 * Wraps one module asset and turns host-side requests into calls on its interface. Construction
 * creates the instance and then gives it a callback that counts change notices and answers which
 * member it belongs to. Property and method requests by name are first turned into symbols, then
 * go through the shared call path, which converts values both ways. Member data travels through
 * temporary host streams. Calls that may alter what a sprite shows are counted as module turns on
 * the host, which must outlive this wrapper.
 */
#include "host/HostAsset.h"

#include "host/HostCallPath.h"
#include "host/HostMessages.h"
#include "host/HostRef.h"

// The callback an asset receives: change notices, and the member it belongs to.
class THostAssetCallback final
    : public THostObject<IMoaMmAssetCallback, IMoaDrAssetCallback, IMoaAwAssetCallback> {
public:
    explicit THostAssetCallback(TMoaDrMemberRef member) : Member(member) {}

    // Raised by AssetChanged and read back through THostAsset::Changes.
    uint32_t Changes = 0;

    TResult XTRA_CALL Reserved3() override { return ResultFailed; }
    TResult XTRA_CALL Reserved4() override { return ResultFailed; }
    TResult XTRA_CALL Reserved5() override { return ResultFailed; }
    TResult XTRA_CALL AssetChanged() override {
        ++Changes;
        return ResultOk;
    }
    TResult XTRA_CALL GetMemberRef(TMoaDrMemberRef* member) override {
        if (member == nullptr)
            return ResultFailed;
        *member = Member;
        return ResultOk;
    }

private:
    ~THostAssetCallback() override = default;

    TMoaDrMemberRef Member;
};

namespace {

TMoaMmSymbol SymbolOf(THost& host, std::string_view name) {
    return TMoaMmSymbol(host.Values().Symbol(name));
}

} // namespace

THostAsset::THostAsset(THost& host, const TGUID& classId, TMoaDrMemberRef member)
    : Owner(host), MemberRef(member) {
    // If this fails, the constructor throws before any callback exists. The destructor then does
    // not run, but the members already built are still destroyed.
    const TResult result = host.CreateInstance(classId, IID_IXtraAsset, Instance.OutQuery());
    if (result != ResultOk || !Instance)
        throw EHostError(HostMessages::CannotCreateAsset(GUIDToString(classId)));
    Callback = THostRef(new THostAssetCallback(member));
    Instance->SetCallback(Callback.Get());
}

// The turn is counted before the members are destroyed, so while the instance is still held.
THostAsset::~THostAsset() {
    Owner.NoteModuleTurn();
}

// Packs the tag and the low 16 bits of each index, low byte first. Cast 1, member 300 gives the
// tag followed by 1, 0, 44, 1, since 300 is 256 + 44.
host::TValue THostAsset::MemberValue() const {
    host::THostReference bytes{'m',
                               'e',
                               'm',
                               'b',
                               uint8_t(MemberRef.CastIndex),
                               uint8_t(MemberRef.CastIndex >> 8),
                               uint8_t(MemberRef.MemberIndex),
                               uint8_t(MemberRef.MemberIndex >> 8)};
    return host::TValue::Reference(bytes);
}

// Leaves the turn count to the symbol overload, so a read by name counts once.
THostAsset::TAnswer THostAsset::GetProp(std::string_view name) {
    return GetProp(SymbolOf(Owner, name));
}

THostAsset::TAnswer THostAsset::GetProp(TMoaMmSymbol symbol) {
    Owner.NoteModuleTurn();
    return HostGetProp(Owner.Values(), Instance.Get(), symbol);
}

TResult THostAsset::SetProp(std::string_view name, const host::TValue& value) {
    return SetProp(SymbolOf(Owner, name), value);
}

TResult THostAsset::SetProp(TMoaMmSymbol symbol, const host::TValue& value) {
    Owner.NoteModuleTurn();
    return HostSetProp(Owner.Values(), Instance.Get(), symbol, value);
}

THostAsset::TAnswer THostAsset::Call(std::string_view method,
                                     std::span<const host::TValue> arguments) {
    return Call(SymbolOf(Owner, method), arguments);
}

// The member value goes in front of the arguments, so a call with two arguments reaches the asset
// with a count of three.
THostAsset::TAnswer THostAsset::Call(TMoaMmSymbol method, std::span<const host::TValue> arguments) {
    Owner.NoteModuleTurn();
    return HostCall(Owner.Values(), Instance.Get(), method, MemberValue(), arguments);
}

// The asset's result code is dropped; a rectangle it leaves unwritten stays all zero.
TMoaRect THostAsset::DefaultRect() const {
    TMoaRect rect{};
    Instance->GetDefaultRect(&rect);
    return rect;
}

int32_t THostAsset::PropsSize() const {
    int32_t size = -1;
    Instance->GetPropsSize(&size);
    return size;
}

int32_t THostAsset::MediaSize() const {
    int32_t size = -1;
    Instance->GetMediaSize(&size);
    return size;
}

// Media is asked for only after the properties were saved, and the output is filled only when both
// succeed. On failure the caller's data keeps its earlier content.
TResult THostAsset::Save(THostMemberData& data) const {
    const THostRef props(THostStream::Create());
    const THostRef media(THostStream::Create());
    TResult result = Instance->SaveProps(props.Get());
    if (result == ResultOk)
        result = Instance->SaveMedia(media.Get());
    if (result == ResultOk) {
        data.Props = props->Data();
        data.Media = media->Data();
    }
    return result;
}

// Properties load first, and if they fail the media is not attempted. Properties already loaded
// are not undone when the media then fails.
TResult THostAsset::Load(const THostMemberData& data) {
    const TResult result = LoadProps(data.Props);
    return result == ResultOk ? LoadMedia(data.Media) : result;
}

TResult THostAsset::LoadProps(std::span<const uint8_t> bytes) {
    Owner.NoteModuleTurn();
    const THostRef stream(THostStream::Create(bytes));
    return Instance->LoadProps(stream.Get());
}

TResult THostAsset::LoadMedia(std::span<const uint8_t> bytes) {
    Owner.NoteModuleTurn();
    const THostRef stream(THostStream::Create(bytes));
    return Instance->LoadMedia(stream.Get());
}

THostRef<IXtraSpriteActor> THostAsset::NewActor(TResult* result) {
    THostRef<IXtraSpriteActor> actor;
    const TResult made = Instance->MakeActor(actor.Out());
    if (result != nullptr)
        *result = made;
    // Drops anything the asset wrote despite a failure code, so a non-empty result implies
    // success.
    if (made != ResultOk)
        actor.Reset();
    return actor;
}

uint32_t THostAsset::Changes() const {
    return Callback->Changes;
}

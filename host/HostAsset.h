#pragma once

// An asset instance as the host holds it for a cast member: its callbacks, property reads and
// writes and script method calls by name or symbol (the call path that scripts use), saving
// and loading of the member's data through host streams, and creation of its sprite actors.

#include "host/Host.h"
#include "host/HostCallPath.h"
#include "host/HostRef.h"
#include "host/HostStream.h"
#include "host/Value.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

class THostAssetCallback;

// The saved data of one member: the asset's properties and its media.
struct THostMemberData {
    std::vector<uint8_t> Props;
    std::vector<uint8_t> Media;
};

class THostAsset {
public:
    // Creates an instance of the asset class and hands it its callback. Throws EHostError
    // when the host cannot create it.
    THostAsset(THost& host, const TGUID& classId, TMoaDrMemberRef member = {1, 1});
    // Releases the asset; sprites made from it may live on.
    ~THostAsset();
    THostAsset(const THostAsset&) = delete;
    THostAsset& operator=(const THostAsset&) = delete;

    // The module's asset, no reference added; valid while this wrapper lives.
    IXtraAsset* Asset() const { return Instance.Get(); }
    THost& Host() const { return Owner; }
    TMoaDrMemberRef Member() const { return MemberRef; }
    // The value that stands for the member in scripts: the first argument of its method calls.
    host::TValue MemberValue() const;

    using TAnswer = THostAnswer;

    // A property read: the value when the asset handled it.
    TAnswer GetProp(std::string_view name);
    TAnswer GetProp(TMoaMmSymbol symbol);
    TResult SetProp(std::string_view name, const host::TValue& value);
    TResult SetProp(TMoaMmSymbol symbol, const host::TValue& value);
    // A script method call on the member with the arguments after the member itself. The value
    // is the result the asset left (void when it left none).
    TAnswer Call(std::string_view method, std::span<const host::TValue> arguments = {});
    TAnswer Call(TMoaMmSymbol method, std::span<const host::TValue> arguments = {});

    // The asset's rectangle for a new sprite.
    TMoaRect DefaultRect() const;
    // Size queries: -1 when the asset cannot write.
    int32_t PropsSize() const;
    int32_t MediaSize() const;
    // The member's data through the props and media slots; the codes are the asset's.
    TResult Save(THostMemberData& data) const;
    TResult Load(const THostMemberData& data);
    // Loads only the properties (or only the media) from the bytes.
    TResult LoadProps(std::span<const uint8_t> bytes);
    TResult LoadMedia(std::span<const uint8_t> bytes);

    // A new sprite actor for the stage, held for the caller; empty with the
    // asset's code in `result` when it made none.
    THostRef<IXtraSpriteActor> NewActor(TResult* result = nullptr);

    // Times the asset said it changed.
    uint32_t Changes() const;

private:
    THost& Owner;
    TMoaDrMemberRef MemberRef;
    // Declared in this order so that the asset goes before its callback.
    THostRef<THostAssetCallback> Callback;
    THostRef<IXtraAsset> Instance;
};

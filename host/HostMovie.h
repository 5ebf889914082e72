#pragma once

// The movie modules reach through IHostMovieAccess: casts of members with names, numbers,
// properties and media (by label, in the format asked for), frame labels, the movie's script
// handlers and the requests it was sent. Media go out as fresh memory handles ("moaHandle") or
// global blocks ("winDIB") that belong to the caller; media coming in are copied.

#include "host/HostRef.h"
#include "host/HostStage.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class THostMovie;
class THostCast;

// One media of a member: the name of its format and its bytes.
struct THostMedia {
    std::string Format;
    std::vector<uint8_t> Bytes;
    // The options it was stored with.
    int32_t Options = 0;
};

class THostMember final : public THostObject<IMoaDrCastMem> {
public:
    std::string Name;
    int32_t Kind = 0;
    // Further properties by symbol.
    std::map<host::TSymbol, host::TValue> Properties;
    // Media by label symbol.
    std::map<host::TSymbol, THostMedia> Media;

    int32_t Number() const { return MemberNumber; }
    // The asset of an Xtra member (THostCast::PlaceAsset); null for other members. The
    // member's other properties are the asset's. Owned by the member: valid while it lives.
    THostAsset* Asset() const { return MemberAsset.get(); }
    // The cast it is in; null once it was deleted.
    THostCast* Cast() const { return OwnerCast; }

    // #name, #number and the further properties.
    TResult XTRA_CALL GetProp(TMoaMmSymbol symbol, TMoaMmValue* value) override;
    TResult XTRA_CALL SetProp(TMoaMmSymbol symbol, const TMoaMmValue* value) override;
    TResult XTRA_CALL GetMedia(TMoaDrMediaInfo* media) override;
    TResult XTRA_CALL SetMedia(TMoaDrMediaInfo* media) override;
    TResult XTRA_CALL Reserved7() override { return ResultFailed; }

private:
    friend class THostCast;
    THostMember(THost& host, THostCast* cast, int32_t number)
        : Host(host), OwnerCast(cast), MemberNumber(number) {}
    ~THostMember() override = default;
    // Leaves the cast: drops the asset and the cast's reference.
    void Drop();

    THost& Host;
    THostCast* OwnerCast;
    int32_t MemberNumber;
    std::unique_ptr<THostAsset> MemberAsset;
    TGUID AssetClass{};
};

class THostCast final : public THostObject<IMoaDrCast> {
public:
    std::string Name;
    // The file of an external cast; empty for an internal one.
    std::string File;
    // Member numbers run from 1 to this.
    int32_t Places = 1000;
    // Texts sent with IMoaDrCast slot 17.
    std::vector<std::string> Requests;

    // The member with that number, made when there is none (of kind 1); null outside the
    // places. No reference added: valid until the member is deleted.
    THostMember* Member(int32_t number);
    THostMember* Find(int32_t number) const;
    // A new Xtra member of the asset class in that place (replacing the member there), its
    // asset told that it is this member. Throws EHostError when the host cannot make it.
    THostAsset& PlaceAsset(int32_t number, const TGUID& classId);
    const std::map<int32_t, THostMember*>& Members() const { return Items; }
    // The movie it is in; null once it was dropped.
    THostMovie* Movie() const { return OwnerMovie; }

    TResult XTRA_CALL GetProp(TMoaMmSymbol symbol, TMoaMmValue* value) override;
    TResult XTRA_CALL SetProp(TMoaMmSymbol symbol, const TMoaMmValue* value) override;
    TResult XTRA_CALL GetIndex(IMoaDrMovie* movie, int32_t* index) override;
    TResult XTRA_CALL FirstUsedMember(int32_t* number) override;
    TResult XTRA_CALL NextUsedMember(int32_t after, int32_t* number) override;
    TResult XTRA_CALL LastUsedMember(int32_t* number) override;
    TResult XTRA_CALL FirstFreeMember(int32_t* number) override;
    TResult XTRA_CALL NextFreeMember(int32_t after, int32_t* number) override;
    TResult XTRA_CALL LastMemberPlace(int32_t* number) override;
    TResult XTRA_CALL MemberNumberFromName(const char* name, int32_t* number) override;
    TResult XTRA_CALL Reserved13() override { return ResultFailed; }
    TResult XTRA_CALL NewMember(int32_t number, int32_t kind) override;
    TResult XTRA_CALL DeleteMember(int32_t number) override;
    TResult XTRA_CALL CopyMember(int32_t number, IMoaDrCast* target, int32_t targetNumber) override;
    TResult XTRA_CALL Request(const char* text) override;

private:
    friend class THostMovie;
    THostCast(THost& host, THostMovie* movie) : Host(host), OwnerMovie(movie) {}
    ~THostCast() override;
    void Detach();

    THost& Host;
    THostMovie* OwnerMovie;
    std::map<int32_t, THostMember*> Items;
};

// Made with one reference for its creator.
class THostMovie : public THostObject<IMoaDrMovie, IMoaDrMovie2> {
public:
    explicit THostMovie(THost& host);

    int32_t Frame = 1;
    // Frame labels by frame.
    std::map<int32_t, std::string> Labels;
    // The movie's script handlers (CallHandler and CallSpriteHandler reach them).
    THostScriptHandlers Handlers;
    // The pairs sent with the second interface's request.
    std::vector<std::pair<int32_t, int32_t>> Requests;

    // Ends the movie: its casts leave it and its Xtra members drop their assets, whoever still
    // holds the movie (its assets' own wrappers do).
    virtual void Close();
    // A new cast at the end (numbered from 1); no reference added: valid while the movie holds
    // it (until it is dropped or the movie closes).
    THostCast* AddCast(std::string name, std::string file = {});
    // The cast with that number; null for none. Valid as AddCast's.
    THostCast* Cast(int32_t index) const;
    int32_t CastCount() const { return int32_t(Casts.size()); }
    int32_t IndexOf(const THostCast* cast) const;

    // #frame and nothing else.
    TResult XTRA_CALL GetProp(TMoaMmSymbol symbol, TMoaMmValue* value) override;
    TResult XTRA_CALL SetProp(TMoaMmSymbol symbol, const TMoaMmValue* value) override;
    TResult XTRA_CALL GetMedia(TMoaDrMediaInfo*) override { return ResultFailed; }
    TResult XTRA_CALL SetMedia(TMoaDrMediaInfo*) override { return ResultFailed; }
    TResult XTRA_CALL Reserved7() override { return ResultFailed; }
    TResult XTRA_CALL CallHandler(TMoaMmSymbol handler, int32_t count, TMoaMmValue* arguments,
                                  TMoaMmValue* result) override;
    TResult XTRA_CALL GetCastCount(int32_t* count) override;
    TResult XTRA_CALL GetCastFromIndex(int32_t index, IMoaDrCast** cast) override;
    TResult XTRA_CALL GetCastFromName(const char* name, IMoaDrCast** cast) override;
    TResult XTRA_CALL Reserved12() override { return ResultFailed; }
    TResult XTRA_CALL CastIndexForName(const char* name, int32_t create, int32_t* index) override;
    TResult XTRA_CALL CastIndexForNames(const char* name, const char* file,
                                        int32_t* index) override;
    TResult XTRA_CALL DropCast(int32_t index) override;
    TResult XTRA_CALL GetMemberRefFromName(const char* name, TMoaDrMemberRef* member) override;
    TResult XTRA_CALL GetMemberFromRef(const TMoaDrMemberRef* member,
                                       IMoaDrCastMem** object) override;
    TResult XTRA_CALL Reserved18() override { return ResultFailed; }
    TResult XTRA_CALL Reserved19() override { return ResultFailed; }
    TResult XTRA_CALL Reserved20() override { return ResultFailed; }
    TResult XTRA_CALL FrameForLabel(const char* label, int32_t* frame) override;
    // The label cut to the buffer.
    TResult XTRA_CALL LabelForFrame(int32_t frame, char* buffer, int32_t size) override;
    TResult XTRA_CALL Reserved23() override { return ResultFailed; }
    TResult XTRA_CALL Reserved24() override { return ResultFailed; }
    TResult XTRA_CALL Reserved25() override { return ResultFailed; }
    TResult XTRA_CALL CallSpriteHandler(int32_t handler, int32_t sprite, int32_t count,
                                        TMoaMmValue* arguments, TMoaMmValue* result,
                                        int32_t* found) override;

    // IMoaDrMovie2 (its unused slots answer failures)
    TResult XTRA_CALL Reserved3() override { return ResultFailed; }
    TResult XTRA_CALL Reserved4() override { return ResultFailed; }
    TResult XTRA_CALL Reserved5() override { return ResultFailed; }
    TResult XTRA_CALL Reserved6() override { return ResultFailed; }
    TResult XTRA_CALL Reserved8() override { return ResultFailed; }
    TResult XTRA_CALL Reserved9() override { return ResultFailed; }
    TResult XTRA_CALL Reserved10() override { return ResultFailed; }
    TResult XTRA_CALL Reserved11() override { return ResultFailed; }
    TResult XTRA_CALL Reserved13() override { return ResultFailed; }
    TResult XTRA_CALL Reserved14() override { return ResultFailed; }
    TResult XTRA_CALL Reserved15() override { return ResultFailed; }
    TResult XTRA_CALL Reserved16() override { return ResultFailed; }
    TResult XTRA_CALL Reserved17() override { return ResultFailed; }
    TResult XTRA_CALL Reserved21() override { return ResultFailed; }
    TResult XTRA_CALL Reserved22() override { return ResultFailed; }
    TResult XTRA_CALL Reserved26() override { return ResultFailed; }
    TResult XTRA_CALL Reserved27() override { return ResultFailed; }
    TResult XTRA_CALL Reserved28() override { return ResultFailed; }
    TResult XTRA_CALL Request(int32_t first, int32_t second) override;

protected:
    ~THostMovie() override;

    THost& Host;

private:
    // A handler call with the values of the arguments; nothing when the movie has no handler.
    std::optional<host::TValue> Dispatch(TMoaMmSymbol handler, std::vector<host::TValue> list);

    std::vector<THostRef<THostCast>> Casts;
};

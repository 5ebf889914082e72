#pragma once

// Movie, cast and member access: small wrappers over the host's movie, cast and member
// interfaces that speak in framework values and plain texts. Each wrapper holds the TDXClass
// it was made for (a plain reference: the wrapper must not outlive it) and a counted reference
// to its host object, and asks the host anew on every request. Host failures give empty
// answers: no interface, false, 0 or an empty text. Interfaces handed out through out pointers
// come with a reference for the caller.

#include "xtra/DXClasses.h"
#include "xtra/DXValues.h"

#include <span>
#include <string>
#include <vector>

inline constexpr TGUID IID_IDXMovie = MakeGUID("{93076534-5DC9-443B-97C6-FF901F35354D}");

struct IDXCast;
struct IDXCastMember;
struct IDXCastMemberMedia;

struct IDXMovie : IMoaUnknown {
    static constexpr TGUID ID = IID_IDXMovie;
    virtual int32_t XTRA_CALL GetFrame() = 0;
    virtual void XTRA_CALL SetFrame(int32_t frame) = 0;
    // The frame of a frame label, and the label of a frame (at most 63 characters).
    virtual int32_t XTRA_CALL NumberForName(std::string_view name) = 0;
    virtual std::string XTRA_CALL NameForNumber(int32_t number) = 0;
    // A handler of the movie's scripts; no result when the host fails.
    virtual void XTRA_CALL CallHandler(TMoaMmSymbol handler, IDXArgList* args,
                                       IDXValue** result) = 0;
    // A handler called for a sprite: the host fills the first argument.
    virtual void XTRA_CALL CallHandlerFor(int32_t handler, int32_t sprite, IDXArgList* args,
                                          IDXValue** result) = 0;
    virtual void XTRA_CALL GetCast(int32_t index, IDXCast** cast) = 0;
    virtual void XTRA_CALL GetCastByName(std::string_view name, IDXCast** cast) = 0;
    virtual int32_t XTRA_CALL CastCount() = 0;
    virtual void XTRA_CALL GetMember(const TMoaDrMemberRef& reference, IDXCastMember** member) = 0;
    virtual void XTRA_CALL GetMemberByName(std::string_view name, IDXCastMember** member) = 0;
    virtual bool XTRA_CALL MovieRequest(int32_t first, int32_t second) = 0;
    virtual void XTRA_CALL CastForName(std::string_view name, bool create, IDXCast** cast) = 0;
    virtual void XTRA_CALL CastForNames(std::string_view name, std::string_view file,
                                        IDXCast** cast) = 0;
    virtual bool XTRA_CALL DropCast(int32_t index) = 0;
};

struct IDXCast : IMoaUnknown {
    // The cast's number in the movie.
    virtual int32_t XTRA_CALL GetIndex() = 0;
    virtual std::string XTRA_CALL GetName() = 0;
    virtual void XTRA_CALL SetName(std::string_view name) = 0;
    virtual void XTRA_CALL GetMember(int32_t number, IDXCastMember** member) = 0;
    virtual void XTRA_CALL GetMemberByName(std::string_view name, IDXCastMember** member) = 0;
    // 0: the first used member number; above 0: the next used one after it; below 0: the last.
    virtual int32_t XTRA_CALL MemberQueryA(int32_t number) = 0;
    // The same for free member numbers; below 0: the cast's last place.
    virtual int32_t XTRA_CALL MemberQueryB(int32_t number) = 0;
    virtual int32_t XTRA_CALL MemberNumber(std::string_view name) = 0;
    virtual void XTRA_CALL NewMember(int32_t number, int32_t kind, IDXCastMember** member) = 0;
    virtual TResult XTRA_CALL DeleteMember(int32_t number) = 0;
    virtual void XTRA_CALL CopyMember(int32_t number, IDXCast* target, int32_t targetNumber,
                                      IDXCastMember** member) = 0;
    virtual bool XTRA_CALL CastRequest(std::string_view text) = 0;
};

struct IDXCastMember : IMoaUnknown {
    virtual void XTRA_CALL GetProp(TMoaMmSymbol symbol, IDXValue** value) = 0;
    virtual bool XTRA_CALL SetProp(TMoaMmSymbol symbol, IDXValue* value) = 0;
    virtual std::string XTRA_CALL GetName() = 0;
    virtual void XTRA_CALL SetName(std::string_view name) = 0;
    virtual TMoaDrMemberRef XTRA_CALL GetRef() = 0;
    virtual void XTRA_CALL GetMedia(IDXCastMemberMedia** media) = 0;
};

struct IDXCastMemberMedia : IMoaUnknown {
    virtual bool XTRA_CALL GetComposite(TMoaHandle* handle) = 0;
    virtual bool XTRA_CALL SetComposite(TMoaHandle handle) = 0;
    // The media data is the host's to give and the caller's to free.
    virtual bool XTRA_CALL GetMedia(TMoaMmSymbol label, TMoaMmSymbol format, void** data) = 0;
    virtual bool XTRA_CALL SetMedia(TMoaMmSymbol label, TMoaMmSymbol format, void* data) = 0;
    virtual bool XTRA_CALL GetTextMedia(std::string* text) = 0;
    virtual bool XTRA_CALL SetTextMedia(std::string_view text) = 0;
    // A DIB section (24-bit, or 32-bit for a 32-bit image) selected into a new memory context;
    // both are the caller's to delete.
    virtual bool XTRA_CALL GetImage(HBITMAP* bitmap, HDC* dc, int32_t* width, int32_t* height) = 0;
    virtual bool XTRA_CALL SetImage(HBITMAP bitmap, bool flag) = 0;
    virtual void XTRA_CALL FreeHandle(TMoaHandle handle) = 0;
};

class TDXMovie : public TDXObject,
                 public TDXInterface<TDXMovie, IDXMovie>,
                 public TDXInterface<TDXMovie, IDXObjectAccess> {
public:
    TDXMovie(TDXClass& owner, IMoaDrMovie* movie) : Owner(owner), Movie(movie) {}

    int32_t XTRA_CALL GetFrame() override;
    void XTRA_CALL SetFrame(int32_t frame) override;
    int32_t XTRA_CALL NumberForName(std::string_view name) override;
    std::string XTRA_CALL NameForNumber(int32_t number) override;
    void XTRA_CALL CallHandler(TMoaMmSymbol handler, IDXArgList* args, IDXValue** result) override;
    void XTRA_CALL CallHandlerFor(int32_t handler, int32_t sprite, IDXArgList* args,
                                  IDXValue** result) override;
    void XTRA_CALL GetCast(int32_t index, IDXCast** cast) override;
    void XTRA_CALL GetCastByName(std::string_view name, IDXCast** cast) override;
    int32_t XTRA_CALL CastCount() override;
    void XTRA_CALL GetMember(const TMoaDrMemberRef& reference, IDXCastMember** member) override;
    void XTRA_CALL GetMemberByName(std::string_view name, IDXCastMember** member) override;
    bool XTRA_CALL MovieRequest(int32_t first, int32_t second) override;
    void XTRA_CALL CastForName(std::string_view name, bool create, IDXCast** cast) override;
    void XTRA_CALL CastForNames(std::string_view name, std::string_view file,
                                IDXCast** cast) override;
    bool XTRA_CALL DropCast(int32_t index) override;

    TDXObject* XTRA_CALL GetObject() override { return this; }

    // No reference added; valid while this wrapper lives.
    IMoaDrMovie* HostMovie() const { return Movie.Get(); }

protected:
    void* FindInterface(const TGUID& id) override;

private:
    TDXClass& Owner;
    TDXRef<IMoaDrMovie> Movie;
};

class TDXCast : public TDXObject,
                public TDXInterface<TDXCast, IDXCast>,
                public TDXInterface<TDXCast, IDXObjectAccess> {
public:
    TDXCast(TDXClass& owner, IMoaDrCast* cast) : Owner(owner), Cast(cast) {}

    int32_t XTRA_CALL GetIndex() override;
    std::string XTRA_CALL GetName() override;
    void XTRA_CALL SetName(std::string_view name) override;
    void XTRA_CALL GetMember(int32_t number, IDXCastMember** member) override;
    void XTRA_CALL GetMemberByName(std::string_view name, IDXCastMember** member) override;
    int32_t XTRA_CALL MemberQueryA(int32_t number) override;
    int32_t XTRA_CALL MemberQueryB(int32_t number) override;
    int32_t XTRA_CALL MemberNumber(std::string_view name) override;
    void XTRA_CALL NewMember(int32_t number, int32_t kind, IDXCastMember** member) override;
    TResult XTRA_CALL DeleteMember(int32_t number) override;
    void XTRA_CALL CopyMember(int32_t number, IDXCast* target, int32_t targetNumber,
                              IDXCastMember** member) override;
    bool XTRA_CALL CastRequest(std::string_view text) override;

    TDXObject* XTRA_CALL GetObject() override { return this; }

    // No reference added; valid while this wrapper lives.
    IMoaDrCast* HostCast() const { return Cast.Get(); }

protected:
    void* FindInterface(const TGUID& id) override;

private:
    TDXClass& Owner;
    TDXRef<IMoaDrCast> Cast;
};

class TDXCastMember : public TDXObject, public TDXInterface<TDXCastMember, IDXCastMember> {
public:
    TDXCastMember(TDXClass& owner, IMoaDrCastMem* member, const TMoaDrMemberRef& reference)
        : Owner(owner), Member(member), Reference(reference) {}

    void XTRA_CALL GetProp(TMoaMmSymbol symbol, IDXValue** value) override;
    bool XTRA_CALL SetProp(TMoaMmSymbol symbol, IDXValue* value) override;
    std::string XTRA_CALL GetName() override;
    void XTRA_CALL SetName(std::string_view name) override;
    TMoaDrMemberRef XTRA_CALL GetRef() override { return Reference; }
    void XTRA_CALL GetMedia(IDXCastMemberMedia** media) override;

private:
    TDXClass& Owner;
    TDXRef<IMoaDrCastMem> Member;
    TMoaDrMemberRef Reference;
};

class TDXCastMemberMedia : public TDXObject,
                           public TDXInterface<TDXCastMemberMedia, IDXCastMemberMedia> {
public:
    TDXCastMemberMedia(TDXClass& owner, IMoaDrCastMem* member) : Owner(owner), Member(member) {}

    bool XTRA_CALL GetComposite(TMoaHandle* handle) override;
    bool XTRA_CALL SetComposite(TMoaHandle handle) override;
    bool XTRA_CALL GetMedia(TMoaMmSymbol label, TMoaMmSymbol format, void** data) override;
    bool XTRA_CALL SetMedia(TMoaMmSymbol label, TMoaMmSymbol format, void* data) override;
    bool XTRA_CALL GetTextMedia(std::string* text) override;
    bool XTRA_CALL SetTextMedia(std::string_view text) override;
    bool XTRA_CALL GetImage(HBITMAP* bitmap, HDC* dc, int32_t* width, int32_t* height) override;
    bool XTRA_CALL SetImage(HBITMAP bitmap, bool flag) override;
    void XTRA_CALL FreeHandle(TMoaHandle handle) override;

    // The media of the label as bytes; false when the host gives none.
    bool GetMediaData(std::string_view label, std::vector<uint8_t>& data);
    bool SetMediaData(std::string_view label, std::span<const uint8_t> data);

private:
    TMoaMmSymbol Symbol(std::string_view name) const;
    bool SetMediaWithOptions(TMoaMmSymbol label, TMoaMmSymbol format, void* data, int32_t options);

    TDXClass& Owner;
    TDXRef<IMoaDrCastMem> Member;
};

// The sizes of a packed bitmap's parts: its header and colour table, and its pixel rows. False
// for a header that describes no bitmap or whose parts would not fit in `available` bytes.
bool DXPackedBitmapLayout(const BITMAPINFOHEADER& header, size_t available, size_t& headerSize,
                          size_t& imageSize);

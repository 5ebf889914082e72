/*
 * Gives a module a movie with casts and members to work on, held in memory. A movie keeps its
 * casts in a list, where position plus one is the cast's index, and a cast keeps its members in a
 * map by number; a member with an asset hands property calls on to it. OwnerCast and OwnerMovie
 * link back upwards and are cleared on removal, because a module may still hold the object; calls
 * that test them are then refused. Removal runs from the top down: Close or DropCast detaches a
 * cast, and Detach drops its members.
 */
#include "host/HostMovie.h"

#include "host/HostMemory.h"
#include "host/HostMessages.h"
#include "host/HostResults.h"
#include "platform/Memory.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The name is turned into a symbol and the symbols are compared, so letter case counts only as far
// as SymbolOf lets it.
bool Is(TMoaMmSymbol symbol, std::string_view name) {
    return host::TSymbol(symbol) == host::SymbolOf(name);
}

// A copy of the text into the buffer, cut to fit.
TResult CopyCut(const std::string& text, char* buffer, int32_t size) {
    // The terminator alone needs one byte. Refusing size 0 also keeps the subtraction below from
    // wrapping.
    if (buffer == nullptr || size <= 0)
        return HostErrBadArgument;
    // One byte is held back for the terminator: "Opening" into 5 bytes becomes "Open", still with
    // ResultOk.
    const size_t count = std::min(text.size(), size_t(size) - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return ResultOk;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// THostMember

void THostMember::Drop() {
    // Cleared first, so that property and media calls arriving while the asset goes down, or later
    // through a reference a module kept, are refused.
    OwnerCast = nullptr;
    // The asset may hold this member (its own cast member): it goes first, so neither keeps
    // the other.
    MemberAsset.reset();
    // This may be the last reference, so nothing of the member may be used after it.
    Release();
}

// #name and #number are answered here before the asset is asked, so an asset cannot replace them.
// A member without an asset looks in Properties. The value is written only on success.
TResult XTRA_CALL THostMember::GetProp(TMoaMmSymbol symbol, TMoaMmValue* value) {
    if (value == nullptr || OwnerCast == nullptr)
        return HostErrBadArgument;
    if (Is(symbol, "name")) {
        *value = Host.Values().Make(host::TValue::String(Name));
        return ResultOk;
    }
    if (Is(symbol, "number")) {
        *value = Host.Values().Make(host::TValue::Integer(MemberNumber));
        return ResultOk;
    }
    if (MemberAsset) {
        // The asset's own error code goes back unchanged, and no value is made for it that the
        // caller would have to release.
        const THostAsset::TAnswer answer = MemberAsset->GetProp(symbol);
        if (answer.Result == ResultOk)
            *value = Host.Values().Make(answer.Value);
        return answer.Result;
    }
    const auto found = Properties.find(host::TSymbol(symbol));
    if (found == Properties.end())
        return HostErrPropertyNotFound;
    *value = Host.Values().Make(found->second);
    return ResultOk;
}

TResult XTRA_CALL THostMember::SetProp(TMoaMmSymbol symbol, const TMoaMmValue* value) {
    // A null pointer and a value the store does not find both end up as null and are refused
    // together.
    const host::TValue* given = value != nullptr ? Host.Values().Find(*value) : nullptr;
    if (given == nullptr || OwnerCast == nullptr || !host::IsSymbol(host::TSymbol(symbol)))
        return HostErrBadArgument;
    if (Is(symbol, "name")) {
        if (given->AsString() == nullptr)
            return HostErrTypeMismatch;
        Name = *given->AsString();
        return ResultOk;
    }
    // The number is the member's key in the cast's map, so a property call must not change it.
    if (Is(symbol, "number"))
        return HostErrBadArgument;
    if (MemberAsset)
        return MemberAsset->SetProp(symbol, *given);
    // A member without an asset takes any valid symbol: the first write adds the property, later
    // ones replace its value.
    Properties[host::TSymbol(symbol)] = *given;
    return ResultOk;
}

// The caller fills in the label and the format. The data comes back as a new copy, so changing it
// does not touch the stored media until SetMedia is called.
TResult XTRA_CALL THostMember::GetMedia(TMoaDrMediaInfo* media) {
    if (media == nullptr || OwnerCast == nullptr)
        return HostErrBadArgument;
    const auto found = Media.find(host::TSymbol(media->Label));
    if (found == Media.end())
        return HostErrPropertyNotFound;
    const THostMedia& stored = found->second;
    // Nothing is converted: media stored as #winDIB cannot be fetched as #moaHandle.
    if (!host::SameName(stored.Format, host::SymbolName(host::TSymbol(media->Format))))
        return HostErrTypeMismatch;
    // A #winDIB travels in a Windows global memory block, other media in one of the host's own
    // handles. This function keeps no record of either, so it passes to the caller.
    if (Is(media->Format, "winDIB")) {
        const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, stored.Bytes.size());
        void* bytes = GlobalLock(block);
        // One test covers a failed allocation too, since locking a null block gives null.
        if (bytes == nullptr) {
            GlobalFree(block);
            return HostErrBadArgument;
        }
        std::ranges::copy(stored.Bytes, static_cast<uint8_t*>(bytes));
        GlobalUnlock(block);
        media->MediaData = block;
        return ResultOk;
    }
    media->MediaData = Host.Handles().Make(stored.Bytes);
    return ResultOk;
}

// The data is copied in, so the caller's block or handle remains the caller's. The new record is
// complete before it replaces the one under the label; on an error the earlier media stays.
TResult XTRA_CALL THostMember::SetMedia(TMoaDrMediaInfo* media) {
    if (media == nullptr || OwnerCast == nullptr || !host::IsSymbol(host::TSymbol(media->Label)))
        return HostErrBadArgument;
    THostMedia stored{host::SymbolName(host::TSymbol(media->Format)), {}, media->Options};
    if (Is(media->Format, "winDIB")) {
        const auto block = static_cast<HGLOBAL>(media->MediaData);
        // Windows may report more than was asked for at allocation, so the stored bytes can have a
        // few spare ones at the end.
        const size_t size = GlobalSize(block);
        const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
        if (bytes == nullptr)
            return HostErrBadArgument;
        stored.Bytes.assign(bytes, bytes + size);
        GlobalUnlock(block);
    } else if (Is(media->Format, "moaHandle")) {
        const std::vector<uint8_t>* bytes = Host.Handles().Find(media->MediaData);
        if (bytes == nullptr)
            return HostErrBadArgument;
        stored.Bytes = *bytes;
    } else {
        return HostErrTypeMismatch;
    }
    Media[host::TSymbol(media->Label)] = std::move(stored);
    return ResultOk;
}

// ---------------------------------------------------------------------------------------------
// THostCast

THostCast::~THostCast() {
    Detach();
}

void THostCast::Detach() {
    // Without an owner NewMember, PlaceAsset and copying into this cast are refused, so such calls
    // cannot add members while the loop drops the present ones. A second call finds no members and
    // does nothing.
    OwnerMovie = nullptr;
    for (auto& [number, member] : Items)
        member->Drop();
    Items.clear();
}

// Creates the member of an unused place on first use; Find looks without creating. Numbers outside
// 1 to Places give null.
THostMember* THostCast::Member(int32_t number) {
    if (number < 1 || number > Places)
        return nullptr;
    // For an unused place this adds a null entry, which the reference then fills. The range test
    // must come first, or a bad number would leave a null member for the loops over Items.
    THostMember*& member = Items[number];
    if (member == nullptr) {
        member = new THostMember(Host, this, number);
        member->Kind = 1;
    }
    return member;
}

THostAsset& THostCast::PlaceAsset(int32_t number, const TGUID& classId) {
    if (OwnerMovie == nullptr || number < 1 || number > Places)
        throw EHostError(HostMessages::NoMemberPlace(number));
    // The place is cleared first, and the error for an already empty place does not matter. If
    // making the asset throws, the place stays empty.
    DeleteMember(number);
    // The asset learns its cast index and number here, before the member that will own it exists.
    auto asset = std::make_unique<THostAsset>(Host, classId,
                                              TMoaDrMemberRef{OwnerMovie->IndexOf(this), number});
    THostMember* member = Member(number);
    member->AssetClass = classId;
    member->MemberAsset = std::move(asset);
    return *member->MemberAsset;
}

THostMember* THostCast::Find(int32_t number) const {
    const auto found = Items.find(number);
    return found != Items.end() ? found->second : nullptr;
}

TResult XTRA_CALL THostCast::GetProp(TMoaMmSymbol symbol, TMoaMmValue* value) {
    if (value == nullptr || OwnerMovie == nullptr)
        return HostErrBadArgument;
    if (!Is(symbol, "name"))
        return HostErrPropertyNotFound;
    *value = Host.Values().Make(host::TValue::String(Name));
    return ResultOk;
}

TResult XTRA_CALL THostCast::SetProp(TMoaMmSymbol symbol, const TMoaMmValue* value) {
    const host::TValue* given = value != nullptr ? Host.Values().Find(*value) : nullptr;
    if (given == nullptr || OwnerMovie == nullptr)
        return HostErrBadArgument;
    if (!Is(symbol, "name"))
        return HostErrPropertyNotFound;
    if (given->AsString() == nullptr)
        return HostErrTypeMismatch;
    Name = *given->AsString();
    return ResultOk;
}

TResult XTRA_CALL THostCast::GetIndex(IMoaDrMovie* movie, int32_t* index) {
    if (index == nullptr)
        return HostErrBadArgument;
    *index = 0;
    // Only the cast's own movie is accepted. The index is set to 0 before this test, so a refusal
    // leaves no old number behind.
    if (OwnerMovie == nullptr || movie != static_cast<IMoaDrMovie*>(OwnerMovie))
        return HostErrBadArgument;
    *index = OwnerMovie->IndexOf(this);
    return ResultOk;
}

TResult XTRA_CALL THostCast::FirstUsedMember(int32_t* number) {
    // Member numbers start at 1, so searching after 0 finds the first.
    return NextUsedMember(0, number);
}

TResult XTRA_CALL THostCast::NextUsedMember(int32_t after, int32_t* number) {
    if (number == nullptr)
        return HostErrBadArgument;
    // Finds the first number above `after`, which need not be in use itself. With members 2, 5 and
    // 9, 2 gives 5, 6 gives 9, and 9 gives 0. That 0 comes with ResultOk and ends a walk.
    const auto next = Items.upper_bound(after);
    *number = next != Items.end() ? next->first : 0;
    return ResultOk;
}

TResult XTRA_CALL THostCast::LastUsedMember(int32_t* number) {
    if (number == nullptr)
        return HostErrBadArgument;
    *number = Items.empty() ? 0 : Items.rbegin()->first;
    return ResultOk;
}

TResult XTRA_CALL THostCast::FirstFreeMember(int32_t* number) {
    return NextFreeMember(0, number);
}

TResult XTRA_CALL THostCast::NextFreeMember(int32_t after, int32_t* number) {
    if (number == nullptr)
        return HostErrBadArgument;
    *number = 0;
    // A negative start counts as 0. With 4 places and 1, 2 and 4 in use, after 0 gives 3; after 3
    // gives 0, still with ResultOk, because no free place is left.
    for (int32_t candidate = std::max(after, 0) + 1; candidate <= Places; ++candidate) {
        if (!Items.contains(candidate)) {
            *number = candidate;
            break;
        }
    }
    return ResultOk;
}

// Gives the highest number the cast allows, whether used or not; LastUsedMember gives the highest
// in use.
TResult XTRA_CALL THostCast::LastMemberPlace(int32_t* number) {
    if (number == nullptr)
        return HostErrBadArgument;
    *number = Places;
    return ResultOk;
}

TResult XTRA_CALL THostCast::MemberNumberFromName(const char* name, int32_t* number) {
    if (name == nullptr || number == nullptr)
        return HostErrBadArgument;
    *number = 0;
    // The map runs by number, so of several members with the same name the lowest number is found.
    for (const auto& [at, member] : Items) {
        if (host::SameName(member->Name, name)) {
            *number = at;
            return ResultOk;
        }
    }
    return HostErrPropertyNotFound;
}

TResult XTRA_CALL THostCast::NewMember(int32_t number, int32_t kind) {
    // A used place is refused here, while Member would hand back the member already there.
    if (OwnerMovie == nullptr || number < 1 || number > Places || Items.contains(number))
        return HostErrBadArgument;
    Member(number)->Kind = kind;
    return ResultOk;
}

TResult XTRA_CALL THostCast::DeleteMember(int32_t number) {
    const auto found = Items.find(number);
    if (found == Items.end())
        return HostErrIndexOutOfRange;
    THostMember* member = found->second;
    // The member leaves the map before it is dropped, so a call made by its asset on the way down
    // no longer finds it here.
    Items.erase(found);
    member->Drop();
    return ResultOk;
}

// Copies within one cast or into another of the host's casts. The target's earlier member is
// replaced, and name, kind, properties and media are carried over.
TResult XTRA_CALL THostCast::CopyMember(int32_t number, IMoaDrCast* target, int32_t targetNumber) {
    // Gives null for a null target and for a cast object that is not the host's own class.
    auto* into = dynamic_cast<THostCast*>(target);
    const THostMember* from = Find(number);
    // Copying a member onto itself is refused, because clearing the target place would drop the
    // source.
    if (from == nullptr || into == nullptr || into->OwnerMovie == nullptr ||
        (into == this && targetNumber == number))
        return HostErrBadArgument;
    if (targetNumber < 1 || targetNumber > into->Places)
        return HostErrIndexOutOfRange;
    // An empty target place is fine, so the result is ignored. From here on the earlier target
    // member is gone, even when a later step fails.
    into->DeleteMember(targetNumber);
    // An Xtra member's copy is a new asset of its class with the same saved data.
    if (from->MemberAsset) {
        THostMemberData data;
        const TResult saved = from->MemberAsset->Save(data);
        if (saved != ResultOk)
            return saved;
        // PlaceAsset reports by exception, but a module expects a result code, so the exception is
        // turned into one here.
        try {
            const TResult loaded = into->PlaceAsset(targetNumber, from->AssetClass).Load(data);
            if (loaded != ResultOk)
                return loaded;
        } catch (const EHostError&) {
            return HostErrBadArgument;
        }
    }
    // For a member with an asset this finds the one PlaceAsset has just made; otherwise it creates
    // a plain one.
    THostMember* copy = into->Member(targetNumber);
    copy->Name = from->Name;
    copy->Kind = from->Kind;
    copy->Properties = from->Properties;
    copy->Media = from->Media;
    return ResultOk;
}

TResult XTRA_CALL THostCast::Request(const char* text) {
    if (text == nullptr)
        return HostErrBadArgument;
    // The text is recorded in order of arrival and not acted on here.
    Requests.emplace_back(text);
    return ResultOk;
}

// ---------------------------------------------------------------------------------------------
// THostMovie

THostMovie::THostMovie(THost& host) : Host(host) {}

THostMovie::~THostMovie() {
    Close();
}

void THostMovie::Close() {
    // The movie's list is emptied before the first cast is detached, so an asset that calls back
    // while closing finds no casts. A second Close, such as the destructor's, then has nothing to
    // do.
    for (THostRef<THostCast>& cast : std::exchange(Casts, {})) {
        cast->Detach();
        cast.Reset();
    }
}

THostCast* THostMovie::AddCast(std::string name, std::string file) {
    auto* cast = new THostCast(Host, this);
    cast->Name = std::move(name);
    cast->File = std::move(file);
    // New casts go to the end, so the indexes of the others do not change.
    Casts.emplace_back(cast);
    return cast;
}

THostCast* THostMovie::Cast(int32_t index) const {
    // Indexes count from 1, so index 1 is Casts[0]. Testing the lower bound first keeps a negative
    // index from becoming a huge size_t.
    return index >= 1 && size_t(index) <= Casts.size() ? Casts[size_t(index) - 1].Get() : nullptr;
}

int32_t THostMovie::IndexOf(const THostCast* cast) const {
    // The position is looked up each time, because dropping a cast shifts the later ones. A cast
    // that is not in this movie gives 0.
    const auto found = std::ranges::find(Casts, cast, &THostRef<THostCast>::Get);
    return found != Casts.end() ? int32_t(found - Casts.begin()) + 1 : 0;
}

TResult XTRA_CALL THostMovie::GetProp(TMoaMmSymbol symbol, TMoaMmValue* value) {
    if (value == nullptr || !Is(symbol, "frame"))
        return HostErrBadArgument;
    *value = Host.Values().Make(host::TValue::Integer(Frame));
    return ResultOk;
}

TResult XTRA_CALL THostMovie::SetProp(TMoaMmSymbol symbol, const TMoaMmValue* value) {
    const host::TValue* given = value != nullptr ? Host.Values().Find(*value) : nullptr;
    // The type is tested before the number is read, and frames start at 1, so 0 and below are
    // refused.
    if (given == nullptr || !Is(symbol, "frame") || given->AsInteger() == nullptr ||
        *given->AsInteger() < 1)
        return HostErrBadArgument;
    Frame = *given->AsInteger();
    return ResultOk;
}

// The common path of both handler calls. A handler that is no symbol and one that throws a
// standard exception both come back as no answer, so the callers cannot tell them apart.
std::optional<host::TValue> THostMovie::Dispatch(TMoaMmSymbol handler,
                                                 std::vector<host::TValue> list) {
    if (!host::IsSymbol(host::TSymbol(handler)))
        return std::nullopt;
    // A handler's failure is the movie's, and stays on the host's side of the call.
    try {
        return Handlers.Call(host::SymbolName(host::TSymbol(handler)), std::move(list));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TResult XTRA_CALL THostMovie::CallHandler(TMoaMmSymbol handler, int32_t count,
                                          TMoaMmValue* arguments, TMoaMmValue* result) {
    // A null argument array is accepted only together with a count of 0.
    if (count < 0 || (count > 0 && arguments == nullptr) || result == nullptr)
        return HostErrBadArgument;
    std::vector<host::TValue> list;
    for (int32_t i = 0; i < count; ++i)
        list.push_back(Host.Values().Get(arguments[i]));
    const auto answer = Dispatch(handler, std::move(list));
    if (!answer)
        return HostErrPropertyNotFound;
    *result = Host.Values().Make(*answer);
    return ResultOk;
}

TResult XTRA_CALL THostMovie::CallSpriteHandler(int32_t handler, int32_t sprite, int32_t count,
                                                TMoaMmValue* arguments, TMoaMmValue* result,
                                                int32_t* found) {
    // Cleared before the checks, so a caller that passes `found` reads 0 on each path except the
    // answered one.
    if (found != nullptr)
        *found = 0;
    // One argument is the least, as the first slot is the sprite's. The sprite number must fit
    // int16_t, or the conversion below would change it.
    if (count < 1 || arguments == nullptr || result == nullptr || sprite < INT16_MIN ||
        sprite > INT16_MAX)
        return HostErrBadArgument;
    // The first argument stands for the sprite.
    std::vector<host::TValue> list{
        host::TValue::Reference(THostValues::SpriteReference(int16_t(sprite)))};
    // Starts at 1, because the sprite reference takes the place of the caller's first argument. A
    // count of 3 gives the handler the sprite, arguments[1] and arguments[2].
    for (int32_t i = 1; i < count; ++i)
        list.push_back(Host.Values().Get(arguments[i]));
    const auto answer = Dispatch(handler, std::move(list));
    // No answer is not an error here, unlike in CallHandler: `found` stays 0 and the result is
    // left unwritten.
    if (!answer)
        return ResultOk;
    if (found != nullptr)
        *found = 1;
    *result = Host.Values().Make(*answer);
    return ResultOk;
}

TResult XTRA_CALL THostMovie::GetCastCount(int32_t* count) {
    if (count == nullptr)
        return HostErrBadArgument;
    *count = CastCount();
    return ResultOk;
}

// On success the caller gets a reference of its own to release. An index out of range writes null
// and adds no reference.
TResult XTRA_CALL THostMovie::GetCastFromIndex(int32_t index, IMoaDrCast** cast) {
    if (cast == nullptr)
        return HostErrBadArgument;
    *cast = Cast(index);
    if (*cast == nullptr)
        return HostErrIndexOutOfRange;
    (*cast)->AddRef();
    return ResultOk;
}

TResult XTRA_CALL THostMovie::GetCastFromName(const char* name, IMoaDrCast** cast) {
    if (cast == nullptr || name == nullptr)
        return HostErrBadArgument;
    *cast = nullptr;
    for (const THostRef<THostCast>& candidate : Casts) {
        // The casts are searched in index order, so the first of two equal names wins.
        if (host::SameName(candidate->Name, name)) {
            *cast = candidate.Get();
            candidate->AddRef();
            return ResultOk;
        }
    }
    return HostErrPropertyNotFound;
}

TResult XTRA_CALL THostMovie::CastIndexForName(const char* name, int32_t create, int32_t* index) {
    if (name == nullptr || index == nullptr)
        return HostErrBadArgument;
    *index = 0;
    for (const THostRef<THostCast>& candidate : Casts) {
        if (host::SameName(candidate->Name, name)) {
            *index = IndexOf(candidate.Get());
            return ResultOk;
        }
    }
    // A missing cast is added only when `create` is not 0. With two casts present the new one gets
    // index 3.
    if (create == 0)
        return HostErrPropertyNotFound;
    *index = IndexOf(AddCast(name));
    return ResultOk;
}

TResult XTRA_CALL THostMovie::CastIndexForNames(const char* name, const char* file,
                                                int32_t* index) {
    if (name == nullptr || file == nullptr || index == nullptr)
        return HostErrBadArgument;
    *index = 0;
    for (const THostRef<THostCast>& candidate : Casts) {
        // Either match is enough, so an earlier cast with this file wins over a later one with
        // this name. Casts without a file skip the file test, or an empty `file` would match them.
        if (host::SameName(candidate->Name, name) ||
            (!candidate->File.empty() && candidate->File == file)) {
            *index = IndexOf(candidate.Get());
            return ResultOk;
        }
    }
    return HostErrPropertyNotFound;
}

TResult XTRA_CALL THostMovie::DropCast(int32_t index) {
    if (Cast(index) == nullptr)
        return HostErrIndexOutOfRange;
    // The reference is moved out so that the cast outlives its removal from the list and can still
    // be detached.
    THostRef<THostCast> cast = std::move(Casts[size_t(index) - 1]);
    // Later casts move down by one: dropping index 2 of 3 turns cast 3 into cast 2.
    Casts.erase(Casts.begin() + (index - 1));
    cast->Detach();
    return ResultOk;
}

TResult XTRA_CALL THostMovie::GetMemberRefFromName(const char* name, TMoaDrMemberRef* member) {
    if (name == nullptr || member == nullptr)
        return HostErrBadArgument;
    *member = {};
    // A name found in cast 1 hides the same name in cast 2.
    for (const THostRef<THostCast>& cast : Casts) {
        int32_t number = 0;
        if (cast->MemberNumberFromName(name, &number) == ResultOk) {
            *member = {IndexOf(cast.Get()), number};
            return ResultOk;
        }
    }
    return HostErrPropertyNotFound;
}

TResult XTRA_CALL THostMovie::GetMemberFromRef(const TMoaDrMemberRef* member,
                                               IMoaDrCastMem** object) {
    if (member == nullptr || object == nullptr)
        return HostErrBadArgument;
    // Find is used and not Member, so that asking for an unused place does not create a member
    // there.
    const THostCast* cast = Cast(member->CastIndex);
    *object = cast != nullptr ? cast->Find(member->MemberIndex) : nullptr;
    if (*object == nullptr)
        return HostErrIndexOutOfRange;
    (*object)->AddRef();
    return ResultOk;
}

TResult XTRA_CALL THostMovie::FrameForLabel(const char* label, int32_t* frame) {
    if (label == nullptr || frame == nullptr)
        return HostErrBadArgument;
    *frame = 0;
    for (const auto& [at, name] : Labels) {
        // The first matching label ends the search; without a match the frame stays 0.
        if (host::SameName(name, label)) {
            *frame = at;
            return ResultOk;
        }
    }
    return HostErrPropertyNotFound;
}

TResult XTRA_CALL THostMovie::LabelForFrame(int32_t frame, char* buffer, int32_t size) {
    const auto found = Labels.find(frame);
    if (found == Labels.end()) {
        // Empties the caller's buffer, so that no old text is taken for a label. The copy's own
        // result is ignored, since the missing label is the answer.
        CopyCut("", buffer, size);
        return HostErrPropertyNotFound;
    }
    return CopyCut(found->second, buffer, size);
}

TResult XTRA_CALL THostMovie::Request(int32_t first, int32_t second) {
    // The pair is recorded in order of arrival and answered with ResultOk, whatever the numbers
    // are.
    Requests.emplace_back(first, second);
    return ResultOk;
}

/*
 * Turns requests on a movie, its casts and its members into host calls and converts the answers
 * into framework values, strings or new wrapper objects. Property access runs through ReadProp and
 * WriteProp, which convert by way of a host value and release it afterwards. A movie hands out
 * casts and members; a cast finds a member by joining its own index with a member number and going
 * back to the movie; a member hands out the object for its media. Media travels as memory blocks:
 * text and raw bytes through host handles, images as packed bitmaps in Windows global memory,
 * measured by DXPackedBitmapLayout.
 */
#include "xtra/DXMovie.h"

#include "platform/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// A property of a movie, cast or member as a new framework value; empty when the host fails.
TDXRef<TDXValue> ReadProp(const TDXClass& owner, IMoaMmPropOwner* object, TMoaMmSymbol symbol) {
    const auto values = owner.GetValueInterface();
    if (!values || object == nullptr)
        return {};
    TMoaMmValue value{};
    if (object->GetProp(symbol, &value) != ResultOk)
        return {};
    TDXRef<TDXValue> read(new TDXValue);
    read->FromHost(values.Get(), &value);
    // FromHost has to run before this release, since the host value must not be read afterwards.
    values->ValueRelease(&value);
    return read;
}

// The reverse of ReadProp. False covers a missing value interface, a null object and a refusal by
// the host alike; SetFrame and the SetName methods drop that answer, so their callers cannot tell
// whether the write took place.
bool WriteProp(const TDXClass& owner, IMoaMmPropOwner* object, TMoaMmSymbol symbol,
               const TDXValue& written) {
    const auto values = owner.GetValueInterface();
    if (!values || object == nullptr)
        return false;
    TMoaMmValue value{};
    written.ToHost(values.Get(), &value);
    const bool done = object->SetProp(symbol, &value) == ResultOk;
    values->ValueRelease(&value);
    return done;
}

// Looks the name up on each call through a new symbol manager. The result is 0 when no manager can
// be had, and callers pass that on as it is.
TMoaMmSymbol SymbolOf(const TDXClass& owner, std::string_view name) {
    const auto symbols = owner.NewSymbolManager();
    return symbols ? symbols->GetSymbol(name) : 0;
}

// A property that could not be read and one that holds something other than a string both give an
// empty text; no conversion is tried.
std::string TextOf(const TDXRef<TDXValue>& value) {
    return value && value->GetKind() == vkString ? value->GetString() : std::string();
}

TDXRef<TDXValue> TextValue(std::string_view text) {
    TDXRef<TDXValue> value(new TDXValue);
    value->SetString(text);
    return value;
}

// Gets from a framework interface to the implementing object, or null when that object is not a T.
// The access reference ends with this function, so the plain pointer is valid only while the
// caller keeps the object alive by other means.
template <class T>
T* Behind(IMoaUnknown* object) {
    const auto access = DXQuery<IDXObjectAccess>(object);
    return access ? dynamic_cast<T*>(access->GetObject()) : nullptr;
}

// Host values made from an argument list, released at the end of their scope.
class THostArguments {
public:
    // Reserves `first` leading slots and then one per argument: two arguments with first = 1 give
    // a block of three, with the arguments stored from index 1. The slots start zeroed.
    THostArguments(IMoaMmValue* values, IDXArgList* args, int32_t first)
        : Values(values), Count(args != nullptr ? args->Count() : 0), Block(size_t(Count + first)) {
        const auto access = DXQuery<IDXArgListAccess>(args);
        // Only a TDXArgList can write its values out. For another implementation the block keeps
        // its full size, with the slots left zeroed.
        if (const auto* list = access ? dynamic_cast<TDXArgList*>(access->GetObject()) : nullptr)
            list->StoreToHost(Values, Block.data(), Count, first);
    }
    // A copy would release the same host values a second time.
    THostArguments(const THostArguments&) = delete;
    THostArguments& operator=(const THostArguments&) = delete;
    ~THostArguments() {
        // Every slot is released, the reserved ones included, so a value the host put there is
        // given back too.
        for (TMoaMmValue& value : Block)
            Values->ValueRelease(&value);
    }

    int32_t Size() const { return int32_t(Block.size()); }
    TMoaMmValue* Data() { return Block.empty() ? nullptr : Block.data(); }

private:
    IMoaMmValue* Values;
    // Count must stay declared before Block: members are initialised in declaration order, and
    // Block's size is computed from Count.
    int32_t Count;
    std::vector<TMoaMmValue> Block;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// TDXMovie

int32_t XTRA_CALL TDXMovie::GetFrame() {
    const auto frame = ReadProp(Owner, Movie.Get(), SymFrame());
    return frame ? frame->GetInteger() : 0;
}

void XTRA_CALL TDXMovie::SetFrame(int32_t frame) {
    TDXRef<TDXValue> value(new TDXValue);
    value->SetInteger(frame);
    WriteProp(Owner, Movie.Get(), SymFrame(), *value);
}

int32_t XTRA_CALL TDXMovie::NumberForName(std::string_view name) {
    int32_t number = 0;
    // A string_view need not end in a zero byte, so the name is copied into a string first; that
    // temporary lives until the host call has returned. The other name lookups here do the same.
    if (Movie->FrameForLabel(std::string(name).c_str(), &number) != ResultOk)
        return 0;
    return number;
}

std::string XTRA_CALL TDXMovie::NameForNumber(int32_t number) {
    char name[64] = {};
    if (Movie->LabelForFrame(number, name, sizeof name) != ResultOk)
        return {};
    // Ends the text inside the buffer even if the host filled all 64 bytes, which leaves room for
    // 63 characters.
    name[sizeof name - 1] = '\0';
    return name;
}

// With a null result pointer the handler is not called at all, so a caller that wants only the
// handler's effect must still pass one.
void XTRA_CALL TDXMovie::CallHandler(TMoaMmSymbol handler, IDXArgList* args, IDXValue** result) {
    if (result == nullptr)
        return;
    *result = nullptr;
    const auto values = Owner.GetValueInterface();
    if (!values)
        return;
    // The block holds a plain pointer to the value interface. Being declared after `values`, it is
    // destroyed first and can still release its slots through it.
    THostArguments block(values.Get(), args, 0);
    TMoaMmValue answer{};
    if (Movie->CallHandler(handler, block.Size(), block.Data(), &answer) == ResultOk) {
        // The local counted pointer drops its reference at the end of the scope; the one made for
        // Detach is what the caller receives and must release.
        TDXRef<TDXValue> value(new TDXValue);
        value->FromHost(values.Get(), &answer);
        *result = TDXRef<IDXValue>(value.Get()).Detach();
    }
    // Runs on the failure path as well, which is why the answer starts out zeroed.
    values->ValueRelease(&answer);
}

// Differs from CallHandler in the reserved first slot: two arguments reach the host as a block of
// three, so the handler's own arguments begin at index 1. Here too a null result pointer means no
// call.
void XTRA_CALL TDXMovie::CallHandlerFor(int32_t handler, int32_t sprite, IDXArgList* args,
                                        IDXValue** result) {
    if (result == nullptr)
        return;
    *result = nullptr;
    const auto values = Owner.GetValueInterface();
    if (!values)
        return;
    // The first value is the host's to fill.
    THostArguments block(values.Get(), args, 1);
    TMoaMmValue answer{};
    int32_t found = 0;
    Movie->CallSpriteHandler(handler, sprite, block.Size(), block.Data(), &answer, &found);
    TDXRef<TDXValue> value(new TDXValue);
    value->FromHost(values.Get(), &answer);
    *result = TDXRef<IDXValue>(value.Get()).Detach();
    values->ValueRelease(&answer);
}

void XTRA_CALL TDXMovie::GetCast(int32_t index, IDXCast** cast) {
    if (cast == nullptr)
        return;
    *cast = nullptr;
    TDXRef<IMoaDrCast> found;
    // Both the result code and the pointer are tested, so a wrapper is never built around a null
    // host cast.
    if (Movie->GetCastFromIndex(index, found.Put()) == ResultOk && found)
        *cast = TDXRef<IDXCast>(new TDXCast(Owner, found.Get())).Detach();
}

void XTRA_CALL TDXMovie::GetCastByName(std::string_view name, IDXCast** cast) {
    if (cast == nullptr)
        return;
    *cast = nullptr;
    TDXRef<IMoaDrCast> found;
    if (Movie->GetCastFromName(std::string(name).c_str(), found.Put()) == ResultOk && found)
        *cast = TDXRef<IDXCast>(new TDXCast(Owner, found.Get())).Detach();
}

int32_t XTRA_CALL TDXMovie::CastCount() {
    int32_t count = 0;
    return Movie->GetCastCount(&count) == ResultOk ? count : 0;
}

void XTRA_CALL TDXMovie::GetMember(const TMoaDrMemberRef& reference, IDXCastMember** member) {
    if (member == nullptr)
        return;
    *member = nullptr;
    TDXRef<IMoaDrCastMem> found;
    // The wrapper stores the reference it was found by, and GetRef later answers from that copy
    // without asking the host.
    if (Movie->GetMemberFromRef(&reference, found.Put()) == ResultOk && found)
        *member = TDXRef<IDXCastMember>(new TDXCastMember(Owner, found.Get(), reference)).Detach();
}

void XTRA_CALL TDXMovie::GetMemberByName(std::string_view name, IDXCastMember** member) {
    if (member == nullptr)
        return;
    *member = nullptr;
    TMoaDrMemberRef reference{};
    // Only the name lookup happens here; GetMember does the rest and makes the wrapper. An unknown
    // name leaves the null set above.
    if (Movie->GetMemberRefFromName(std::string(name).c_str(), &reference) == ResultOk)
        GetMember(reference, member);
}

bool XTRA_CALL TDXMovie::MovieRequest(int32_t first, int32_t second) {
    // Request belongs to the extended movie interface, which is queried for on each call; a host
    // movie that does not offer it gives false.
    const auto movie = DXQuery<IMoaDrMovie2>(Movie.Get());
    return movie && movie->Request(first, second) == ResultOk;
}

void XTRA_CALL TDXMovie::CastForName(std::string_view name, bool create, IDXCast** cast) {
    if (cast == nullptr)
        return;
    *cast = nullptr;
    int32_t index = 0;
    // `create` only selects the value passed to the host, -1 or 0. The index that comes back goes
    // through GetCast, which makes the wrapper.
    if (Movie->CastIndexForName(std::string(name).c_str(), create ? -1 : 0, &index) == ResultOk)
        GetCast(index, cast);
}

void XTRA_CALL TDXMovie::CastForNames(std::string_view name, std::string_view file,
                                      IDXCast** cast) {
    if (cast == nullptr)
        return;
    *cast = nullptr;
    int32_t index = 0;
    if (Movie->CastIndexForNames(std::string(name).c_str(), std::string(file).c_str(), &index) ==
        ResultOk)
        GetCast(index, cast);
}

bool XTRA_CALL TDXMovie::DropCast(int32_t index) {
    return Movie->DropCast(index) == ResultOk;
}

void* TDXMovie::FindInterface(const TGUID& id) {
    // Answers for the two interfaces this class adds and leaves any other id to TDXObject. An
    // interface added to the class must be listed here as well, or queries will not find it.
    void* found = FindListedInterface<IDXMovie, IDXObjectAccess>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

// ---------------------------------------------------------------------------------------------
// TDXCast

int32_t XTRA_CALL TDXCast::GetIndex() {
    const auto movie = Owner.GetMovie();
    // The host wants its own movie object, so the framework interface is traced back to the
    // TDXMovie behind it. `held` is uncounted and relies on `movie` staying in scope until the
    // call is done.
    const TDXMovie* held = Behind<TDXMovie>(movie.Get());
    int32_t index = 0;
    if (held == nullptr || Cast->GetIndex(held->HostMovie(), &index) != ResultOk)
        return 0;
    return index;
}

std::string XTRA_CALL TDXCast::GetName() {
    return TextOf(ReadProp(Owner, Cast.Get(), SymbolOf(Owner, "Name")));
}

void XTRA_CALL TDXCast::SetName(std::string_view name) {
    WriteProp(Owner, Cast.Get(), SymbolOf(Owner, "Name"), *TextValue(name));
}

void XTRA_CALL TDXCast::GetMember(int32_t number, IDXCastMember** member) {
    if (member == nullptr)
        return;
    *member = nullptr;
    // The index is asked for anew on each call, as the movie needs both the cast's index and the
    // member's number. With index 2 and number 5 the movie resolves the reference {2, 5}.
    const int32_t index = GetIndex();
    if (IDXMovie* movie = Owner.KeptMovie())
        movie->GetMember({index, number}, member);
}

void XTRA_CALL TDXCast::GetMemberByName(std::string_view name, IDXCastMember** member) {
    if (member == nullptr)
        return;
    *member = nullptr;
    int32_t number = 0;
    if (Cast->MemberNumberFromName(std::string(name).c_str(), &number) == ResultOk)
        GetMember(number, member);
}

// To walk the used members, start with 0 and pass each answer back in. The walk must stop at an
// answer of 0, which also stands for a host failure: passing it in again would start over at the
// first member.
int32_t XTRA_CALL TDXCast::MemberQueryA(int32_t number) {
    int32_t answer = 0;
    const TResult result = number == 0  ? Cast->FirstUsedMember(&answer)
                           : number < 0 ? Cast->LastUsedMember(&answer)
                                        : Cast->NextUsedMember(number, &answer);
    return result == ResultOk ? answer : 0;
}

// Has the same calling pattern as MemberQueryA, including 0 as the end of a walk.
int32_t XTRA_CALL TDXCast::MemberQueryB(int32_t number) {
    int32_t answer = 0;
    const TResult result = number == 0  ? Cast->FirstFreeMember(&answer)
                           : number < 0 ? Cast->LastMemberPlace(&answer)
                                        : Cast->NextFreeMember(number, &answer);
    return result == ResultOk ? answer : 0;
}

int32_t XTRA_CALL TDXCast::MemberNumber(std::string_view name) {
    int32_t number = 0;
    return Cast->MemberNumberFromName(std::string(name).c_str(), &number) == ResultOk ? number : 0;
}

// A null member pointer returns before the host is asked, so no member is created. Otherwise the
// new member is fetched again by its number, which gives it a wrapper like that of any other
// lookup.
void XTRA_CALL TDXCast::NewMember(int32_t number, int32_t kind, IDXCastMember** member) {
    if (member == nullptr)
        return;
    *member = nullptr;
    if (Cast->NewMember(number, kind) == ResultOk)
        GetMember(number, member);
}

TResult XTRA_CALL TDXCast::DeleteMember(int32_t number) {
    return Cast->DeleteMember(number);
}

void XTRA_CALL TDXCast::CopyMember(int32_t number, IDXCast* target, int32_t targetNumber,
                                   IDXCastMember** member) {
    if (member == nullptr)
        return;
    *member = nullptr;
    // The host copies between its own cast objects, so the target must be a TDXCast; another
    // implementation of IDXCast leaves the result null and nothing is copied.
    TDXCast* into = Behind<TDXCast>(target);
    // The copy is looked up through the target cast, because its reference needs that cast's index
    // and not this one's.
    if (into != nullptr && Cast->CopyMember(number, into->HostCast(), targetNumber) == ResultOk)
        into->GetMember(targetNumber, member);
}

bool XTRA_CALL TDXCast::CastRequest(std::string_view text) {
    return Cast->Request(std::string(text).c_str()) == ResultOk;
}

void* TDXCast::FindInterface(const TGUID& id) {
    // Only the object access interface is listed, as IDXCast declares no id of its own to be
    // queried by. Behind<TDXCast> depends on this entry.
    void* found = FindListedInterface<IDXObjectAccess>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

// ---------------------------------------------------------------------------------------------
// TDXCastMember

void XTRA_CALL TDXCastMember::GetProp(TMoaMmSymbol symbol, IDXValue** value) {
    if (value == nullptr)
        return;
    const auto read = ReadProp(Owner, Member.Get(), symbol);
    *value = read ? TDXRef<IDXValue>(read.Get()).Detach() : nullptr;
}

bool XTRA_CALL TDXCastMember::SetProp(TMoaMmSymbol symbol, IDXValue* value) {
    // Writing needs the TDXValue behind the interface, because ToHost is a method of that class;
    // when none is found, the answer is false and the host is not asked.
    const TDXValue* written = TDXValue::Behind(value);
    return written != nullptr && WriteProp(Owner, Member.Get(), symbol, *written);
}

std::string XTRA_CALL TDXCastMember::GetName() {
    return TextOf(ReadProp(Owner, Member.Get(), SymbolOf(Owner, "Name")));
}

void XTRA_CALL TDXCastMember::SetName(std::string_view name) {
    WriteProp(Owner, Member.Get(), SymbolOf(Owner, "Name"), *TextValue(name));
}

void XTRA_CALL TDXCastMember::GetMedia(IDXCastMemberMedia** media) {
    // Nothing is read from the host yet. The media object takes its own reference to the host
    // member, so it may outlive this wrapper, though not the owning TDXClass.
    if (media != nullptr)
        *media = TDXRef<IDXCastMemberMedia>(new TDXCastMemberMedia(Owner, Member.Get())).Detach();
}

// ---------------------------------------------------------------------------------------------
// TDXCastMemberMedia

TMoaMmSymbol TDXCastMemberMedia::Symbol(std::string_view name) const {
    return SymbolOf(Owner, name);
}

// On success the handle is the caller's and can be given back through FreeHandle.
bool XTRA_CALL TDXCastMemberMedia::GetComposite(TMoaHandle* handle) {
    return GetMedia(Symbol("Composite"), Symbol("moaHandle"), handle);
}

bool XTRA_CALL TDXCastMemberMedia::SetComposite(TMoaHandle handle) {
    return SetMedia(Symbol("Composite"), Symbol("moaHandle"), handle);
}

bool XTRA_CALL TDXCastMemberMedia::GetMedia(TMoaMmSymbol label, TMoaMmSymbol format, void** data) {
    if (data == nullptr)
        return false;
    // Label and format go in as the request, and the host fills in the data pointer. On failure
    // the caller gets null, not whatever the record holds.
    TMoaDrMediaInfo media{label, format, nullptr, 0, 0, 0};
    const bool done = Member->GetMedia(&media) == ResultOk;
    *data = done ? media.MediaData : nullptr;
    return done;
}

bool XTRA_CALL TDXCastMemberMedia::SetMedia(TMoaMmSymbol label, TMoaMmSymbol format, void* data) {
    return SetMediaWithOptions(label, format, data, 0);
}

bool TDXCastMemberMedia::SetMediaWithOptions(TMoaMmSymbol label, TMoaMmSymbol format, void* data,
                                             int32_t options) {
    TMoaDrMediaInfo media{label, format, data, options, 0, 0};
    return Member->SetMedia(&media) == ResultOk;
}

// Copies the media into `data` and frees the host's handle, so the caller has no handle to look
// after.
bool TDXCastMemberMedia::GetMediaData(std::string_view label, std::vector<uint8_t>& data) {
    data.clear();
    void* handle = nullptr;
    if (!GetMedia(Symbol(label), Symbol("moaHandle"), &handle))
        return false;
    const auto memory = DXQuery<IMoaHandleMemory>(Owner.GetCallback().Get());
    if (!memory)
        return false;
    // The size is the host's word: a buffer it cannot have fails the read, nothing else.
    const int32_t size = memory->GetHandleSize(handle);
    // A negative size counts as a failure; converted to size_t it would ask for an enormous
    // buffer.
    bool done = size >= 0;
    // The resize may throw. Catching that here lets control reach FreeHandle below, and resizing
    // before the lock means a throw cannot leave the handle locked.
    try {
        if (done) {
            data.resize(size_t(size));
            const void* bytes = memory->LockHandle(handle);
            done = bytes != nullptr;
            if (done) {
                // An empty vector may have a null data pointer, which must not be passed to memcpy
                // even for zero bytes.
                if (!data.empty())
                    std::memcpy(data.data(), bytes, data.size());
                memory->UnlockHandle(handle);
            }
        }
    } catch (const std::exception&) {
        done = false;
    }
    memory->FreeHandle(handle);
    // A failed lock comes after the resize, so the vector may already hold zero bytes. The swap
    // empties it and gives up its storage too, which clear() would not have to do.
    if (!done)
        std::vector<uint8_t>().swap(data);
    return done;
}

bool TDXCastMemberMedia::SetMediaData(std::string_view label, std::span<const uint8_t> data) {
    const auto memory = DXQuery<IMoaHandleMemory>(Owner.GetCallback().Get());
    // NewHandle takes a 32-bit signed size, so anything longer than INT32_MAX bytes is turned away
    // before the cast can change its value.
    if (!memory || data.size() > size_t(INT32_MAX))
        return false;
    const TMoaHandle handle = memory->NewHandle(int32_t(data.size()));
    if (handle == nullptr)
        return false;
    void* bytes = memory->LockHandle(handle);
    if (bytes == nullptr) {
        memory->FreeHandle(handle);
        return false;
    }
    std::memcpy(bytes, data.data(), data.size());
    memory->UnlockHandle(handle);
    const bool done = SetMedia(Symbol(label), Symbol("moaHandle"), handle);
    // The handle was allocated here and is freed here, whether or not the host accepted the media.
    memory->FreeHandle(handle);
    return done;
}

bool XTRA_CALL TDXCastMemberMedia::GetTextMedia(std::string* text) {
    if (text == nullptr)
        return false;
    text->clear();
    std::vector<uint8_t> data;
    // Success with an empty block is possible and gives true with an empty text, so only the
    // return value tells a missing text from an empty one.
    if (!GetMediaData("Text", data))
        return false;
    // The last byte is the host's terminator.
    if (!data.empty())
        text->assign(data.begin(), data.end() - 1);
    return true;
}

bool XTRA_CALL TDXCastMemberMedia::SetTextMedia(std::string_view text) {
    std::vector<uint8_t> data(text.begin(), text.end());
    // Adds the terminator that GetTextMedia later strips: "abc" is stored as four bytes and read
    // back as three.
    data.push_back(0);
    return SetMediaData("Text", data);
}

// Works in 64 bits throughout, so header fields taken from outside cannot wrap. The largest pixel
// size, 4 * (2^31 - 1)^2 bytes, is still below 2^64.
bool DXPackedBitmapLayout(const BITMAPINFOHEADER& header, size_t available, size_t& headerSize,
                          size_t& imageSize) {
    const uint32_t bits = header.biBitCount;
    // INT32_MIN is refused because its absolute value does not fit in 32 bits, and GetImage and
    // SetImage both take std::abs of the height. A negative height is otherwise accepted and means
    // rows stored from the top down.
    if (header.biWidth < 0 || header.biHeight == INT32_MIN || bits == 0 || bits > 32)
        return false;
    uint64_t table = 0;
    // Above 8 bits there is no palette to count, only room for three 4-byte colour masks when the
    // compression field calls for it. Up to 8 bits the palette has 4 bytes per entry, and
    // biClrUsed = 0 means a full one: 256 entries, or 1024 bytes, at 8 bits.
    if (bits > 8)
        table = (header.biCompression & 3) != 0 ? 12 : 0;
    else
        table = 4 * uint64_t(header.biClrUsed != 0 ? header.biClrUsed : 1u << bits);
    // Rows are padded to whole 32-bit units. Ten pixels at 24 bits are 240 bits; (240 + 31) / 32
    // is 8 units, so 32 bytes a row for 30 bytes of pixels.
    const uint64_t row = (uint64_t(header.biWidth) * bits + 31) / 32 * 4;
    const uint64_t image = row * uint64_t(std::abs(int64_t(header.biHeight)));
    const uint64_t head = 40 + table;
    // Comparing against what is left after the header avoids adding the two sizes. Passing this
    // test also means that their sum fits in size_t, which SetImage needs for its allocation.
    if (head > available || image > available - head)
        return false;
    headerSize = size_t(head);
    imageSize = size_t(image);
    return true;
}

// Reads the member's image as a packed bitmap and draws it into a new DIB section. The height is
// reported with its sign, so a top-down image gives a negative one. On failure the outputs are
// null and 0.
bool XTRA_CALL TDXCastMemberMedia::GetImage(HBITMAP* bitmap, HDC* dc, int32_t* width,
                                            int32_t* height) {
    if (bitmap == nullptr || dc == nullptr || width == nullptr || height == nullptr)
        return false;
    *bitmap = nullptr;
    *dc = nullptr;
    *width = *height = 0;
    void* data = nullptr;
    if (!GetMedia(Symbol("Image"), Symbol("winDIB"), &data) || data == nullptr)
        return false;
    const auto block = static_cast<HGLOBAL>(data);
    const size_t size = GlobalSize(block);
    const auto* packed = static_cast<const uint8_t*>(GlobalLock(block));
    BITMAPINFO info{};
    size_t headerSize = 0;
    size_t imageSize = 0;
    // The block must hold a whole header before any field is read from it.
    bool done = packed != nullptr && size >= sizeof info.bmiHeader;
    if (done) {
        // BITMAPINFO is one colour entry larger than the header, so the copy is cut to the block's
        // size to keep it from reading past the end of a very small block.
        std::memcpy(&info, packed, std::min(size, sizeof info));
        done = DXPackedBitmapLayout(info.bmiHeader, size, headerSize, imageSize);
    }
    if (done) {
        // The section keeps 32-bit pixels, and takes every other depth as 24 bits.
        const BITMAPINFOHEADER packedHeader = info.bmiHeader;
        if (info.bmiHeader.biBitCount < 32)
            info.bmiHeader.biBitCount = 24;
        *dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        *bitmap = CreateDIBSection(*dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        done = *dc != nullptr && *bitmap != nullptr;
        if (done) {
            // The packed bitmap's own header (and colour table) describes its rows.
            std::vector<uint8_t> described(std::max(headerSize, sizeof(BITMAPINFO)));
            // Only the header and table are copied; the pixels are read straight from the locked
            // block. The size is set to 40 to agree with the layout, which places the table right
            // after 40 bytes.
            std::memcpy(described.data(), packed, headerSize);
            reinterpret_cast<BITMAPINFOHEADER*>(described.data())->biSize = 40;
            SetDIBits(*dc, *bitmap, 0, uint32_t(std::abs(packedHeader.biHeight)),
                      packed + headerSize, reinterpret_cast<const BITMAPINFO*>(described.data()),
                      DIB_RGB_COLORS);
            *width = packedHeader.biWidth;
            *height = packedHeader.biHeight;
            // Must follow SetDIBits, which requires a bitmap that is not selected into a context.
            // The bitmap stays selected on return, so the caller has to delete the context, or
            // select something else, before deleting the bitmap.
            SelectObject(*dc, *bitmap);
        } else {
            // Either of the two may have succeeded alone, so each is checked and released
            // separately.
            if (*bitmap != nullptr)
                DeleteObject(*bitmap);
            if (*dc != nullptr)
                DeleteDC(*dc);
            *bitmap = nullptr;
            *dc = nullptr;
        }
    }
    if (packed != nullptr)
        GlobalUnlock(block);
    // The host gave this block to the caller, so it is freed on success and failure alike, after
    // the unlock.
    GlobalFree(block);
    return done;
}

bool XTRA_CALL TDXCastMemberMedia::SetImage(HBITMAP bitmap, bool flag) {
    DIBSECTION section{};
    BITMAP plain{};
    int32_t width = 0;
    int32_t height = 0;
    // GetObject fills the larger record only for a DIB section. An ordinary bitmap returns a
    // different size and is asked again below as a plain BITMAP.
    if (GetObjectA(bitmap, sizeof section, &section) == sizeof section &&
        section.dsBmih.biSize >= sizeof(BITMAPINFOHEADER)) {
        width = section.dsBmih.biWidth;
        height = section.dsBmih.biHeight;
        plain = section.dsBm;
    } else if (GetObjectA(bitmap, sizeof plain, &plain) == sizeof plain) {
        width = plain.bmWidth;
        height = plain.bmHeight;
    } else {
        return false;
    }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    // Planes times bits per plane gives the packed depth, as the header always declares one plane.
    header.biBitCount = uint16_t(plain.bmPlanes * plain.bmBitsPixel);
    header.biCompression = BI_RGB;
    header.biXPelsPerMeter = 5000;
    header.biYPelsPerMeter = 5000;
    size_t headerSize = 0;
    size_t imageSize = 0;
    // No block exists yet to be measured against, so SIZE_MAX is the limit. An 8-bit bitmap leaves
    // biClrUsed at 0 and so gets 40 + 1024 = 1064 bytes ahead of its pixels.
    if (!DXPackedBitmapLayout(header, SIZE_MAX, headerSize, imageSize))
        return false;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, headerSize + imageSize);
    auto* packed = static_cast<uint8_t*>(GlobalLock(block));
    // One test covers both a failed allocation and a failed lock, since locking a null handle
    // gives null.
    if (packed == nullptr) {
        GlobalFree(block);
        return false;
    }
    // The rows are described by (and a colour table written into) room of at least a whole
    // info record; the header and table then go to the block's start.
    std::vector<uint8_t> described(std::max(headerSize, sizeof(BITMAPINFO)));
    std::memcpy(described.data(), &header, sizeof header);
    if (const HDC dc = CreateCompatibleDC(nullptr)) {
        GetDIBits(dc, bitmap, 0, uint32_t(std::abs(height)), packed + headerSize,
                  reinterpret_cast<BITMAPINFO*>(described.data()), DIB_RGB_COLORS);
        DeleteDC(dc);
    }
    // Comes after GetDIBits because that call writes the colour table into `described`; copied
    // earlier, the block would carry an empty table.
    std::memcpy(packed, described.data(), headerSize);
    GlobalUnlock(block);
    // The options are 1, or 0x10001 when flag is set. SetMedia always passes 0, which is why this
    // call goes to SetMediaWithOptions directly.
    const bool done =
        SetMediaWithOptions(Symbol("Image"), Symbol("winDIB"), block, 1 | (flag ? 0x10000 : 0));
    // The block stays this method's to free, whatever the host answered.
    GlobalFree(block);
    return done;
}

void XTRA_CALL TDXCastMemberMedia::FreeHandle(TMoaHandle handle) {
    // Without the host's handle memory interface this does nothing, and the caller is not told.
    if (const auto memory = DXQuery<IMoaHandleMemory>(Owner.GetCallback().Get()))
        memory->FreeHandle(handle);
}

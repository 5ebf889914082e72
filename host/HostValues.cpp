/*
 * Gives plug-in style calls access to typed values kept in a reference-counted store, where
 * callers hold only small records with a handle inside. Calls that read a value turn the record
 * into a handle, look it up and copy the content out; calls that make one put a new value in the
 * store and write its handle to the caller's record. Lookup, Read and MakeInto carry that path for
 * nearly all interface methods, so null, dead and wrongly typed values are answered alike. List
 * calls change the list behind the handle in place, and copy items in and out.
 */
#include "host/HostValues.h"

#include "host/HostMessages.h"
#include "host/HostResults.h"
#include "platform/SystemText.h"

#include <algorithm>
#include <cstring>

using namespace host;

namespace {

// A copy of `text` into a zero-terminated buffer of `size` bytes, cut to fit.
TResult CopyText(const std::string& text, char* buffer, int32_t size) {
    // Without room for the terminator nothing can be written, so a size of 0 is refused here; this
    // also keeps the subtraction below from wrapping.
    if (buffer == nullptr || size <= 0) {
        return HostErrBadArgument;
    }
    const size_t room = static_cast<size_t>(size) - 1;
    const size_t count = std::min(text.size(), room);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    // A cut text is still terminated and usable: "hello" into 4 bytes leaves "hel" and answers
    // HostErrBufferTooSmall, while "abc" just fits.
    return text.size() > room ? HostErrBufferTooSmall : ResultOk;
}

THostPoint FromRecord(const TMoaPoint& point) {
    return {.V = point.V, .H = point.H};
}

THostRect FromRecord(const TMoaRect& rect) {
    return {.Top = rect.Top, .Left = rect.Left, .Bottom = rect.Bottom, .Right = rect.Right};
}

} // namespace

TMoaMmSymbol THostValues::Symbol(std::string_view name) {
    return static_cast<TMoaMmSymbol>(SymbolOf(name));
}

std::string THostValues::SymbolName(TMoaMmSymbol symbol) const {
    // The namespace must be spelled out, as the plain name would find this method first and call
    // it again.
    return host::SymbolName(static_cast<TSymbol>(symbol));
}

TValueStore::THandle THostValues::HandleOf(const TMoaMmValue& value) {
    TValueStore::THandle handle = 0;
    // The handle fills the record's Data exactly; if either size changes, this stops the build
    // before the copies here and in RecordOf go wrong. Copying bytes avoids any demand on the
    // alignment of Data.
    static_assert(sizeof handle == sizeof value.Data);
    std::memcpy(&handle, value.Data, sizeof handle);
    return handle;
}

TMoaMmValue THostValues::RecordOf(TValueStore::THandle handle) {
    TMoaMmValue value{};
    std::memcpy(value.Data, &handle, sizeof handle);
    return value;
}

TMoaMmValue THostValues::Make(TValue value) {
    return RecordOf(Store.Make(std::move(value)));
}

const TValue* THostValues::Find(const TMoaMmValue& value) const {
    return Store.Find(HandleOf(value));
}

TValue THostValues::Get(const TMoaMmValue& value) const {
    // Uses Find and not Lookup, so asking for a dead value here notes no fault.
    const TValue* found = Find(value);
    return found ? *found : TValue();
}

bool THostValues::ReleaseValue(const TMoaMmValue& value) {
    return Store.Release(HandleOf(value));
}

TValue THostValues::TakeValue(const TMoaMmValue& value) {
    return Store.Take(HandleOf(value));
}

// The way interface methods reach a value. A null pointer and a dead handle both give null, but
// only the dead handle is noted as a fault in the store. The pointer leads to the stored value
// itself, so use it before anything releases that value.
const TValue* THostValues::Lookup(const TMoaMmValue* value) {
    if (value == nullptr) {
        return nullptr;
    }
    const TValue* found = Find(*value);
    if (found == nullptr) {
        Store.NoteFault(HostMessages::UseOfDeadValue(HandleOf(*value)));
    }
    return found;
}

TResult THostValues::MakeInto(TValue made, TMoaMmValue* value) {
    // Checked before Make, because a value stored without a record to receive its handle could
    // never be released by the caller. On success the caller owns the one reference; a handle
    // already in the record is overwritten, not released.
    if (value == nullptr) {
        return HostErrBadArgument;
    }
    *value = Make(std::move(made));
    return ResultOk;
}

// Copies out content of exactly the type asked for, with no conversion of its own; a value of
// another type is a mismatch and leaves `out` unchanged. A null `out` is answered before the
// lookup, so it notes no fault.
template <typename T>
TResult THostValues::Read(const TMoaMmValue* value, T* out) {
    if (out == nullptr) {
        return HostErrBadArgument;
    }
    const TValue* found = Lookup(value);
    if (found == nullptr) {
        return HostErrBadValue;
    }
    const T* content = found->Get<T>();
    if (content == nullptr) {
        return HostErrTypeMismatch;
    }
    *out = *content;
    return ResultOk;
}

// IMoaMmValue

TResult XTRA_CALL THostValues::StringToSymbol(const char* text, TMoaMmSymbol* symbol) {
    if (text == nullptr || symbol == nullptr) {
        return HostErrBadArgument;
    }
    *symbol = static_cast<TMoaMmSymbol>(SymbolOf(text));
    return ResultOk;
}

TResult XTRA_CALL THostValues::SymbolToString(TMoaMmSymbol symbol, char* buffer, int32_t size) {
    const TSymbol number = static_cast<TSymbol>(symbol);
    const TResult copied = CopyText(host::SymbolName(number), buffer, size);
    // For an unknown symbol the buffer still receives a terminated empty name. A bad or too small
    // buffer is reported ahead of the unknown symbol.
    return copied == ResultOk && !IsSymbol(number) ? HostErrUnknownSymbol : copied;
}

TResult XTRA_CALL THostValues::ValueType(const TMoaMmValue* value, int32_t* type) {
    if (type == nullptr) {
        return HostErrBadArgument;
    }
    *type = kMoaMmValueType_Void;
    const TValue* found = Lookup(value);
    if (found == nullptr) {
        return HostErrBadValue;
    }
    *type = static_cast<int32_t>(found->Type());
    return ResultOk;
}

TResult XTRA_CALL THostValues::ValueAddRef(TMoaMmValue* value) {
    return value != nullptr && Store.AddRef(HandleOf(*value)) ? ResultOk : HostErrBadValue;
}

TResult XTRA_CALL THostValues::ValueRelease(TMoaMmValue* value) {
    return value != nullptr && Store.Release(HandleOf(*value)) ? ResultOk : HostErrBadValue;
}

TResult XTRA_CALL THostValues::ValueToInteger(const TMoaMmValue* value, int32_t* number) {
    return Read(value, number);
}

// Reads into a local first, since the stored content type differs from the caller's. The lookup
// therefore runs even when the output pointer is null, and a dead value is noted as a fault, but
// the null pointer decides the answer. The point, rect, colour and reference readers follow the
// same pattern.
TResult XTRA_CALL THostValues::ValueToSymbol(const TMoaMmValue* value, TMoaMmSymbol* symbol) {
    TSymbolValue content;
    const TResult result = Read(value, &content);
    if (result == ResultOk && symbol != nullptr) {
        *symbol = static_cast<TMoaMmSymbol>(content.Symbol);
    }
    return symbol == nullptr ? HostErrBadArgument : result;
}

TResult XTRA_CALL THostValues::ValueToFloat(const TMoaMmValue* value, double* number) {
    return Read(value, number);
}

TResult XTRA_CALL THostValues::ValueStringLength(const TMoaMmValue* value, int32_t* length) {
    if (length == nullptr) {
        return HostErrBadArgument;
    }
    const TValue* found = Lookup(value);
    if (found == nullptr) {
        return HostErrBadValue;
    }
    const std::string* text = found->AsString();
    if (text == nullptr) {
        return HostErrTypeMismatch;
    }
    *length = static_cast<int32_t>(platform::ToSystemText(*text).size());
    return ResultOk;
}

TResult XTRA_CALL THostValues::ValueToString(const TMoaMmValue* value, char* buffer, int32_t size) {
    // Counted before any check, so failed fetches are included.
    ++TextFetchCount;
    const TValue* found = Lookup(value);
    if (found == nullptr) {
        return HostErrBadValue;
    }
    const std::string* text = found->AsString();
    if (text == nullptr) {
        return HostErrTypeMismatch;
    }
    return CopyText(platform::ToSystemText(*text), buffer, size);
}

// A call to a reserved method changes nothing and is answered as a bad argument.
TResult XTRA_CALL THostValues::Reserved13() {
    return HostErrBadArgument;
}

TResult XTRA_CALL THostValues::Reserved14() {
    return HostErrBadArgument;
}

TResult XTRA_CALL THostValues::ValueToPoint(const TMoaMmValue* value, TMoaPoint* point) {
    THostPoint content;
    const TResult result = Read(value, &content);
    if (result == ResultOk && point != nullptr) {
        *point = {.V = content.V, .H = content.H};
    }
    return point == nullptr ? HostErrBadArgument : result;
}

TResult XTRA_CALL THostValues::ValueToRect(const TMoaMmValue* value, TMoaRect* rect) {
    THostRect content;
    const TResult result = Read(value, &content);
    if (result == ResultOk && rect != nullptr) {
        *rect = {.Top = content.Top,
                 .Left = content.Left,
                 .Bottom = content.Bottom,
                 .Right = content.Right};
    }
    return rect == nullptr ? HostErrBadArgument : result;
}

TResult XTRA_CALL THostValues::IntegerToValue(int32_t number, TMoaMmValue* value) {
    return MakeInto(TValue::Integer(number), value);
}

TResult XTRA_CALL THostValues::SymbolToValue(TMoaMmSymbol symbol, TMoaMmValue* value) {
    // Keeps numbers without a name out of the store. This check comes before the one for a null
    // output.
    if (!IsSymbol(static_cast<TSymbol>(symbol))) {
        return HostErrUnknownSymbol;
    }
    return MakeInto(TValue::Symbol(static_cast<TSymbol>(symbol)), value);
}

TResult XTRA_CALL THostValues::FloatToValue(double number, TMoaMmValue* value) {
    return MakeInto(TValue::Float(number), value);
}

TResult XTRA_CALL THostValues::StringToValue(const char* text, TMoaMmValue* value) {
    if (text == nullptr) {
        return HostErrBadArgument;
    }
    return MakeInto(TValue::String(platform::FromSystemText(text)), value);
}

TResult XTRA_CALL THostValues::Reserved21() {
    return HostErrBadArgument;
}

TResult XTRA_CALL THostValues::PointToValue(const TMoaPoint* point, TMoaMmValue* value) {
    if (point == nullptr) {
        return HostErrBadArgument;
    }
    return MakeInto(TValue::Point(FromRecord(*point)), value);
}

TResult XTRA_CALL THostValues::RectToValue(const TMoaRect* rect, TMoaMmValue* value) {
    if (rect == nullptr) {
        return HostErrBadArgument;
    }
    return MakeInto(TValue::Rect(FromRecord(*rect)), value);
}

// IMoaMmList

TResult XTRA_CALL THostValues::Reserved3() {
    return HostErrBadArgument;
}

// Only a linear list is accepted; a property list is a type mismatch. The item is copied into the
// list and its handle gains no reference, so the caller must still release its own value.
TResult XTRA_CALL THostValues::AppendValue(TMoaMmValue* list, const TMoaMmValue* value) {
    const TValue* target = Lookup(list);
    const TValue* item = Lookup(value);
    // Both lookups have already run, so two dead values note two faults.
    if (target == nullptr || item == nullptr) {
        return HostErrBadValue;
    }
    const auto items = target->AsList();
    if (!items) {
        return HostErrTypeMismatch;
    }
    items->Items.push_back(*item);
    return ResultOk;
}

// The return value has no room for an error: null, dead and empty lists all give 0, and only the
// dead one notes a fault.
int32_t XTRA_CALL THostValues::CountElements(const TMoaMmValue* list) {
    const TValue* target = Lookup(list);
    return target ? static_cast<int32_t>(target->Count()) : 0;
}

TResult XTRA_CALL THostValues::GetValueByIndex(const TMoaMmValue* list, int32_t index,
                                               TMoaMmValue* value) {
    if (value == nullptr) {
        return HostErrBadArgument;
    }
    *value = {};
    const TValue* target = Lookup(list);
    if (target == nullptr) {
        return HostErrBadValue;
    }
    if (target->LinearList() == nullptr && target->Properties() == nullptr) {
        return HostErrTypeMismatch;
    }
    // Indexes count from 1: in a list of three, 1 to 3 are taken, and 0 and 4 are refused. An
    // empty list refuses every index.
    if (index < 1 || static_cast<size_t>(index) > target->Count()) {
        return HostErrIndexOutOfRange;
    }
    const size_t at = static_cast<size_t>(index) - 1;
    const auto items = target->AsList();
    // For a property list the position picks the value; GetPropertyNameByIndex gives the key at
    // the same position. The item goes out as a new value with its own reference, which the caller
    // must release.
    return MakeInto(items ? items->Items[at] : target->AsPropertyList()->Items[at].second, value);
}

TResult XTRA_CALL THostValues::SetValueByIndex(TMoaMmValue* list, int32_t index,
                                               const TMoaMmValue* value) {
    const TValue* target = Lookup(list);
    const TValue* item = Lookup(value);
    if (target == nullptr || item == nullptr) {
        return HostErrBadValue;
    }
    if (target->LinearList() == nullptr && target->Properties() == nullptr) {
        return HostErrTypeMismatch;
    }
    if (index < 1 || static_cast<size_t>(index) > target->Count()) {
        return HostErrIndexOutOfRange;
    }
    const size_t at = static_cast<size_t>(index) - 1;
    // Replaces an existing item only. An index one past the end was refused above, so this cannot
    // grow the list, and in a property list the key stays as it is.
    if (const auto items = target->AsList()) {
        items->Items[at] = *item;
    } else {
        target->AsPropertyList()->Items[at].second = *item;
    }
    return ResultOk;
}

TResult XTRA_CALL THostValues::Reserved8() {
    return HostErrBadArgument;
}

TResult XTRA_CALL THostValues::AppendValueToPropList(TMoaMmValue* list, const TMoaMmValue* property,
                                                     const TMoaMmValue* value) {
    const TValue* target = Lookup(list);
    const TValue* key = Lookup(property);
    const TValue* item = Lookup(value);
    if (target == nullptr || key == nullptr || item == nullptr) {
        return HostErrBadValue;
    }
    const auto properties = target->AsPropertyList();
    if (!properties) {
        return HostErrTypeMismatch;
    }
    // No search is made for the key, so appending one that is already there adds a second pair
    // with the same key.
    properties->Items.emplace_back(*key, *item);
    return ResultOk;
}

TResult XTRA_CALL THostValues::GetValueByProperty(const TMoaMmValue* list,
                                                  const TMoaMmValue* property, TMoaMmValue* value) {
    if (value == nullptr) {
        return HostErrBadArgument;
    }
    *value = {};
    const TValue* target = Lookup(list);
    const TValue* key = Lookup(property);
    if (target == nullptr || key == nullptr) {
        return HostErrBadValue;
    }
    const auto properties = target->AsPropertyList();
    if (!properties) {
        return HostErrTypeMismatch;
    }
    const TValue* found = properties->Find(*key);
    // A missing property has an error of its own, so callers can tell it from a property whose
    // value is void.
    return found ? MakeInto(*found, value) : HostErrPropertyNotFound;
}

TResult XTRA_CALL THostValues::SetValueByProperty(TMoaMmValue* list, const TMoaMmValue* property,
                                                  const TMoaMmValue* value) {
    const TValue* target = Lookup(list);
    const TValue* key = Lookup(property);
    const TValue* item = Lookup(value);
    if (target == nullptr || key == nullptr || item == nullptr) {
        return HostErrBadValue;
    }
    const auto properties = target->AsPropertyList();
    if (!properties) {
        return HostErrTypeMismatch;
    }
    TValue* found = properties->Find(*key);
    // A missing property is not added; that takes AppendValueToPropList.
    if (found == nullptr) {
        return HostErrPropertyNotFound;
    }
    *found = *item;
    return ResultOk;
}

TResult XTRA_CALL THostValues::GetPropertyNameByIndex(const TMoaMmValue* list, int32_t index,
                                                      TMoaMmValue* name) {
    if (name == nullptr) {
        return HostErrBadArgument;
    }
    *name = {};
    const TValue* target = Lookup(list);
    if (target == nullptr) {
        return HostErrBadValue;
    }
    const auto properties = target->AsPropertyList();
    if (!properties) {
        return HostErrTypeMismatch;
    }
    if (index < 1 || static_cast<size_t>(index) > properties->Items.size()) {
        return HostErrIndexOutOfRange;
    }
    return MakeInto(properties->Items[static_cast<size_t>(index) - 1].first, name);
}

// IHostColor

TResult XTRA_CALL THostValues::ValueToColor(const TMoaMmValue* value, uint32_t* color) {
    THostColor content;
    const TResult result = Read(value, &content);
    if (result == ResultOk && color != nullptr) {
        *color = content.Word();
    }
    return color == nullptr ? HostErrBadArgument : result;
}

TResult XTRA_CALL THostValues::ColorToValue(const uint32_t* color, TMoaMmValue* value) {
    if (color == nullptr) {
        return HostErrBadArgument;
    }
    return MakeInto(TValue::Color(THostColor::FromWord(*color)), value);
}

TResult XTRA_CALL THostValues::Reserved5() {
    return HostErrBadArgument;
}

// Every value of the 8-bit index is passed on, so there is no range error to report.
TResult XTRA_CALL THostValues::IndexToRGB(uint8_t index, uint32_t* rgb) {
    if (rgb == nullptr) {
        return HostErrBadArgument;
    }
    *rgb = PaletteRgb(index);
    return ResultOk;
}

// IHostReferences

TResult XTRA_CALL THostValues::ValueToReference(const TMoaMmValue* value,
                                                TMoaReference* reference) {
    THostReference content;
    const TResult result = Read(value, &content);
    if (result == ResultOk && reference != nullptr) {
        // Copies as many bytes as the host's reference holds, so Data must be at least that long.
        // The opposite copy in ReferenceToValue is governed by the length of Data.
        std::ranges::copy(content, reference->Data);
    }
    return reference == nullptr ? HostErrBadArgument : result;
}

TResult XTRA_CALL THostValues::ReferenceToValue(const TMoaReference* reference,
                                                TMoaMmValue* value) {
    if (reference == nullptr) {
        return HostErrBadArgument;
    }
    THostReference bytes;
    std::ranges::copy(reference->Data, bytes.begin());
    return MakeInto(TValue::Reference(bytes), value);
}

TResult XTRA_CALL THostValues::SpriteToValue(int16_t number, TMoaMmValue* value) {
    return MakeInto(TValue::Reference(SpriteReference(number)), value);
}

THostReference THostValues::SpriteReference(int16_t number) {
    // Going through the unsigned type keeps the bit pattern of negative numbers: 258 gives the
    // bytes 2 and 1, and -1 gives 255 and 255. The printer in ListSyntax.cpp reads these two bytes
    // back in the same order.
    const auto bits = static_cast<uint16_t>(number);
    return {'s', 'p', 'r', 't', static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>(bits >> 8),
            0,   0};
}

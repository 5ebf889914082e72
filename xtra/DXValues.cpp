/*
 * Translates between the host's opaque values and the framework's counted objects.
 * TDXValue::FromHost and ToHost do the conversion; argument lists and list views use them for each
 * element that crosses the border. Scalars, strings and geometry are copied, while lists stay
 * live: a wrapper holds a reference to the host's own list and passes that same list back. Host
 * values that are made or fetched along the way are temporaries, and each must be released once
 * through the value service. Symbol and dictionary wrappers add name lookup and typed entries on
 * the same host services.
 */
#include "xtra/DXValues.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A zeroed host value: void to the host until something is written into it.
constexpr TMoaMmValue VoidValue{};

// Room the framework gives a symbol's name.
constexpr int32_t NameSize = 255;

// A host temporary released at the end of its scope.
class THostTemporary {
public:
    explicit THostTemporary(IMoaMmValue* values) : Values(values) {}
    // A copy would release the same host value a second time.
    THostTemporary(const THostTemporary&) = delete;
    THostTemporary& operator=(const THostTemporary&) = delete;
    ~THostTemporary() {
        if (Made)
            Values->ValueRelease(&Value);
    }

    // For the host to write into; the value is released at the end.
    TMoaMmValue* Out() {
        // Marked before the host writes, so the destructor releases the value whatever the call
        // answers; if nothing was written, it releases the void value.
        Made = true;
        return &Value;
    }
    const TMoaMmValue* Get() const { return &Value; }

private:
    // Not counted: the service must outlive this object, so callers pass one they hold themselves.
    IMoaMmValue* Values;
    TMoaMmValue Value = VoidValue;
    bool Made = false;
};

} // namespace

// A size below 1 is raised to 1, so there is always a last byte for the terminator. With a size of
// 255 at most 254 characters come back.
std::string DXSymbolName(IMoaMmValue* values, TMoaMmSymbol symbol, int32_t size) {
    std::vector<char> name(size_t(std::max(size, 1)), '\0');
    // A host that cuts a long name to the buffer still says so with a failure code: the cut
    // name is the answer all the same. A host that fails without writing leaves it empty.
    values->SymbolToString(symbol, name.data(), int32_t(name.size()));
    // Ends the text inside the buffer even if the host filled it to the last byte; the return
    // below reads up to the first zero.
    name.back() = '\0';
    return name.data();
}

// TDXValue

void XTRA_CALL TDXValue::GetList(IDXList** list) {
    *list = TDXRef(List).Detach();
}

// Detaches a copy of the reference rather than the member itself, so this value goes on holding
// its list.
void XTRA_CALL TDXValue::GetPropertyList(IDXPropertyList** list) {
    *list = TDXRef(PropertyList).Detach();
}

// Sets the three numeric forms together. Boolean follows the integer, not the float: 0.5 stored by
// SetFloat gives Integer 0, Float 0.5 and Boolean false.
void TDXValue::SetNumber(int32_t integer, double number) {
    Integer = integer;
    Float = number;
    Boolean = integer != 0;
}

// There is no separate boolean kind here: true is kept as the integer 1 and goes to the host as an
// integer.
void XTRA_CALL TDXValue::SetBoolean(bool value) {
    // Clear has to come first in the setters: it resets Kind along with every field, so it would
    // wipe anything stored before it.
    Clear();
    Kind = vkInteger;
    SetNumber(value ? 1 : 0, value ? 1.0 : 0.0);
}

void XTRA_CALL TDXValue::SetInteger(int32_t value) {
    Clear();
    Kind = vkInteger;
    SetNumber(value, value);
}

void XTRA_CALL TDXValue::SetFloat(double value) {
    Clear();
    Kind = vkFloat;
    // A float beyond the 32-bit range (or not a number) has no integer part to keep.
    const double truncated = std::trunc(value);
    // Not-a-number fails both comparisons. 3.9 keeps 3 and -3.9 keeps -3, while 3e9 keeps Integer
    // 0 and Boolean false beside its full Float.
    const bool fits = truncated >= INT32_MIN && truncated <= INT32_MAX;
    SetNumber(fits ? int32_t(truncated) : 0, value);
}

void XTRA_CALL TDXValue::SetString(std::string_view value) {
    Clear();
    Kind = vkString;
    String = value;
}

void XTRA_CALL TDXValue::SetPoint(const TDXPoint& point) {
    Clear();
    Kind = vkPoint;
    Point = point;
}

void XTRA_CALL TDXValue::SetRect(const TDXRect& rect) {
    Clear();
    Kind = vkRect;
    Rect = rect;
}

void XTRA_CALL TDXValue::SetColor(uint32_t color) {
    Clear();
    Kind = vkColor;
    // Stored as given; ToHost keeps only the low 24 bits.
    Color = color;
}

// The kind is vkSymbol, so ToHost writes a symbol. A symbol read by FromHost has kind vkInteger
// instead and is written back as an integer.
void XTRA_CALL TDXValue::SetSymbol(TMoaMmSymbol symbol) {
    Clear();
    Kind = vkSymbol;
    Symbol = symbol;
}

void XTRA_CALL TDXValue::SetReference(const TMoaReference& reference) {
    Clear();
    Kind = vkReference;
    Reference = reference;
}

void XTRA_CALL TDXValue::SetList(IDXList* list) {
    // Takes its own reference before Clear. If the caller passes the list this value already
    // holds, Clear could otherwise drop the last reference to it.
    TDXRef<IDXList> held(list);
    Clear();
    Kind = vkList;
    List = std::move(held);
}

void XTRA_CALL TDXValue::SetPropertyList(IDXPropertyList* list) {
    // Held before Clear for the same reason as in SetList.
    TDXRef<IDXPropertyList> held(list);
    Clear();
    Kind = vkPropertyList;
    PropertyList = std::move(held);
}

// Goes through IDXObjectAccess to the object itself, then checks its class, so an object that is
// not a TDXValue gives null. The list setters rely on this to ignore values they cannot convert.
TDXValue* TDXValue::Behind(IDXValue* value) {
    const auto access = DXQuery<IDXObjectAccess>(value);
    return access ? dynamic_cast<TDXValue*>(access->GetObject()) : nullptr;
}

void TDXValue::Clear() {
    Kind = vkVoid;
    SetNumber(0, 0.0);
    String.clear();
    Point = {};
    Rect = {};
    Color = 0;
    Symbol = 0;
    Reference = {};
    List.Reset();
    PropertyList.Reset();
}

// Does not call Clear, so reusing a value may leave remains of its earlier contents; the callers
// in this file pass a new TDXValue. Failed conversions are not reported: the field keeps its
// preset or earlier contents.
void TDXValue::FromHost(IMoaMmValue* values, const TMoaMmValue* value) {
    // Preset to void, so a type query that fails without writing an answer reads as a void value.
    int32_t type = kMoaMmValueType_Void;
    values->ValueType(value, &type);
    switch (type) {
    case kMoaMmValueType_Void:
        Kind = vkVoid;
        break;
    case kMoaMmValueType_Integer: {
        Kind = vkInteger;
        int32_t number = 0;
        values->ValueToInteger(value, &number);
        SetNumber(number, number);
        break;
    }
    case kMoaMmValueType_Symbol:
        // Symbol arguments read as integers; the symbol is kept beside them.
        Kind = vkInteger;
        // Symbol number 57 gives Integer 57, Float 57.0 and Symbol 57. PropertyName depends on the
        // Symbol field being filled although the kind is vkInteger.
        values->ValueToSymbol(value, &Symbol);
        SetNumber(Symbol, Symbol);
        break;
    case kMoaMmValueType_String: {
        Kind = vkString;
        int32_t length = 0;
        values->ValueStringLength(value, &length);
        String.clear();
        // The length excludes the terminator, hence one more byte in the buffer. String was
        // emptied first, so a failed read gives an empty text, not the earlier one.
        if (length > 0) {
            std::vector<char> text(static_cast<size_t>(length) + 1);
            if (values->ValueToString(value, text.data(), length + 1) == ResultOk)
                String.assign(text.data(), size_t(length));
        }
        break;
    }
    case kMoaMmValueType_Float: {
        Kind = vkFloat;
        double number = 0.0;
        values->ValueToFloat(value, &number);
        const double truncated = std::trunc(number);
        // The same range rule as in SetFloat: outside 32 bits the integer form is 0.
        const bool fits = truncated >= INT32_MIN && truncated <= INT32_MAX;
        SetNumber(fits ? int32_t(truncated) : 0, number);
        break;
    }
    case kMoaMmValueType_List:
        Kind = vkList;
        // The wrapper adds its own reference to the host list, so the caller may release the value
        // it passed in as soon as this returns.
        List = TDXRef<IDXList>(new TDXList(values, value));
        break;
    case kMoaMmValueType_Point: {
        Kind = vkPoint;
        TMoaPoint point{};
        values->ValueToPoint(value, &point);
        // The host's record is vertical first; H becomes X and V becomes Y.
        Point = {.X = point.H, .Y = point.V};
        break;
    }
    case kMoaMmValueType_Rect: {
        Kind = vkRect;
        TMoaRect rect{};
        values->ValueToRect(value, &rect);
        Rect = {.Left = rect.Left, .Top = rect.Top, .Right = rect.Right, .Bottom = rect.Bottom};
        break;
    }
    case kMoaMmValueType_PropList:
        Kind = vkPropertyList;
        PropertyList = TDXRef<IDXPropertyList>(new TDXPropertyList(values, value));
        break;
    case kMoaMmValueType_Reference:
        Kind = vkReference;
        if (const auto references = DXQuery<IHostReferences>(values))
            references->ValueToReference(value, &Reference);
        break;
    case kMoaMmValueType_Color: {
        Kind = vkColor;
        // A colour has no numeric form, so the integer, float and Boolean are reset, unlike for a
        // symbol.
        SetNumber(0, 0.0);
        uint32_t word = 0;
        const auto colors = DXQuery<IHostColor>(values);
        // A word of 256 or more is already RGB: 0x1FF8040 skips this branch and is masked below to
        // 0xFF8040. An index such as 5 is looked up, and word is zeroed first so that a lookup
        // failing without an answer gives 0.
        if (colors && colors->ValueToColor(value, &word) == ResultOk && word < 256) {
            // A palette index: the host knows its colour.
            const uint8_t index = uint8_t(word);
            word = 0;
            colors->IndexToRGB(index, &word);
        }
        Color = word & 0xFFFFFF;
        break;
    }
    default:
        // The contents are not kept, so ToHost writes nothing for such a value.
        Kind = vkOther;
        break;
    }
}

// Overwrites the target without releasing what it held, and a value made here carries a reference
// that the caller must release. Void and vkOther values fall through to the default and leave the
// target as it was.
void TDXValue::ToHost(IMoaMmValue* values, TMoaMmValue* value) const {
    switch (Kind) {
    case vkInteger:
        values->IntegerToValue(Integer, value);
        break;
    case vkString:
        // Passed as a zero-terminated text, so the host receives it up to the first zero byte.
        values->StringToValue(String.c_str(), value);
        break;
    case vkFloat:
        values->FloatToValue(Float, value);
        break;
    case vkRect: {
        const TMoaRect rect{
            .Top = Rect.Top, .Left = Rect.Left, .Bottom = Rect.Bottom, .Right = Rect.Right};
        values->RectToValue(&rect, value);
        break;
    }
    case vkPoint: {
        const TMoaPoint point{.V = Point.Y, .H = Point.X};
        values->PointToValue(&point, value);
        break;
    }
    case vkColor:
        // Without the mark a dark colour such as 0x000005 would be below 256 and FromHost would
        // take it for palette index 5.
        if (const auto colors = DXQuery<IHostColor>(values)) {
            // The top byte 1 marks an RGB colour.
            const uint32_t word = (Color & 0xFFFFFF) | 0x1000000;
            colors->ColorToValue(&word, value);
        }
        break;
    case vkSymbol:
        values->SymbolToValue(Symbol, value);
        break;
    case vkReference:
        if (const auto references = DXQuery<IHostReferences>(values))
            references->ReferenceToValue(&Reference, value);
        break;
    case vkList:
    case vkPropertyList: {
        IMoaUnknown* list = Kind == vkList ? static_cast<IMoaUnknown*>(List.Get())
                                           : static_cast<IMoaUnknown*>(PropertyList.Get());
        // Reaches the wrapper behind the interface to hand over the host list it views. The script
        // then gets that very list, not a copy; a list object that is no TDXBaseList writes
        // nothing.
        const auto access = DXQuery<IDXObjectAccess>(list);
        if (const auto* held = access ? dynamic_cast<TDXBaseList*>(access->GetObject()) : nullptr)
            held->CopyToHost(value);
        break;
    }
    default:
        break;
    }
}

void* TDXValue::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IDXValue, IDXObjectAccess>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

// TDXArgList

void XTRA_CALL TDXArgList::Item(int32_t index, IDXValue** value) {
    TDXValue* item = At(index);
    *value = item != nullptr ? TDXRef<IDXValue>(item).Detach() : nullptr;
}

// The bounds check comes before the conversion to size_t, which would turn a negative index into a
// huge one. The pointer is not counted, while Item above hands out a counted reference.
TDXValue* TDXArgList::At(int32_t index) const {
    if (index < 0 || size_t(index) >= Items.size())
        return nullptr;
    return Items[size_t(index)].Get();
}

// The returned pointer stays good when the vector grows, because the vector moves its references
// and not the values themselves.
TDXValue* TDXArgList::Add() {
    Items.emplace_back(new TDXValue);
    return Items.back().Get();
}

// With first 1 and end 3, array[1] and array[2] become items 0 and 1. If end is not above first,
// the list is left empty.
void TDXArgList::LoadFromHost(IMoaMmValue* values, const TMoaMmValue* array, int32_t first,
                              int32_t end) {
    Items.clear();
    for (int32_t i = first; i < end; ++i)
        Add()->FromHost(values, &array[i]);
}

void TDXArgList::StoreToHost(IMoaMmValue* values, TMoaMmValue* array, int32_t count,
                             int32_t first) const {
    // With two items, count 3 and first 1, only array[1] and array[2] are written. The array must
    // have room from first on; its size is not known here.
    for (int32_t i = 0; i < count && size_t(i) < Items.size(); ++i)
        Items[size_t(i)]->ToHost(values, &array[first + i]);
}

void* TDXArgList::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IDXArgList, IDXArgListAccess>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

// TDXBaseList

TDXBaseList::TDXBaseList(IMoaMmValue* values, const TMoaMmValue* list)
    : Values(values), Lists(DXQuery<IMoaMmList>(values)), Host(*list) {
    // Host was copied byte for byte, which counts nothing; this call makes the copy a reference of
    // its own, paired with the release in the destructor.
    Values->ValueAddRef(&Host);
}

TDXBaseList::~TDXBaseList() {
    // Runs before the members are destroyed, so the Values service is still held for this call.
    Values->ValueRelease(&Host);
}

void TDXBaseList::CopyToHost(TMoaMmValue* value) const {
    *value = Host;
    // The plain copy needs its own count, as the receiver will release it independently of this
    // wrapper. Whatever the target held before is not released.
    Values->ValueAddRef(value);
}

void* TDXBaseList::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IDXObjectAccess>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

int32_t TDXBaseList::BaseCount() {
    // Lists is empty when the value service does not offer the list interface; the list then
    // counts as having no elements.
    return Lists ? Lists->CountElements(&Host) : 0;
}

bool TDXBaseList::InRange(int32_t index) {
    // Asks the host for the count each time, since the script can change the same list between
    // calls.
    return Lists && index >= 0 && index < BaseCount();
}

// Takes over the temporary: the caller must not release it again. Conversion comes before the
// release because it reads from the temporary; a nested list survives through the reference its
// wrapper adds.
void TDXBaseList::TakeTemporary(TMoaMmValue* temporary, IDXValue** value) {
    TDXRef<TDXValue> item(new TDXValue);
    item->FromHost(Values.Get(), temporary);
    Values->ValueRelease(temporary);
    *value = TDXRef<IDXValue>(item.Get()).Detach();
}

void TDXBaseList::BaseItem(int32_t index, IDXValue** value) {
    *value = nullptr;
    if (!InRange(index))
        return;
    TMoaMmValue temporary = VoidValue;
    // Index 0 is the host's 1, and the last index, count - 1, is the host's count. The output
    // stays null unless the host delivers a value.
    if (Lists->GetValueByIndex(&Host, index + 1, &temporary) == ResultOk)
        TakeTemporary(&temporary, value);
}

void TDXBaseList::BaseSetItem(int32_t index, IDXValue* value) {
    const TDXValue* item = TDXValue::Behind(value);
    if (item == nullptr || !InRange(index))
        return;
    // Lives until the end of the function, so the converted value is still valid while the host
    // stores it. A void item leaves it void, which sets the element to void.
    THostTemporary temporary(Values.Get());
    item->ToHost(Values.Get(), temporary.Out());
    Lists->SetValueByIndex(&Host, index + 1, temporary.Get());
}

void TDXBaseList::BaseAppend(IDXValue* value) {
    const TDXValue* item = TDXValue::Behind(value);
    // No index is involved, so only the list service is checked, not the range.
    if (item == nullptr || !Lists)
        return;
    THostTemporary temporary(Values.Get());
    item->ToHost(Values.Get(), temporary.Out());
    Lists->AppendValue(&Host, temporary.Get());
}

// TDXList

void* TDXList::FindInterface(const TGUID& id) {
    // Tries the list interface first, then the base class, which adds IDXObjectAccess; ToHost
    // needs that one to find the wrapper.
    void* found = FindListedInterface<IDXList>(this, id);
    return found != nullptr ? found : TDXBaseList::FindInterface(id);
}

// TDXPropertyList

void XTRA_CALL TDXPropertyList::ItemBySymbol(TMoaMmSymbol symbol, IDXValue** value) {
    *value = nullptr;
    if (!Lists)
        return;
    THostTemporary property(Values.Get());
    Values->SymbolToValue(symbol, property.Out());
    // A plain value and not a THostTemporary, because TakeTemporary already releases it; the
    // property key above is released by its own holder.
    TMoaMmValue temporary = VoidValue;
    if (Lists->GetValueByProperty(&Host, property.Get(), &temporary) == ResultOk)
        TakeTemporary(&temporary, value);
}

void XTRA_CALL TDXPropertyList::SetItemBySymbol(TMoaMmSymbol symbol, IDXValue* value) {
    // Converts only framework values; others are ignored without touching the list.
    const TDXValue* item = TDXValue::Behind(value);
    if (item == nullptr || !Lists)
        return;
    THostTemporary property(Values.Get());
    // A number that is no symbol names no property: nothing to set or add.
    if (Values->SymbolToValue(symbol, property.Out()) != ResultOk)
        return;
    THostTemporary temporary(Values.Get());
    item->ToHost(Values.Get(), temporary.Out());
    // Tries to replace first and appends if that fails, so an existing property is not added
    // twice. Any failure code is taken to mean that the property is absent.
    if (Lists->SetValueByProperty(&Host, property.Get(), temporary.Get()) != ResultOk)
        Lists->AppendValueToPropList(&Host, property.Get(), temporary.Get());
}

TMoaMmSymbol TDXPropertyList::SymbolOf(std::string_view name) {
    TMoaMmSymbol symbol = 0;
    // The string copy supplies the terminator that a string_view need not have. The symbol stays 0
    // if the host writes none.
    Values->StringToSymbol(std::string(name).c_str(), &symbol);
    return symbol;
}

void XTRA_CALL TDXPropertyList::ItemByName(std::string_view name, IDXValue** value) {
    // A name costs two host lookups, name to symbol and symbol to property; callers with many
    // accesses can keep the symbol and use ItemBySymbol.
    ItemBySymbol(SymbolOf(name), value);
}

void XTRA_CALL TDXPropertyList::SetItemByName(std::string_view name, IDXValue* value) {
    SetItemBySymbol(SymbolOf(name), value);
}

std::string XTRA_CALL TDXPropertyList::PropertyName(int32_t index) {
    if (!InRange(index))
        return {};
    TMoaMmValue temporary = VoidValue;
    if (Lists->GetPropertyNameByIndex(&Host, index + 1, &temporary) != ResultOk)
        return {};
    TDXRef<TDXValue> property(new TDXValue);
    // FromHost fills Symbol only for a symbol key. For a key of another type it stays 0, and the
    // name of symbol 0 is what gets asked for below.
    property->FromHost(Values.Get(), &temporary);
    Values->ValueRelease(&temporary);
    return DXSymbolName(Values.Get(), property->GetSymbol(), NameSize);
}

void* TDXPropertyList::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IDXPropertyList>(this, id);
    return found != nullptr ? found : TDXBaseList::FindInterface(id);
}

// TDXSymbolManager

TMoaMmSymbol XTRA_CALL TDXSymbolManager::GetSymbol(std::string_view name) {
    TMoaMmSymbol symbol = 0;
    Values->StringToSymbol(std::string(name).c_str(), &symbol);
    return symbol;
}

void* TDXSymbolManager::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IDXSymbolManager>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

// TDXDictionary

bool XTRA_CALL TDXDictionary::Exists(std::string_view key) {
    // Both out pointers are null because only the result matters; an entry of any type counts as
    // existing.
    return Dictionary->GetEntryInfo(nullptr, nullptr, std::string(key).c_str()) == ResultOk;
}

std::string XTRA_CALL TDXDictionary::ReadString(std::string_view key) {
    const std::string name(key);
    int32_t size = 0;
    // The size includes the terminator: "abc" reports 4, and 1 means an empty text, which needs no
    // read.
    if (Dictionary->GetEntryInfo(nullptr, &size, name.c_str()) != ResultOk || size <= 1)
        return {};
    std::vector<char> buffer(static_cast<size_t>(size));
    if (Dictionary->Get(kMoaDictType_CString, buffer.data(), size, name.c_str()) != ResultOk)
        return {};
    // Drops the terminator: a size of 4 gives 3 characters.
    return std::string(buffer.data(), size_t(size - 1));
}

TResult XTRA_CALL TDXDictionary::WriteString(std::string_view key, std::string_view value) {
    // The size is 0 because the host measures a string entry by its terminator, so the stored text
    // ends at the first zero byte. The temporary strings live until the call returns.
    return Dictionary->Put(kMoaDictType_CString, std::string(value).c_str(), 0,
                           std::string(key).c_str());
}

int32_t XTRA_CALL TDXDictionary::ReadInteger(std::string_view key) {
    // The preset is the answer when the host finds no entry and writes nothing; a stored 0 looks
    // the same, so use Exists to tell them apart.
    int32_t value = 0;
    Dictionary->Get(kMoaDictType_Integer, &value, sizeof value, std::string(key).c_str());
    return value;
}

TResult XTRA_CALL TDXDictionary::WriteInteger(std::string_view key, int32_t value) {
    return Dictionary->Put(kMoaDictType_Integer, &value, sizeof value, std::string(key).c_str());
}

void* TDXDictionary::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IDXDictionary>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

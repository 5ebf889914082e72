#pragma once

#include "host/Symbols.h"

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace host {

// Type codes of host values, as the value service reports them.
enum class TValueType : int32_t {
    Void = 0,
    Integer = 1,
    Symbol = 2,
    String = 3,
    Float = 6,
    List = 7,
    Point = 8,
    Rect = 9,
    PropertyList = 10,
    Reference = 11,
    Color = 18,
};

// The host's point record: vertical first. The script writes it point(H, V).
struct THostPoint {
    int32_t V = 0;
    int32_t H = 0;
    friend bool operator==(const THostPoint&, const THostPoint&) = default;
};

// The host's rectangle record. The script writes it rect(Left, Top, Right, Bottom).
struct THostRect {
    int32_t Top = 0;
    int32_t Left = 0;
    int32_t Bottom = 0;
    int32_t Right = 0;
    friend bool operator==(const THostRect&, const THostRect&) = default;
};

// A colour: an RGB colour (low 24 bits) or an index into the host's palette.
struct THostColor {
    bool IsIndex = false;
    uint32_t Value = 0;

    static THostColor Rgb(uint32_t rgb) { return {false, rgb & 0xFFFFFFu}; }
    static THostColor Index(uint8_t index) { return {true, index}; }
    // The colour word of the colour interface: an index below 256, or the RGB colour with the
    // top byte 1. Any word of 256 or more is read as RGB.
    uint32_t Word() const { return IsIndex ? Value : (Value | 0x1000000u); }
    static THostColor FromWord(uint32_t word) {
        return word >= 256 ? Rgb(word) : Index(static_cast<uint8_t>(word));
    }
    // The RGB colour, palette indices looked up in the host's palette.
    uint32_t ToRgb() const;
    friend bool operator==(const THostColor&, const THostColor&) = default;
};

// The RGB colour of a palette index in the host's default palette (white at 0, black at 255).
uint32_t PaletteRgb(uint8_t index);

// Eight opaque bytes the host hands out for its own objects.
using THostReference = std::array<uint8_t, 8>;

struct TSymbolValue {
    TSymbol Symbol = 0;
    friend bool operator==(const TSymbolValue&, const TSymbolValue&) = default;
};

struct TLinearList;
struct TPropertyList;
// Lists are shared by reference: every copy of a list value sees the same items.
using TLinearListRef = std::shared_ptr<TLinearList>;
using TPropertyListRef = std::shared_ptr<TPropertyList>;

// One value of the scripting language.
class TValue {
public:
    using TData =
        std::variant<std::monostate, int32_t, TSymbolValue, std::string, double, TLinearListRef,
                     THostPoint, THostRect, TPropertyListRef, THostReference, THostColor>;

    TValue() = default;
    explicit TValue(TData data) : Data(std::move(data)) {}

    // Made in place: moving a variant that may hold a string costs a dispatch on its type (and
    // trips a false uninitialised warning).
    static TValue Integer(int32_t value) { return TValue(std::in_place_type<int32_t>, value); }
    static TValue Symbol(std::string_view name) { return Symbol(SymbolOf(name)); }
    static TValue Symbol(TSymbol symbol) {
        return TValue(std::in_place_type<TSymbolValue>, TSymbolValue{symbol});
    }
    static TValue String(std::string_view text) {
        return TValue(std::in_place_type<std::string>, std::string(text));
    }
    static TValue Float(double value) { return TValue(std::in_place_type<double>, value); }
    static TValue Point(THostPoint point) { return TValue(std::in_place_type<THostPoint>, point); }
    static TValue Rect(THostRect rect) { return TValue(std::in_place_type<THostRect>, rect); }
    static TValue Color(THostColor color) { return TValue(std::in_place_type<THostColor>, color); }
    static TValue Reference(const THostReference& bytes) {
        return TValue(std::in_place_type<THostReference>, bytes);
    }
    // A new empty list; give items to fill it.
    static TValue List(std::vector<TValue> items = {});
    static TValue PropertyList(std::vector<std::pair<TValue, TValue>> properties = {});

    TValueType Type() const;
    bool IsVoid() const { return Type() == TValueType::Void; }

    // The content if the value holds that type, otherwise null; valid until the value changes.
    template <typename T>
    const T* Get() const {
        return std::get_if<T>(&Data);
    }
    // The same, to change in place (the interpreter's appends and integer stores).
    template <typename T>
    T* Get() {
        return std::get_if<T>(&Data);
    }
    const int32_t* AsInteger() const { return Get<int32_t>(); }
    const double* AsFloat() const { return Get<double>(); }
    const std::string* AsString() const { return Get<std::string>(); }
    // The symbol, or 0 if the value is no symbol.
    TSymbol AsSymbol() const;
    TLinearListRef AsList() const;
    TPropertyListRef AsPropertyList() const;

    // Items of a list or property list (0 for any other value).
    size_t Count() const;
    // The value of a property list's symbol property `name` (letter case ignored), or null;
    // valid until the list changes.
    const TValue* Find(std::string_view name) const;

    const TData& Content() const { return Data; }

    // Lists compare by content, strings by their bytes, symbols by identity.
    friend bool operator==(const TValue& a, const TValue& b);

private:
    template <typename T>
    TValue(std::in_place_type_t<T> type, T content) : Data(type, std::move(content)) {}

    TData Data;
};

// Empties every list that holds itself (directly or through other lists), which nothing else
// would ever free; answers how many there were. For the host's report at close.
size_t BreakListCycles();

// Freeing a deeply nested list takes a bounded stack: lists far down are freed one after
// another, not inside each other.
struct TLinearList {
    std::vector<TValue> Items;
    ~TLinearList();
};

struct TPropertyList {
    std::vector<std::pair<TValue, TValue>> Items;
    ~TPropertyList();

    // The first property whose key equals `key`, or null; valid until the list changes.
    TValue* Find(const TValue& key);
    const TValue* Find(const TValue& key) const;
};

} // namespace host

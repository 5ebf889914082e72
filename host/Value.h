#pragma once

#include "host/Symbols.h"

#include <array>
#include <atomic>
#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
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

// What a value holds outside itself (strings, rectangles, lists), shared by a count of holders
// and freed with the last.
struct TShared {
    TShared() = default;
    TShared(const TShared&) = delete;
    TShared& operator=(const TShared&) = delete;
    virtual ~TShared() = default;

    void AddRef() { Refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) [[unlikely]] {
            Free();
        }
    }
    uint32_t Holders() const { return Refs.load(std::memory_order_acquire); }

    std::atomic<uint32_t> Refs{1};

private:
    // Out of line, so that letting a value go stays small where it is inlined.
    [[gnu::noinline]] void Free();
};

// A counted hold on shared content: every copy sees the same content.
template <class T>
class TSharedRef {
public:
    TSharedRef() = default;
    TSharedRef(std::nullptr_t) {}
    // Holds `content` and counts the hold.
    explicit TSharedRef(T* content) : Content(content) {
        if (Content) {
            Content->AddRef();
        }
    }
    TSharedRef(const TSharedRef& other) : TSharedRef(other.Content) {}
    TSharedRef(TSharedRef&& other) noexcept : Content(std::exchange(other.Content, nullptr)) {}
    TSharedRef& operator=(TSharedRef other) noexcept {
        std::swap(Content, other.Content);
        return *this;
    }
    ~TSharedRef() {
        if (Content) {
            Content->Release();
        }
    }

    T* get() const { return Content; }
    T* operator->() const { return Content; }
    T& operator*() const { return *Content; }
    explicit operator bool() const { return Content != nullptr; }
    friend bool operator==(const TSharedRef& a, const TSharedRef& b) {
        return a.Content == b.Content;
    }
    friend bool operator==(const TSharedRef& a, std::nullptr_t) { return a.Content == nullptr; }

private:
    T* Content = nullptr;
};

struct TLinearList;
struct TPropertyList;
// Lists are shared by reference: every copy of a list value sees the same items.
using TLinearListRef = TSharedRef<TLinearList>;
using TPropertyListRef = TSharedRef<TPropertyList>;

// A string held by every copy of a value until one of them changes it.
struct TSharedText final : TShared {
    explicit TSharedText(std::string text) : Text(std::move(text)) {}
    std::string Text;
};

// Rectangles do not fit in a value: they are kept aside, never changed.
struct TSharedRect final : TShared {
    explicit TSharedRect(const THostRect& rect) : Rect(rect) {}
    THostRect Rect;
};

// One value of the scripting language: a type and 8 bytes. Numbers, symbols, points, colours
// and references are held in those bytes; strings, rectangles and lists outside, shared by
// count, so that copying a value never copies its content.
class TValue {
public:
    // Spelt out rather than defaulted: clang asks whether a value can be made empty while the
    // class is still being defined (for the pairs of PropertyList), and keeps the answer no.
    TValue() noexcept : Kind(TValueType::Void) {}
    TValue(const TValue& other) noexcept : Data(other.Data), Kind(other.Kind) {
        if (Counted()) {
            Data.Shared->AddRef();
        }
    }
    TValue(TValue&& other) noexcept : Data(other.Data), Kind(other.Kind) {
        other.Kind = TValueType::Void;
    }
    // What this held is let go only once the new content is in place: freeing it may free the
    // list `other` lives in, or run the destructors of values that read this one.
    [[gnu::always_inline]] TValue& operator=(const TValue& other) noexcept {
        if (other.Counted()) {
            other.Data.Shared->AddRef();
        }
        Replace(other.Kind, other.Data);
        return *this;
    }
    [[gnu::always_inline]] TValue& operator=(TValue&& other) noexcept {
        if (this != &other) {
            const TValueType kind = std::exchange(other.Kind, TValueType::Void);
            Replace(kind, other.Data);
        }
        return *this;
    }
    [[gnu::always_inline]] ~TValue() {
        if (Counted()) {
            Data.Shared->Release();
        }
    }
    // Makes the value void.
    [[gnu::always_inline]] void Clear() { Replace(TValueType::Void, Data); }

    static TValue Integer(int32_t value) {
        TValue made(TValueType::Integer);
        made.Data.Integer = value;
        return made;
    }
    static TValue Symbol(std::string_view name) { return Symbol(SymbolOf(name)); }
    static TValue Symbol(TSymbol symbol) {
        TValue made(TValueType::Symbol);
        made.Data.Symbol = TSymbolValue{symbol};
        return made;
    }
    static TValue String(std::string_view text) { return String(std::string(text)); }
    static TValue String(const char* text) { return String(std::string(text)); }
    static TValue String(std::string&& text) {
        return Holding(TValueType::String, new TSharedText(std::move(text)));
    }
    static TValue Float(double value) {
        TValue made(TValueType::Float);
        made.Data.Float = value;
        return made;
    }
    static TValue Point(THostPoint point) {
        TValue made(TValueType::Point);
        made.Data.Point = point;
        return made;
    }
    static TValue Rect(THostRect rect) { return Holding(TValueType::Rect, new TSharedRect(rect)); }
    static TValue Color(THostColor color) {
        TValue made(TValueType::Color);
        made.Data.Color = color;
        return made;
    }
    static TValue Reference(const THostReference& bytes) {
        TValue made(TValueType::Reference);
        made.Data.Reference = bytes;
        return made;
    }
    // A new empty list; give items to fill it.
    static TValue List(std::vector<TValue> items = {});
    static TValue PropertyList(std::vector<std::pair<TValue, TValue>> properties = {});

    TValueType Type() const { return Kind; }
    bool IsVoid() const { return Kind == TValueType::Void; }

    // The content if the value holds that type (int32_t, double, TSymbolValue, std::string,
    // THostPoint, THostRect, THostColor, THostReference), otherwise null; valid until the value
    // changes.
    template <typename T>
    const T* Get() const {
        if constexpr (std::is_same_v<T, int32_t>) {
            return Kind == TValueType::Integer ? &Data.Integer : nullptr;
        } else if constexpr (std::is_same_v<T, double>) {
            return Kind == TValueType::Float ? &Data.Float : nullptr;
        } else if constexpr (std::is_same_v<T, TSymbolValue>) {
            return Kind == TValueType::Symbol ? &Data.Symbol : nullptr;
        } else if constexpr (std::is_same_v<T, std::string>) {
            return Kind == TValueType::String ? &static_cast<TSharedText*>(Data.Shared)->Text
                                              : nullptr;
        } else if constexpr (std::is_same_v<T, THostPoint>) {
            return Kind == TValueType::Point ? &Data.Point : nullptr;
        } else if constexpr (std::is_same_v<T, THostRect>) {
            return Kind == TValueType::Rect ? &static_cast<TSharedRect*>(Data.Shared)->Rect
                                            : nullptr;
        } else if constexpr (std::is_same_v<T, THostColor>) {
            return Kind == TValueType::Color ? &Data.Color : nullptr;
        } else {
            static_assert(std::is_same_v<T, THostReference>, "no value holds that type");
            return Kind == TValueType::Reference ? &Data.Reference : nullptr;
        }
    }
    // The integer, to change where it is (the interpreter's integer stores), or null.
    int32_t* EditInteger() { return Kind == TValueType::Integer ? &Data.Integer : nullptr; }
    // The string, to change where it is, or null. A string other values share is first copied
    // for this one alone, so that they keep theirs.
    std::string* EditString();
    // Whether the string is this value's alone: changing it copies nothing.
    bool OwnsString() const { return Kind == TValueType::String && Data.Shared->Holders() == 1; }
    // The shared string's identity, the same for every copy; null for any other value.
    const void* SharedText() const { return Kind == TValueType::String ? Data.Shared : nullptr; }

    const int32_t* AsInteger() const { return Get<int32_t>(); }
    const double* AsFloat() const { return Get<double>(); }
    const std::string* AsString() const { return Get<std::string>(); }
    // The symbol, or 0 if the value is no symbol.
    TSymbol AsSymbol() const { return Kind == TValueType::Symbol ? Data.Symbol.Symbol : 0; }
    TLinearListRef AsList() const;
    TPropertyListRef AsPropertyList() const;
    // The list the value holds, or null; no count changes hands.
    TLinearList* LinearList() const;
    TPropertyList* Properties() const;

    // Items of a list or property list (0 for any other value).
    size_t Count() const;
    // The value of a property list's symbol property `name` (letter case ignored), or null;
    // valid until the list changes.
    const TValue* Find(std::string_view name) const;

    // Calls `visit` with the content: std::monostate for void, the record, number or string,
    // or the list (const TLinearList& / const TPropertyList&).
    template <class TVisit>
    decltype(auto) Visit(TVisit&& visit) const;

    // Lists compare by content, strings by their bytes, symbols by identity.
    friend bool operator==(const TValue& a, const TValue& b);

private:
    union TData {
        TData() : Integer(0) {}
        int32_t Integer;
        TSymbolValue Symbol;
        double Float;
        THostPoint Point;
        THostColor Color;
        THostReference Reference;
        TShared* Shared;
    };

    explicit TValue(TValueType kind) : Kind(kind) {}
    static TValue Holding(TValueType kind, TShared* shared) {
        TValue made(kind);
        made.Data.Shared = shared;
        return made;
    }
    static constexpr bool IsCounted(TValueType kind) {
        constexpr uint32_t counted = 1u << int(TValueType::String) | 1u << int(TValueType::Rect) |
                                     1u << int(TValueType::List) |
                                     1u << int(TValueType::PropertyList);
        return (counted >> static_cast<uint32_t>(kind) & 1u) != 0;
    }
    bool Counted() const { return IsCounted(Kind); }
    [[gnu::always_inline]] void Replace(TValueType kind, TData data) {
        TShared* old = Counted() ? Data.Shared : nullptr;
        Kind = kind;
        Data = data;
        if (old) {
            old->Release();
        }
    }

    // The type last, so that a class built on a value may keep a field in its tail.
    TData Data;
    TValueType Kind;
};
static_assert(sizeof(TValue) <= 16);

// Empties every list that holds itself (directly or through other lists), which nothing else
// would ever free; answers how many there were. For the host's report at close.
size_t BreakListCycles();

// Freeing a deeply nested list takes a bounded stack: lists far down are freed one after
// another, not inside each other.
struct TLinearList final : TShared {
    std::vector<TValue> Items;
    ~TLinearList();
};

struct TPropertyList final : TShared {
    std::vector<std::pair<TValue, TValue>> Items;
    ~TPropertyList();

    // The first property whose key equals `key`, or null; valid until the list changes.
    TValue* Find(const TValue& key);
    const TValue* Find(const TValue& key) const;
};

inline TLinearList* TValue::LinearList() const {
    return Kind == TValueType::List ? static_cast<TLinearList*>(Data.Shared) : nullptr;
}

inline TPropertyList* TValue::Properties() const {
    return Kind == TValueType::PropertyList ? static_cast<TPropertyList*>(Data.Shared) : nullptr;
}

inline TLinearListRef TValue::AsList() const {
    return TLinearListRef(LinearList());
}

inline TPropertyListRef TValue::AsPropertyList() const {
    return TPropertyListRef(Properties());
}

template <class TVisit>
decltype(auto) TValue::Visit(TVisit&& visit) const {
    switch (Kind) {
    case TValueType::Integer:
        return visit(Data.Integer);
    case TValueType::Symbol:
        return visit(Data.Symbol);
    case TValueType::String:
        return visit(*AsString());
    case TValueType::Float:
        return visit(Data.Float);
    case TValueType::List:
        return visit(static_cast<const TLinearList&>(*LinearList()));
    case TValueType::Point:
        return visit(Data.Point);
    case TValueType::Rect:
        return visit(*Get<THostRect>());
    case TValueType::PropertyList:
        return visit(static_cast<const TPropertyList&>(*Properties()));
    case TValueType::Reference:
        return visit(Data.Reference);
    case TValueType::Color:
        return visit(Data.Color);
    case TValueType::Void:
        break;
    }
    return visit(std::monostate{});
}

} // namespace host

#include "host/Value.h"

#include <algorithm>

namespace host {

namespace {

// Levels of the ramps after the colour cube, brightest first: the steps between the cube's.
constexpr std::array<uint32_t, 10> RampLevels = {0xEE, 0xDD, 0xBB, 0xAA, 0x88,
                                                 0x77, 0x55, 0x44, 0x22, 0x11};

} // namespace

uint32_t PaletteRgb(uint8_t index) {
    // 0..214: a 6x6x6 cube from white down, without black; 215..254: ramps of red, green, blue
    // and grey; 255: black.
    if (index < 215) {
        const uint32_t r = 0xFF - (index / 36) * 0x33;
        const uint32_t g = 0xFF - (index / 6 % 6) * 0x33;
        const uint32_t b = 0xFF - (index % 6) * 0x33;
        return r << 16 | g << 8 | b;
    }
    if (index == 255) {
        return 0;
    }
    const unsigned ramp = (index - 215) / 10;
    const uint32_t level = RampLevels[(index - 215) % 10];
    switch (ramp) {
    case 0:
        return level << 16;
    case 1:
        return level << 8;
    case 2:
        return level;
    default:
        return level << 16 | level << 8 | level;
    }
}

uint32_t THostColor::ToRgb() const {
    return IsIndex ? PaletteRgb(static_cast<uint8_t>(Value)) : Value & 0xFFFFFFu;
}

TValue TValue::List(std::vector<TValue> items) {
    auto list = std::make_shared<TLinearList>();
    list->Items = std::move(items);
    return TValue(TData(std::move(list)));
}

TValue TValue::PropertyList(std::vector<std::pair<TValue, TValue>> properties) {
    auto list = std::make_shared<TPropertyList>();
    list->Items = std::move(properties);
    return TValue(TData(std::move(list)));
}

EValueType TValue::Type() const {
    static constexpr std::array<EValueType, std::variant_size_v<TData>> Types = {
        EValueType::Void,         EValueType::Integer,   EValueType::Symbol, EValueType::String,
        EValueType::Float,        EValueType::List,      EValueType::Point,  EValueType::Rect,
        EValueType::PropertyList, EValueType::Reference, EValueType::Color};
    return Types[Data.index()];
}

TSymbol TValue::AsSymbol() const {
    const auto* symbol = Get<TSymbolValue>();
    return symbol ? symbol->Symbol : 0;
}

TLinearListRef TValue::AsList() const {
    const auto* list = Get<TLinearListRef>();
    return list ? *list : nullptr;
}

TPropertyListRef TValue::AsPropertyList() const {
    const auto* list = Get<TPropertyListRef>();
    return list ? *list : nullptr;
}

size_t TValue::Count() const {
    if (const auto list = AsList()) {
        return list->Items.size();
    }
    if (const auto list = AsPropertyList()) {
        return list->Items.size();
    }
    return 0;
}

const TValue* TValue::Find(std::string_view name) const {
    const auto list = AsPropertyList();
    return list ? list->Find(TValue::Symbol(name)) : nullptr;
}

bool operator==(const TValue& a, const TValue& b) {
    if (a.Data.index() != b.Data.index()) {
        return false;
    }
    if (const auto list = a.AsList()) {
        const auto other = b.AsList();
        return list == other || list->Items == other->Items;
    }
    if (const auto list = a.AsPropertyList()) {
        const auto other = b.AsPropertyList();
        return list == other || list->Items == other->Items;
    }
    return a.Data == b.Data;
}

TValue* TPropertyList::Find(const TValue& key) {
    auto found = std::ranges::find_if(Items, [&](const auto& item) { return item.first == key; });
    return found == Items.end() ? nullptr : &found->second;
}

const TValue* TPropertyList::Find(const TValue& key) const {
    return const_cast<TPropertyList*>(this)->Find(key);
}

} // namespace host

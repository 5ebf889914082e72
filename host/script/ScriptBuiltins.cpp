#include "host/script/ScriptBuiltins.h"

#include "host/ListSyntax.h"
#include "host/script/ScriptInterpreter.h"
#include "host/script/ScriptMessages.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace host {

namespace {

struct TBuiltinInfo {
    std::string_view Name;
    EBuiltin Builtin;
    uint8_t MinArgs;
    uint8_t MaxArgs; // 255: any number
    bool ListMethod = false;
};

constexpr uint8_t Any = 255;

constexpr std::array<TBuiltinInfo, 33> BuiltinTable = {{
    {"value", EBuiltin::Value, 1, 1},
    {"string", EBuiltin::String, 1, 1},
    {"integer", EBuiltin::Integer, 1, 1},
    {"float", EBuiltin::Float, 1, 1},
    {"symbol", EBuiltin::Symbol, 1, 1},
    {"count", EBuiltin::Count, 1, 1, true},
    {"getAt", EBuiltin::GetAt, 2, 2, true},
    {"setAt", EBuiltin::SetAt, 3, 3, true},
    {"append", EBuiltin::Append, 2, 2, true},
    {"add", EBuiltin::Add, 2, 2, true},
    {"getProp", EBuiltin::GetProp, 2, 2, true},
    {"setProp", EBuiltin::SetProp, 3, 3, true},
    {"addProp", EBuiltin::AddProp, 3, 3, true},
    {"getaProp", EBuiltin::GetaProp, 2, 2, true},
    {"deleteAt", EBuiltin::DeleteAt, 2, 2, true},
    {"chars", EBuiltin::Chars, 3, 3},
    {"length", EBuiltin::Length, 1, 1},
    {"abs", EBuiltin::Abs, 1, 1},
    {"min", EBuiltin::Min, 1, Any},
    {"max", EBuiltin::Max, 1, Any},
    {"voidP", EBuiltin::VoidP, 1, 1},
    {"listP", EBuiltin::ListP, 1, 1},
    {"stringP", EBuiltin::StringP, 1, 1},
    {"integerP", EBuiltin::IntegerP, 1, 1},
    {"floatP", EBuiltin::FloatP, 1, 1},
    {"symbolP", EBuiltin::SymbolP, 1, 1},
    {"ilk", EBuiltin::Ilk, 1, 2},
    {"new", EBuiltin::New, 1, Any},
    {"member", EBuiltin::Member, 1, 2},
    {"sprite", EBuiltin::Sprite, 1, 1},
    {"point", EBuiltin::Point, 2, 2},
    {"rect", EBuiltin::Rect, 4, 4},
    {"rgb", EBuiltin::Rgb, 3, 3},
}};

const TBuiltinInfo& Info(EBuiltin builtin) {
    return BuiltinTable[static_cast<size_t>(builtin)];
}

// A number a string spells, spaces around it allowed.
std::optional<TValue> NumberIn(std::string_view text) {
    const auto value = TryParseValue(text);
    if (value && (value->AsInteger() || value->AsFloat())) {
        return value;
    }
    return std::nullopt;
}

TValue Boolean(bool value) {
    return TValue::Integer(value ? 1 : 0);
}

} // namespace

std::optional<EBuiltin> FindBuiltin(TSymbol name) {
    static const auto byName = [] {
        std::unordered_map<TSymbol, EBuiltin> names;
        for (const TBuiltinInfo& info : BuiltinTable) {
            names.emplace(SymbolOf(info.Name), info.Builtin);
        }
        return names;
    }();
    const auto found = byName.find(name);
    return found == byName.end() ? std::nullopt : std::optional(found->second);
}

bool IsListMethod(EBuiltin builtin) {
    return Info(builtin).ListMethod;
}

void TScriptInterpreter::FailNeeds(std::string_view function, std::string_view needed,
                                   const TValue& got) const {
    Fail(ScriptMessages::Needs(function, needed, Ilk(got)));
}

TValue TScriptInterpreter::Builtin(EBuiltin builtin, std::span<const TValue* const> args) {
    const TBuiltinInfo& info = Info(builtin);
    if (args.size() < info.MinArgs || (info.MaxArgs != Any && args.size() > info.MaxArgs)) {
        const std::string count =
            info.MaxArgs == Any ? "at least " + std::to_string(info.MinArgs) + " arguments"
            : info.MinArgs == info.MaxArgs
                ? std::to_string(info.MinArgs) + (info.MinArgs == 1 ? " argument" : " arguments")
                : std::to_string(info.MinArgs) + " to " + std::to_string(info.MaxArgs) +
                      " arguments";
        Fail(ScriptMessages::ArgumentCount(info.Name, count));
    }
    const auto needs = [&](std::string_view needed, const TValue& got) {
        FailNeeds(info.Name, needed, got);
    };
    const auto integer = [&](const TValue& value) {
        const int32_t* number = value.AsInteger();
        if (!number) {
            needs("an integer", value);
        }
        return *number;
    };
    const auto linear = [&](const TValue& value) {
        auto list = ListOf(value);
        if (!list) {
            needs("a list", value);
        }
        return list;
    };
    const auto properties = [&](const TValue& value) {
        auto list = PropertiesOf(value);
        if (!list) {
            needs("a property list", value);
        }
        return list;
    };
    // An item of a list or property list by its 1-based position.
    const auto position = [&](const TValue& list, const TValue& index) {
        const size_t count = ItemCount(list);
        if (!ListOf(list) && !PropertiesOf(list)) {
            needs("a list", list);
        }
        const int32_t at = integer(index);
        if (at < 1 || static_cast<size_t>(at) > count) {
            Fail(ScriptMessages::OutOfRange(at, count));
        }
        return static_cast<size_t>(at - 1);
    };
    const auto copied = [&](std::span<const TValue* const> from) {
        // The host may call scripts again, which may move what the arguments point to.
        std::vector<TValue> values;
        values.reserve(from.size());
        for (const TValue* value : from) {
            values.push_back(*value);
        }
        return values;
    };

    switch (builtin) {
    case EBuiltin::Value: {
        const std::string* text = args[0]->AsString();
        if (!text) {
            return (*args[0]);
        }
        auto parsed = TryParseValue(*text);
        return parsed ? std::move(*parsed) : TValue();
    }
    case EBuiltin::String:
        return MakeString(Text(*args[0]));
    case EBuiltin::Integer: {
        TValue number = (*args[0]);
        if (const std::string* text = args[0]->AsString()) {
            number = NumberIn(*text).value_or(TValue());
        }
        if (const double* real = number.AsFloat()) {
            const double rounded = std::round(*real);
            if (!(rounded >= std::numeric_limits<int32_t>::min() &&
                  rounded <= std::numeric_limits<int32_t>::max())) {
                return {};
            }
            return TValue::Integer(static_cast<int32_t>(rounded));
        }
        return number.AsInteger() ? number : TValue();
    }
    case EBuiltin::Float: {
        TValue number = (*args[0]);
        if (const std::string* text = args[0]->AsString()) {
            number = NumberIn(*text).value_or(TValue());
        }
        if (const int32_t* whole = number.AsInteger()) {
            return TValue::Float(*whole);
        }
        return number.AsFloat() ? number : TValue();
    }
    case EBuiltin::Symbol:
        if (args[0]->AsSymbol()) {
            return (*args[0]);
        }
        if (const std::string* text = args[0]->AsString(); text && !text->empty()) {
            return TValue::Symbol(*text);
        }
        return {};
    case EBuiltin::Count:
        if (!ListOf(*args[0]) && !PropertiesOf(*args[0])) {
            needs("a list", (*args[0]));
        }
        return TValue::Integer(static_cast<int32_t>(ItemCount(*args[0])));
    case EBuiltin::GetAt: {
        const size_t at = position((*args[0]), (*args[1]));
        if (const auto list = ListOf(*args[0])) {
            return list->Items[at];
        }
        return PropertiesOf(*args[0])->Items[at].second;
    }
    case EBuiltin::SetAt:
        if (const auto list = ListOf(*args[0])) {
            SetItem(*list, integer(*args[1]), *args[2]);
        } else {
            const size_t at = position((*args[0]), (*args[1]));
            const auto pairs = PropertiesOf(*args[0]);
            CheckInsert(pairs, (*args[2]));
            pairs->Items[at].second = *args[2];
        }
        return {};
    case EBuiltin::Append:
    case EBuiltin::Add: {
        const TLinearListRef* list = args[0]->Get<TLinearListRef>();
        if (!list) {
            needs("a list", (*args[0]));
        }
        CheckInsert(list->get(), (*args[1]));
        (*list)->Items.push_back(*args[1]);
        return {};
    }
    case EBuiltin::GetProp:
    case EBuiltin::GetaProp: {
        if (builtin == EBuiltin::GetaProp && ListOf(*args[0])) {
            const int32_t at = integer(*args[1]);
            const auto list = ListOf(*args[0]);
            return at >= 1 && static_cast<size_t>(at) <= list->Items.size() ? list->Items[at - 1]
                                                                            : TValue();
        }
        const auto list = properties(*args[0]);
        if (const TValue* found = FindProperty(*list, (*args[1]))) {
            return *found;
        }
        if (builtin == EBuiltin::GetProp) {
            Fail(ScriptMessages::NoProperty(Text(*args[1])));
        }
        return {};
    }
    case EBuiltin::SetProp: {
        const auto list = properties(*args[0]);
        CheckInsert(list, (*args[2]));
        TValue* found = FindProperty(*list, (*args[1]));
        if (!found) {
            Fail(ScriptMessages::NoProperty(Text(*args[1])));
        }
        *found = *args[2];
        return {};
    }
    case EBuiltin::AddProp: {
        const auto list = properties(*args[0]);
        CheckInsert(list, (*args[1]));
        CheckInsert(list, (*args[2]));
        list->Items.emplace_back(*args[1], *args[2]);
        return {};
    }
    case EBuiltin::DeleteAt: {
        const size_t at = position((*args[0]), (*args[1]));
        if (const auto list = ListOf(*args[0])) {
            list->Items.erase(list->Items.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            const auto pairs = PropertiesOf(*args[0]);
            pairs->Items.erase(pairs->Items.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return {};
    }
    case EBuiltin::Chars: {
        const std::string* text = args[0]->AsString();
        if (!text) {
            needs("a string", (*args[0]));
        }
        const int64_t from = std::max<int64_t>(integer(*args[1]), 1);
        const int64_t to = std::min<int64_t>(integer(*args[2]), static_cast<int64_t>(text->size()));
        if (from > to) {
            return TValue::String("");
        }
        return TValue::String(std::string_view(*text).substr(static_cast<size_t>(from - 1),
                                                             static_cast<size_t>(to - from + 1)));
    }
    case EBuiltin::Length:
        return TValue::Integer(static_cast<int32_t>(Text(*args[0]).size()));
    case EBuiltin::Abs:
        if (const int32_t* whole = args[0]->AsInteger()) {
            return TValue::Integer(
                *whole < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(*whole)) : *whole);
        }
        if (const double* real = args[0]->AsFloat()) {
            return TValue::Float(std::fabs(*real));
        }
        FailNeeds(info.Name, "a number", (*args[0]));
    case EBuiltin::Min:
    case EBuiltin::Max: {
        // min(a, b, ...) or min(list).
        if (args.size() == 1) {
            const auto list = linear(*args[0]);
            TValue best;
            for (const TValue& item : list->Items) {
                const int order = best.IsVoid() ? 0 : Compare(item, best);
                if (best.IsVoid() || (builtin == EBuiltin::Min ? order < 0 : order > 0)) {
                    best = item;
                }
            }
            return best;
        }
        size_t best = 0;
        for (size_t i = 1; i < args.size(); ++i) {
            const int order = Compare(*args[i], *args[best]);
            if (builtin == EBuiltin::Min ? order < 0 : order > 0) {
                best = i;
            }
        }
        return *args[best];
    }
    case EBuiltin::VoidP:
        return Boolean(args[0]->IsVoid());
    case EBuiltin::ListP:
        return Boolean(ListOf(*args[0]) || PropertiesOf(*args[0]));
    case EBuiltin::StringP:
        return Boolean(args[0]->AsString());
    case EBuiltin::IntegerP:
        return Boolean(args[0]->AsInteger());
    case EBuiltin::FloatP:
        return Boolean(args[0]->AsFloat());
    case EBuiltin::SymbolP:
        return Boolean(args[0]->AsSymbol());
    case EBuiltin::Ilk: {
        const TValue ilk = TValue::Symbol(Ilk(*args[0]));
        if (args.size() == 1) {
            return ilk;
        }
        // ilk(x, #type): a property list is a list too.
        return Boolean(
            Equal(ilk, (*args[1])) ||
            (PropertiesOf(*args[0]) && Equal(TValue::Symbol(IlkSymbol(TValue::List())), *args[1])));
    }
    case EBuiltin::New: {
        const TSymbol type = args[0]->AsSymbol();
        if (!type) {
            needs("a symbol", (*args[0]));
        }
        const auto rest = copied(args.subspan(1));
        return Answer(Host.New(type, rest));
    }
    case EBuiltin::Member:
        return Answer(Host.Member(copied(args)));
    case EBuiltin::Sprite:
        return Answer(Host.Sprite(integer(*args[0])));
    case EBuiltin::Point:
        return TValue::Point({.V = integer(*args[1]), .H = integer(*args[0])});
    case EBuiltin::Rect:
        return TValue::Rect({.Top = integer(*args[1]),
                             .Left = integer(*args[0]),
                             .Bottom = integer(*args[3]),
                             .Right = integer(*args[2])});
    case EBuiltin::Rgb: {
        uint32_t rgb = 0;
        for (const TValue* component : args) {
            const int32_t value = integer(*component);
            if (value < 0 || value > 255) {
                needs("components from 0 to 255", *component);
            }
            rgb = rgb << 8 | static_cast<uint32_t>(value);
        }
        return TValue::Color(THostColor::Rgb(rgb));
    }
    }
    return {};
}

} // namespace host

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
    TBuiltin Builtin;
    uint8_t MinArgs;
    uint8_t MaxArgs; // 255: any number
    bool ListMethod = false;
};

constexpr uint8_t Any = 255;

constexpr std::array<TBuiltinInfo, 33> BuiltinTable = {{
    {"value", TBuiltin::Value, 1, 1},
    {"string", TBuiltin::String, 1, 1},
    {"integer", TBuiltin::Integer, 1, 1},
    {"float", TBuiltin::Float, 1, 1},
    {"symbol", TBuiltin::Symbol, 1, 1},
    {"count", TBuiltin::Count, 1, 1, true},
    {"getAt", TBuiltin::GetAt, 2, 2, true},
    {"setAt", TBuiltin::SetAt, 3, 3, true},
    {"append", TBuiltin::Append, 2, 2, true},
    {"add", TBuiltin::Add, 2, 2, true},
    {"getProp", TBuiltin::GetProp, 2, 2, true},
    {"setProp", TBuiltin::SetProp, 3, 3, true},
    {"addProp", TBuiltin::AddProp, 3, 3, true},
    {"getaProp", TBuiltin::GetaProp, 2, 2, true},
    {"deleteAt", TBuiltin::DeleteAt, 2, 2, true},
    {"chars", TBuiltin::Chars, 3, 3},
    {"length", TBuiltin::Length, 1, 1},
    {"abs", TBuiltin::Abs, 1, 1},
    {"min", TBuiltin::Min, 1, Any},
    {"max", TBuiltin::Max, 1, Any},
    {"voidP", TBuiltin::VoidP, 1, 1},
    {"listP", TBuiltin::ListP, 1, 1},
    {"stringP", TBuiltin::StringP, 1, 1},
    {"integerP", TBuiltin::IntegerP, 1, 1},
    {"floatP", TBuiltin::FloatP, 1, 1},
    {"symbolP", TBuiltin::SymbolP, 1, 1},
    {"ilk", TBuiltin::Ilk, 1, 2},
    {"new", TBuiltin::New, 1, Any},
    {"member", TBuiltin::Member, 1, 2},
    {"sprite", TBuiltin::Sprite, 1, 1},
    {"point", TBuiltin::Point, 2, 2},
    {"rect", TBuiltin::Rect, 4, 4},
    {"rgb", TBuiltin::Rgb, 3, 3},
}};

const TBuiltinInfo& Info(TBuiltin builtin) {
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

std::optional<TBuiltin> FindBuiltin(TSymbol name) {
    static const auto byName = [] {
        std::unordered_map<TSymbol, TBuiltin> names;
        for (const TBuiltinInfo& info : BuiltinTable) {
            names.emplace(SymbolOf(info.Name), info.Builtin);
        }
        return names;
    }();
    const auto found = byName.find(name);
    return found == byName.end() ? std::nullopt : std::optional(found->second);
}

bool IsListMethod(TBuiltin builtin) {
    return Info(builtin).ListMethod;
}

void TScriptInterpreter::FailNeeds(std::string_view function, std::string_view needed,
                                   const TValue& got) const {
    Fail(ScriptMessages::Needs(function, needed, Ilk(got)));
}

TValue TScriptInterpreter::Builtin(TBuiltin builtin, std::span<const TValue* const> args) {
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
    case TBuiltin::Value: {
        const std::string* text = args[0]->AsString();
        if (!text) {
            return *args[0];
        }
        auto parsed = TryParseValue(*text);
        return parsed ? std::move(*parsed) : TValue();
    }
    case TBuiltin::String:
        return MakeString(Text(*args[0]));
    case TBuiltin::Integer: {
        TValue number = *args[0];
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
    case TBuiltin::Float: {
        TValue number = *args[0];
        if (const std::string* text = args[0]->AsString()) {
            number = NumberIn(*text).value_or(TValue());
        }
        if (const int32_t* whole = number.AsInteger()) {
            return TValue::Float(*whole);
        }
        return number.AsFloat() ? number : TValue();
    }
    case TBuiltin::Symbol:
        if (args[0]->AsSymbol()) {
            return *args[0];
        }
        if (const std::string* text = args[0]->AsString(); text && !text->empty()) {
            return TValue::Symbol(*text);
        }
        return {};
    case TBuiltin::Count:
        if (!ListOf(*args[0]) && !PropertiesOf(*args[0])) {
            needs("a list", *args[0]);
        }
        return TValue::Integer(static_cast<int32_t>(ItemCount(*args[0])));
    case TBuiltin::GetAt: {
        const size_t at = position(*args[0], *args[1]);
        if (const auto list = ListOf(*args[0])) {
            return list->Items[at];
        }
        return PropertiesOf(*args[0])->Items[at].second;
    }
    case TBuiltin::SetAt:
        if (const auto list = ListOf(*args[0])) {
            SetItem(*list, integer(*args[1]), *args[2]);
        } else {
            const size_t at = position(*args[0], *args[1]);
            const auto pairs = PropertiesOf(*args[0]);
            CheckInsert(pairs, *args[2]);
            pairs->Items[at].second = *args[2];
        }
        return {};
    case TBuiltin::Append:
    case TBuiltin::Add: {
        const TLinearListRef* list = args[0]->Get<TLinearListRef>();
        if (!list) {
            needs("a list", *args[0]);
        }
        CheckInsert(list->get(), *args[1]);
        (*list)->Items.push_back(*args[1]);
        return {};
    }
    case TBuiltin::GetProp:
    case TBuiltin::GetaProp: {
        if (builtin == TBuiltin::GetaProp && ListOf(*args[0])) {
            const int32_t at = integer(*args[1]);
            const auto list = ListOf(*args[0]);
            return at >= 1 && static_cast<size_t>(at) <= list->Items.size() ? list->Items[at - 1]
                                                                            : TValue();
        }
        const auto list = properties(*args[0]);
        if (const TValue* found = FindProperty(*list, *args[1])) {
            return *found;
        }
        if (builtin == TBuiltin::GetProp) {
            Fail(ScriptMessages::NoProperty(Text(*args[1])));
        }
        return {};
    }
    case TBuiltin::SetProp: {
        const auto list = properties(*args[0]);
        CheckInsert(list, *args[2]);
        TValue* found = FindProperty(*list, *args[1]);
        if (!found) {
            Fail(ScriptMessages::NoProperty(Text(*args[1])));
        }
        *found = *args[2];
        return {};
    }
    case TBuiltin::AddProp: {
        const auto list = properties(*args[0]);
        CheckInsert(list, *args[1]);
        CheckInsert(list, *args[2]);
        list->Items.emplace_back(*args[1], *args[2]);
        return {};
    }
    case TBuiltin::DeleteAt: {
        const size_t at = position(*args[0], *args[1]);
        if (const auto list = ListOf(*args[0])) {
            list->Items.erase(list->Items.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            const auto pairs = PropertiesOf(*args[0]);
            pairs->Items.erase(pairs->Items.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return {};
    }
    case TBuiltin::Chars: {
        const std::string* text = args[0]->AsString();
        if (!text) {
            needs("a string", *args[0]);
        }
        const int64_t from = std::max<int64_t>(integer(*args[1]), 1);
        const int64_t to = std::min<int64_t>(integer(*args[2]), static_cast<int64_t>(text->size()));
        if (from > to) {
            return TValue::String("");
        }
        return TValue::String(std::string_view(*text).substr(static_cast<size_t>(from - 1),
                                                             static_cast<size_t>(to - from + 1)));
    }
    case TBuiltin::Length:
        return TValue::Integer(static_cast<int32_t>(Text(*args[0]).size()));
    case TBuiltin::Abs:
        if (const int32_t* whole = args[0]->AsInteger()) {
            return TValue::Integer(
                *whole < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(*whole)) : *whole);
        }
        if (const double* real = args[0]->AsFloat()) {
            return TValue::Float(std::fabs(*real));
        }
        FailNeeds(info.Name, "a number", *args[0]);
    case TBuiltin::Min:
    case TBuiltin::Max: {
        // min(a, b, ...) or min(list).
        if (args.size() == 1) {
            const auto list = linear(*args[0]);
            TValue best;
            for (const TValue& item : list->Items) {
                const int order = best.IsVoid() ? 0 : Compare(item, best);
                if (best.IsVoid() || (builtin == TBuiltin::Min ? order < 0 : order > 0)) {
                    best = item;
                }
            }
            return best;
        }
        size_t best = 0;
        for (size_t i = 1; i < args.size(); ++i) {
            const int order = Compare(*args[i], *args[best]);
            if (builtin == TBuiltin::Min ? order < 0 : order > 0) {
                best = i;
            }
        }
        return *args[best];
    }
    case TBuiltin::VoidP:
        return Boolean(args[0]->IsVoid());
    case TBuiltin::ListP:
        return Boolean(ListOf(*args[0]) || PropertiesOf(*args[0]));
    case TBuiltin::StringP:
        return Boolean(args[0]->AsString());
    case TBuiltin::IntegerP:
        return Boolean(args[0]->AsInteger());
    case TBuiltin::FloatP:
        return Boolean(args[0]->AsFloat());
    case TBuiltin::SymbolP:
        return Boolean(args[0]->AsSymbol());
    case TBuiltin::Ilk: {
        const TValue ilk = TValue::Symbol(Ilk(*args[0]));
        if (args.size() == 1) {
            return ilk;
        }
        // ilk(x, #type): a property list is a list too.
        return Boolean(
            Equal(ilk, *args[1]) ||
            (PropertiesOf(*args[0]) && Equal(TValue::Symbol(IlkSymbol(TValue::List())), *args[1])));
    }
    case TBuiltin::New: {
        const TSymbol type = args[0]->AsSymbol();
        if (!type) {
            needs("a symbol", *args[0]);
        }
        const auto rest = copied(args.subspan(1));
        return Answer(Host.New(type, rest));
    }
    case TBuiltin::Member:
        return Answer(Host.Member(copied(args)));
    case TBuiltin::Sprite:
        return Answer(Host.Sprite(integer(*args[0])));
    case TBuiltin::Point:
        return TValue::Point({.V = integer(*args[1]), .H = integer(*args[0])});
    case TBuiltin::Rect:
        return TValue::Rect({.Top = integer(*args[1]),
                             .Left = integer(*args[0]),
                             .Bottom = integer(*args[3]),
                             .Right = integer(*args[2])});
    case TBuiltin::Rgb: {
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

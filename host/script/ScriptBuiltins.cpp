/*
 * Runs the functions that scripts call by name. FindBuiltin turns a name into a builtin's number,
 * and TScriptInterpreter::Builtin checks the argument count against that number's table row before
 * it switches to the case that does the work. The lambdas at the top of Builtin turn arguments
 * into checked values or fail with a message that names the builtin. Code after a failed check
 * counts on not being reached, so failing must not return. Cases that call the host or other
 * handlers copy their arguments first.
 */
#include "host/script/ScriptBuiltins.h"

#include "host/ListSyntax.h"
#include "host/script/ScriptInterpreter.h"
#include "host/script/ScriptMessages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <system_error>
#include <unordered_map>

namespace host {

namespace {

// One row of the builtin table: a name, the builtin it calls and the arguments it takes.
struct TBuiltinInfo {
    // The spelling shown in failure messages; lookup goes through the symbol made from it.
    std::string_view Name;
    TBuiltin Builtin;
    // Both limits are inclusive and count the list itself: getAt takes 2, the list and the
    // position.
    uint8_t MinArgs;
    uint8_t MaxArgs; // 255: any number
    // Set on rows whose first argument is a list or property list; IsListMethod answers it.
    bool ListMethod = false;
};

// As 255 stands for no limit, a row cannot use it as a real maximum.
constexpr uint8_t Any = 255;

// The builtin table, one row per builtin at the place of its number. A new builtin is one row
// here and one case in TScriptInterpreter::Builtin.
constexpr TBuiltinInfo BuiltinTable[]{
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
    {"param", TBuiltin::Param, 1, 1},
    {"offset", TBuiltin::Offset, 2, 2},
    {"numToChar", TBuiltin::NumToChar, 1, 1},
    {"charToNum", TBuiltin::CharToNum, 1, 1},
    {"sqrt", TBuiltin::Sqrt, 1, 1},
    {"power", TBuiltin::Power, 2, 2},
    {"random", TBuiltin::Random, 1, 1},
    {"sort", TBuiltin::Sort, 1, 1, true},
    {"getPos", TBuiltin::GetPos, 2, 2, true},
    {"getOne", TBuiltin::GetOne, 2, 2, true},
    {"getLast", TBuiltin::GetLast, 1, 1, true},
    {"findPos", TBuiltin::FindPos, 2, 2, true},
    {"duplicate", TBuiltin::Duplicate, 1, 1, true},
    {"deleteOne", TBuiltin::DeleteOne, 2, 2, true},
    {"addAt", TBuiltin::AddAt, 3, 3, true},
    {"getPropAt", TBuiltin::GetPropAt, 2, 2, true},
    {"deleteProp", TBuiltin::DeleteProp, 2, 2, true},
    {"alert", TBuiltin::Alert, 1, 1},
    {"beep", TBuiltin::Beep, 0, 1},
    {"nothing", TBuiltin::Nothing, 0, 0},
    {"sendSprite", TBuiltin::SendSprite, 2, Any},
    {"sendAllSprites", TBuiltin::SendAllSprites, 1, Any},
    {"call", TBuiltin::Call, 2, Any},
    {"script", TBuiltin::Script, 1, 1},
    {"getNthFileNameInFolder", TBuiltin::GetNthFileNameInFolder, 2, 2},
};
constexpr size_t BuiltinCount = std::size(BuiltinTable);

// Each row sits at its builtin's number, the last builtin in the last row, no name twice. Names
// are found whatever their letter case, so two that differ only in case are the same name.
static_assert([] {
    // Written out by hand because the library's tolower cannot run at compile time. It folds A to
    // Z only.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < BuiltinCount; ++i) {
        // Info indexes the table by number without searching, so a row out of place would give a
        // builtin another one's name and limits.
        if (static_cast<size_t>(BuiltinTable[i].Builtin) != i) {
            return false;
        }
        // Comparing with earlier rows only is enough to meet each pair once.
        for (size_t j = 0; j < i; ++j) {
            if (std::ranges::equal(BuiltinTable[j].Name, BuiltinTable[i].Name, {}, lower, lower)) {
                return false;
            }
        }
    }
    return true;
}());
// The check above sees only rows that exist. This one catches rows missing at the end, where Info
// would read past the table. A builtin added after the last one has to be named here instead.
static_assert(BuiltinCount == static_cast<size_t>(TBuiltin::GetNthFileNameInFolder) + 1);

// Needs no range check as long as the number is a declared builtin, since the two assertions tie
// the table to the enumeration.
const TBuiltinInfo& Info(TBuiltin builtin) {
    return BuiltinTable[static_cast<size_t>(builtin)];
}

// A number a string spells, spaces around it allowed.
std::optional<TValue> NumberIn(std::string_view text) {
    // The text is parsed as a value of whatever kind, then kept only if that is an integer or a
    // float. Text that spells something else, such as a list, counts as no number.
    const auto value = TryParseValue(text);
    if (value && (value->AsInteger() || value->AsFloat())) {
        return value;
    }
    return std::nullopt;
}

// Yes and no answers reach scripts as the integers 1 and 0.
TValue Boolean(bool value) {
    return TValue::Integer(value ? 1 : 0);
}

} // namespace

std::optional<TBuiltin> FindBuiltin(TSymbol name) {
    // Built from the table on the first call and kept, so later lookups compare symbols and not
    // text.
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

// Reports the kind of the value that was passed, not its contents, next to what the function
// needed.
void TScriptInterpreter::FailNeeds(std::string_view function, std::string_view needed,
                                   const TValue& got) const {
    Fail(ScriptMessages::Needs(function, needed, Ilk(got)));
}

// The arguments are pointers to values held elsewhere, so a case may read them directly only until
// something runs that could move those values.
TValue TScriptInterpreter::Builtin(TBuiltin builtin, std::span<const TValue* const> args) {
    const TBuiltinInfo& info = Info(builtin);
    // The cases index args up to their row's minimum without looking at the size, so this has to
    // come first. Arguments past the minimum still need a size test in the case.
    if (args.size() < info.MinArgs || (info.MaxArgs != Any && args.size() > info.MaxArgs)) {
        // Three wordings: "at least 2 arguments" for call, "1 argument" for abs and "1 to 2
        // arguments" for ilk.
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
    // Takes integers only: a float is not rounded here, not even a whole one such as 2.0.
    const auto integer = [&](const TValue& value) {
        const int32_t* number = value.AsInteger();
        if (!number) {
            needs("an integer", value);
        }
        return *number;
    };
    // Accepts a linear list only, so a property list fails here.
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
        // Testing for below 1 first keeps a negative number from turning into a huge size in the
        // cast. With 3 items, positions 1 to 3 become indexes 0 to 2, while 0 and 4 fail.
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
        // A value that is not a string stands for itself; only strings are evaluated.
        const std::string* text = args[0]->AsString();
        if (!text) {
            return *args[0];
        }
        return ValueOf(std::string(*text));
    }
    case TBuiltin::String:
        return MakeString(Text(*args[0]));
    case TBuiltin::Integer: {
        TValue number = *args[0];
        // A string that spells no number becomes void here, passes both tests below and is
        // answered as void, not as a failure.
        if (const std::string* text = args[0]->AsString()) {
            number = NumberIn(*text).value_or(TValue());
        }
        if (const double* real = number.AsFloat()) {
            // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The range test is
            // written as a negated "inside" so that NaN, which compares false with everything,
            // also ends as void and never reaches the cast.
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
        // Each 32-bit integer fits a double exactly, so nothing is lost. Values that are neither
        // number nor numeric string give void.
        if (const int32_t* whole = number.AsInteger()) {
            return TValue::Float(*whole);
        }
        return number.AsFloat() ? number : TValue();
    }
    case TBuiltin::Symbol:
        if (args[0]->AsSymbol()) {
            return *args[0];
        }
        // An empty string makes no symbol: it gives void, like values of other kinds.
        if (const std::string* text = args[0]->AsString(); text && !text->empty()) {
            return TValue::Symbol(*text);
        }
        return {};
    case TBuiltin::Count:
        // ItemCount alone would not tell a wrong kind of value from an empty list, so the kind is
        // tested first.
        if (!ListOf(*args[0]) && !PropertiesOf(*args[0])) {
            needs("a list", *args[0]);
        }
        return TValue::Integer(static_cast<int32_t>(ItemCount(*args[0])));
    case TBuiltin::GetAt: {
        // Checks the kind and the range for both sorts of list, so the two reads below need no
        // test. For a property list the answer is the value, not the property.
        const size_t at = position(*args[0], *args[1]);
        if (const auto list = ListOf(*args[0])) {
            return list->Items[at];
        }
        return PropertiesOf(*args[0])->Items[at].second;
    }
    case TBuiltin::SetAt:
        // A linear list passes its 1-based position on to SetItem without the range check of
        // position. A property list can only replace the value of a pair it already has, because a
        // new pair would need a property.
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
        // Both names add at the end, and only to a linear list. The check and the charge come
        // before the push, so a failure in either leaves the list unchanged.
        TLinearList* list = args[0]->LinearList();
        if (!list) {
            needs("a list", *args[0]);
        }
        CheckInsert(list, *args[1]);
        Charge(*args[1]);
        list->Items.push_back(*args[1]);
        return {};
    }
    case TBuiltin::GetProp:
    case TBuiltin::GetaProp: {
        // On a linear list getaProp reads by position, and a position outside the list gives void
        // where getAt would fail.
        if (builtin == TBuiltin::GetaProp && ListOf(*args[0])) {
            const int32_t at = integer(*args[1]);
            const auto list = ListOf(*args[0]);
            return at >= 1 && static_cast<size_t>(at) <= list->Items.size() ? list->Items[at - 1]
                                                                            : TValue();
        }
        const auto list = properties(*args[0]);
        // The two builtins part only when the property is missing: getProp fails and getaProp
        // answers void.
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
        // Only an existing property can be set; addProp is the way to add one.
        if (!found) {
            Fail(ScriptMessages::NoProperty(Text(*args[1])));
        }
        Charge(*args[2]);
        *found = *args[2];
        return {};
    }
    case TBuiltin::AddProp: {
        const auto list = properties(*args[0]);
        // Property and value both go into the list, so both are checked and charged, all before
        // the pair is added. No search is made for the same property, so adding it twice leaves
        // two pairs.
        CheckInsert(list, *args[1]);
        CheckInsert(list, *args[2]);
        Charge(*args[1]);
        Charge(*args[2]);
        list->Items.emplace_back(*args[1], *args[2]);
        return {};
    }
    case TBuiltin::DeleteAt: {
        // The position is checked before anything is erased, and the items behind the gap move
        // down by one.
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
        // The ends are clamped to the text, not refused, and count bytes from 1. For "hello" with
        // 2 and 9, from is 2 and to becomes 5, so substr(1, 4) gives "ello". A range that is empty
        // after clamping gives an empty string.
        const int64_t from = std::max<int64_t>(integer(*args[1]), 1);
        const int64_t to = std::min<int64_t>(integer(*args[2]), static_cast<int64_t>(text->size()));
        if (from > to) {
            return TValue::String("");
        }
        return TValue::String(std::string_view(*text).substr(static_cast<size_t>(from - 1),
                                                             static_cast<size_t>(to - from + 1)));
    }
    case TBuiltin::Length:
        // Counts the bytes of the value's text form, so values other than strings are accepted
        // too.
        return TValue::Integer(static_cast<int32_t>(Text(*args[0]).size()));
    case TBuiltin::Abs:
        if (const int32_t* whole = args[0]->AsInteger()) {
            // Negating as unsigned avoids signed overflow for the lowest integer, which has no
            // positive partner and comes back as -2147483648. For -5 the result is 5.
            return TValue::Integer(
                *whole < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(*whole)) : *whole);
        }
        if (const double* real = args[0]->AsFloat()) {
            return TValue::Float(std::fabs(*real));
        }
        // No return follows: this case relies on the failure not returning, or control would run
        // on into min.
        FailNeeds(info.Name, "a number", *args[0]);
    case TBuiltin::Min:
    case TBuiltin::Max: {
        // min(a, b, ...) or min(list).
        if (args.size() == 1) {
            const auto list = linear(*args[0]);
            // Void marks "nothing chosen yet", so the next item is taken without a comparison and
            // an empty list answers void. For min of [3, 1, 2], best goes from void to 3 to 1, and
            // 2 does not replace it.
            TValue best;
            for (const TValue& item : list->Items) {
                const int order = best.IsVoid() ? 0 : Compare(item, best);
                if (best.IsVoid() || (builtin == TBuiltin::Min ? order < 0 : order > 0)) {
                    best = item;
                }
            }
            return best;
        }
        // Keeps an index and so copies only the winner. The comparisons are strict, so among equal
        // arguments the first one wins.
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
        // With one argument the answer is the kind's symbol; with two it is 1 or 0.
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
        // A script reference makes an instance inside the interpreter, while a symbol names a type
        // for the host to make. The reference is tested first, as it would fail the symbol test.
        if (ScriptReferenceName(*args[0])) {
            return NewInstance(*args[0], args.subspan(1));
        }
        const TSymbol type = args[0]->AsSymbol();
        if (!type) {
            needs("a symbol or a script", *args[0]);
        }
        const auto rest = copied(args.subspan(1));
        return Answer(Host.New(type, rest));
    }
    case TBuiltin::Member:
        // The temporary copy lives to the end of the statement, so it outlasts the host's call.
        return Answer(Host.Member(copied(args)));
    case TBuiltin::Sprite:
        return Answer(Host.Sprite(integer(*args[0])));
    case TBuiltin::Point:
        // Scripts give the horizontal part first while the structure holds V first: point(10, 20)
        // has H 10 and V 20.
        return TValue::Point({.V = integer(*args[1]), .H = integer(*args[0])});
    case TBuiltin::Rect:
        // Script order is left, top, right, bottom, so rect(1, 2, 3, 4) has Left 1, Top 2, Right 3
        // and Bottom 4.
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
            // Each component pushes the earlier ones up by 8 bits: 255, 128, 0 goes through 0xFF
            // and 0xFF80 to 0xFF8000. The range check keeps a component from spilling into its
            // neighbour.
            rgb = rgb << 8 | static_cast<uint32_t>(value);
        }
        return TValue::Color(THostColor::Rgb(rgb));
    }
    case TBuiltin::Param: {
        const int32_t n = integer(*args[0]);
        // Running is tested before it is read below; a number outside the arguments of the call
        // gives void.
        if (n < 1 || static_cast<uint32_t>(n) > ArgumentCount || Running == nullptr) {
            return {};
        }
        // Arguments that match a declared parameter sit on the stack from FrameBase, the surplus
        // in Extras from ExtraBase. In a handler with 2 parameters called with 3 arguments,
        // param(2) reads Stack[FrameBase + 1] and param(3) reads Extras[ExtraBase + 0].
        if (static_cast<uint32_t>(n) <= Running->Parameters) {
            return Stack[FrameBase + static_cast<size_t>(n - 1)].Value();
        }
        return Extras[ExtraBase + static_cast<size_t>(n - 1) - Running->Parameters];
    }
    case TBuiltin::Offset: {
        const std::string part = Folded(Text(*args[0]));
        const std::string text = Folded(Text(*args[1]));
        // Both texts are folded the same way before the search. A match at index 1 is answered as
        // 2, which leaves 0 free to mean not found.
        const size_t found = text.find(part);
        return TValue::Integer(found == std::string::npos ? 0 : static_cast<int32_t>(found + 1));
    }
    case TBuiltin::NumToChar: {
        const int32_t code = integer(*args[0]);
        if (code < 0 || code > 255) {
            needs("a code from 0 to 255", *args[0]);
        }
        // The code becomes exactly one byte.
        return TValue::String(std::string(1, static_cast<char>(code)));
    }
    case TBuiltin::CharToNum: {
        const std::string* text = args[0]->AsString();
        if (!text) {
            needs("a string", *args[0]);
        }
        // Going through unsigned char keeps bytes above 127 positive: 0xE9 gives 233, not -23. An
        // empty string gives 0.
        return TValue::Integer(text->empty() ? 0 : static_cast<unsigned char>((*text)[0]));
    }
    case TBuiltin::Sqrt:
    case TBuiltin::Power: {
        // Unlike the integer check above, this takes integers and floats alike, and the result is
        // a float in either case: the root of 9 is 3.0.
        const auto number = [&](const TValue& value) {
            if (const int32_t* whole = value.AsInteger()) {
                return static_cast<double>(*whole);
            }
            if (const double* real = value.AsFloat()) {
                return *real;
            }
            needs("a number", value);
            return 0.0;
        };
        const double x = number(*args[0]);
        if (builtin == TBuiltin::Power) {
            return TValue::Float(std::pow(x, number(*args[1])));
        }
        // Tested after power has returned, because power accepts a negative base.
        if (x < 0) {
            needs("a number not below 0", *args[0]);
        }
        return TValue::Float(std::sqrt(x));
    }
    case TBuiltin::Random: {
        const int32_t range = integer(*args[0]);
        if (range < 1) {
            needs("a number of 1 or more", *args[0]);
        }
        // Scales a 32-bit draw to the range by keeping the high half of the product, without a
        // division. For range 6, a draw of 2147483648 gives 12884901888, shifted down to 3, plus 1
        // is 4. The largest draw gives 5 plus 1, so the result stays within 1 to 6.
        return TValue::Integer(
            static_cast<int32_t>(uint64_t{Random()} * static_cast<uint64_t>(range) >> 32) + 1);
    }
    case TBuiltin::Sort: {
        // Sorted in a copy: items that cannot be compared leave the list as it was.
        if (const auto list = ListOf(*args[0])) {
            // The cost is counted by item before the copy is made and sorted.
            Spend(list->Items.size());
            auto items = list->Items;
            std::ranges::stable_sort(
                items, [&](const TValue& a, const TValue& b) { return Compare(a, b) < 0; });
            list->Items = std::move(items);
        } else {
            const auto pairs = properties(*args[0]);
            Spend(pairs->Items.size());
            auto items = pairs->Items;
            // Pairs are ordered by property, not by value, and the stable sort keeps pairs with
            // equal properties in their earlier order.
            std::ranges::stable_sort(
                items, [&](const auto& a, const auto& b) { return Compare(a.first, b.first) < 0; });
            pairs->Items = std::move(items);
        }
        return {};
    }
    case TBuiltin::GetPos:
    case TBuiltin::GetOne:
    case TBuiltin::DeleteOne: {
        // The first item equal to the value: its position, or for getOne of a property list
        // its property.
        size_t found = 0;
        if (const auto list = ListOf(*args[0])) {
            const auto at = std::ranges::find_if(
                list->Items, [&](const TValue& item) { return Equal(item, *args[1]); });
            // The position is stored from 1, so 0 can mean not found. It is worked out before the
            // erase, which makes the iterator invalid.
            found = at == list->Items.end() ? 0 : static_cast<size_t>(at - list->Items.begin()) + 1;
            if (builtin == TBuiltin::DeleteOne && found) {
                list->Items.erase(at);
            }
        } else {
            const auto pairs = properties(*args[0]);
            // In a property list the search compares values, not properties; findPos is the one
            // that looks for a property.
            const auto at = std::ranges::find_if(
                pairs->Items, [&](const auto& item) { return Equal(item.second, *args[1]); });
            found =
                at == pairs->Items.end() ? 0 : static_cast<size_t>(at - pairs->Items.begin()) + 1;
            if (builtin == TBuiltin::GetOne && found) {
                return at->first;
            }
            if (builtin == TBuiltin::DeleteOne && found) {
                pairs->Items.erase(at);
            }
        }
        // deleteOne tells whether something was removed, while the other two answer the position,
        // or 0 when nothing matched.
        if (builtin == TBuiltin::DeleteOne) {
            return Boolean(found != 0);
        }
        return TValue::Integer(static_cast<int32_t>(found));
    }
    case TBuiltin::GetLast: {
        if (const auto list = ListOf(*args[0])) {
            // An empty list has no last item to read, so it answers void.
            return list->Items.empty() ? TValue() : list->Items.back();
        }
        const auto pairs = properties(*args[0]);
        return pairs->Items.empty() ? TValue() : pairs->Items.back().second;
    }
    case TBuiltin::FindPos: {
        const auto pairs = properties(*args[0]);
        for (size_t i = 0; i < pairs->Items.size(); ++i) {
            // Looks at properties and answers the first match from 1. A missing property gives
            // void here, not the 0 of getPos.
            if (Equal(pairs->Items[i].first, *args[1])) {
                return TValue::Integer(static_cast<int32_t>(i + 1));
            }
        }
        return {};
    }
    case TBuiltin::Duplicate:
        return Duplicate(*args[0], 0);
    case TBuiltin::AddAt: {
        const auto list = linear(*args[0]);
        const int32_t at = integer(*args[1]);
        CheckInsert(list, *args[2]);
        Charge(*args[2]);
        // Inside the list the new item goes before the one at that position and the rest move up.
        // For 2 items, positions 1 and 2 insert, while 3, 0 and the like go to SetItem as plain
        // writes.
        if (at >= 1 && static_cast<size_t>(at) <= list->Items.size()) {
            list->Items.insert(list->Items.begin() + (at - 1), *args[2]);
        } else {
            SetItem(*list, at, *args[2]);
        }
        return {};
    }
    case TBuiltin::GetPropAt:
        // The property list check runs before the position check, which would let a linear list
        // through.
        return properties(*args[0])->Items[position(*args[0], *args[1])].first;
    case TBuiltin::DeleteProp: {
        // A linear list has no properties, so the second argument is a position there and must be
        // in range.
        if (const auto list = ListOf(*args[0])) {
            list->Items.erase(list->Items.begin() +
                              static_cast<std::ptrdiff_t>(position(*args[0], *args[1])));
            return {};
        }
        const auto pairs = properties(*args[0]);
        const auto at = std::ranges::find_if(
            pairs->Items, [&](const auto& item) { return Equal(item.first, *args[1]); });
        // A missing property is passed over without failing. If the property occurs more than
        // once, only the first pair goes.
        if (at != pairs->Items.end()) {
            pairs->Items.erase(at);
        }
        return {};
    }
    case TBuiltin::Alert:
        Messages.Print(ScriptMessages::Alert(Text(*args[0])) + "\n");
        return {};
    // Neither has an effect, but their argument counts are still checked above.
    case TBuiltin::Beep:
    case TBuiltin::Nothing:
        return {};
    case TBuiltin::SendSprite: {
        const TSymbol message = args[1]->AsSymbol();
        if (!message) {
            needs("a symbol", *args[1]);
        }
        // Copied before the host is asked for its channels, and the channel number is read before
        // that too, so no argument pointer is used after the host has been called.
        const auto rest = copied(args.subspan(2));
        // A channel without a sprite takes no message.
        const int32_t channel = integer(*args[0]);
        if (const auto channels = Host.SpriteChannels();
            std::ranges::find(channels, channel) != channels.end()) {
            SendToSprite(channel, message, rest);
        }
        return {};
    }
    case TBuiltin::SendAllSprites: {
        const TSymbol message = args[0]->AsSymbol();
        if (!message) {
            needs("a symbol", *args[0]);
        }
        // One copy serves all channels, so a handler run for one sprite cannot upset the arguments
        // for the next.
        const auto rest = copied(args.subspan(1));
        for (const int32_t channel : Host.SpriteChannels()) {
            SendToSprite(channel, message, rest);
        }
        return {};
    }
    case TBuiltin::Call: {
        const TSymbol message = args[0]->AsSymbol();
        if (!message) {
            needs("a symbol", *args[0]);
        }
        // call(#message, object or list of objects, arguments...): objects without the
        // handler in a list are passed over.
        std::vector<TValue> call = copied(args.subspan(1));
        // The table asks for at least 2 arguments, so call[0] exists. The targets are a separate
        // copy, so a handler that changes the list does not disturb the loop.
        std::vector<TValue> targets{call[0]};
        const bool many = ListOf(call[0]) != nullptr;
        if (many) {
            targets = ListOf(call[0])->Items;
        }
        TValue result;
        for (const TValue& target : targets) {
            // The target takes the first place, so each handler gets its own object followed by
            // the same arguments.
            call[0] = target;
            if (auto answer = CallObject(message, call)) {
                // Later answers replace earlier ones: a list gives the result of the last object
                // that had the handler, or void if none did.
                result = std::move(*answer);
            } else if (!many) {
                Fail(ScriptMessages::NoMethodOf(Ilk(target), SymbolName(message)));
            }
        }
        return result;
    }
    case TBuiltin::Script: {
        const std::string* name = args[0]->AsString();
        if (!name) {
            needs("a script's name", *args[0]);
        }
        // The script has to be loaded already, but the answer refers to it by name, not by
        // pointer.
        if (std::ranges::none_of(
                Scripts, [&](const auto& loaded) { return SameName(loaded->Name, *name); })) {
            Fail(ScriptMessages::NoScript(*name));
        }
        return ScriptReference(SymbolOf(*name));
    }
    case TBuiltin::GetNthFileNameInFolder: {
        // The folder's entries in name order; EMPTY past the last, or for a folder that
        // cannot be read (or named: bytes that are not UTF-8 name nothing where paths are
        // wide). Script strings are UTF-8, also where the system's narrow strings are not.
        const std::string text = Text(*args[0]);
        std::filesystem::path folder;
        try {
            folder = std::u8string(text.begin(), text.end());
        } catch (const std::system_error&) {
        }
        const int32_t n = integer(*args[1]);
        std::vector<std::string> names;
        std::error_code error;
        // The error code forms are used so that an unreadable folder ends the loop and throws no
        // filesystem error. The entries include subfolders.
        for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            const std::u8string name = entry->path().filename().u8string();
            names.emplace_back(name.begin(), name.end());
        }
        Spend(names.size());
        // The system lists entries in no fixed order, so without the sort the same number could
        // name different files from call to call. The order is by bytes, which puts "B" before
        // "a".
        std::ranges::sort(names);
        return TValue::String(n >= 1 && static_cast<size_t>(n) <= names.size()
                                  ? names[static_cast<size_t>(n - 1)]
                                  : std::string());
    }
    }
    // The cases above each return or fail; this gives a value for a number without a case.
    return {};
}

// Copies depth first, making new lists at each level, properties included, so that changing the
// copy's lists leaves the original's alone. Other values are returned as they are. The outermost
// call has depth 0, and a value at depth 201 fails, which bounds the recursion.
TValue TScriptInterpreter::Duplicate(const TValue& value, int depth) {
    if (depth > 200) {
        Fail(std::string(ScriptMessages::ListTooDeep));
    }
    // Charged at each level before its items are copied, so a large structure is counted as it
    // grows and not at the end.
    Charge(value);
    if (const auto list = ListOf(value)) {
        std::vector<TValue> items;
        items.reserve(list->Items.size());
        for (const TValue& item : list->Items) {
            items.push_back(Duplicate(item, depth + 1));
        }
        return TValue::List(std::move(items));
    }
    if (const auto list = PropertiesOf(value)) {
        std::vector<std::pair<TValue, TValue>> items;
        items.reserve(list->Items.size());
        for (const auto& [key, item] : list->Items) {
            items.emplace_back(Duplicate(key, depth + 1), Duplicate(item, depth + 1));
        }
        return TValue::PropertyList(std::move(items));
    }
    return value;
}

void TScriptInterpreter::SendToSprite(int32_t channel, TSymbol message,
                                      std::span<const TValue> args) {
    // Sprites carry no scripts of their own: the movie's handler gets the message, with the
    // sprite first, as the module's events do. None is no error.
    const THandler* handler = Find(message);
    if (!handler) {
        return;
    }
    // The sprite is fetched only once a handler is known to exist. Sending #hit with 5 to channel
    // 3 calls the handler with that channel's sprite and then 5.
    std::vector<TValue> call{Answer(Host.Sprite(channel))};
    call.insert(call.end(), args.begin(), args.end());
    Invoke(*handler, call);
}

} // namespace host

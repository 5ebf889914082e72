/*
 * Gives script values their meaning: naming their type, testing truth, doing arithmetic,
 * comparing, turning them into text and checking how lists nest. Numbers are tried before types
 * are compared, so integers, floats and short numeric strings can meet in one operation. Work that
 * grows with the data is charged to the interpreter's budget through Spend, and operands that do
 * not suit an operation end in Fail with a text from ScriptMessages. Text falls back on Print for
 * lists and other compound values, and Print measures a value before it writes it. FindProperty
 * and the list comparison both rest on Equal, so a property is found by the same rules that
 * scripts compare with.
 */
#include "host/ListSyntax.h"
#include "host/script/ScriptInterpreter.h"
#include "host/script/ScriptMessages.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

namespace host {

namespace {

// Deeper lists than any script needs; freeing and printing them recurse once per level.
constexpr int MaxListDepth = 200;
// The most items put or string() turn into text at once.
constexpr uint64_t MaxPrintedItems = 1 << 20;
// Copying text costs an instruction for this many bytes, so that a loop over long strings
// spends the budget by the work it does.
constexpr uint64_t BytesPerInstruction = 64;

// Widens an integer to double, which holds an int32 exactly. A string gives nothing here even when
// it reads as a number; callers that accept numeric text ask Numeral as well.
std::optional<double> Number(const TValue& value) {
    if (const int32_t* integer = value.AsInteger()) {
        return *integer;
    }
    if (const double* number = value.AsFloat()) {
        return *number;
    }
    return std::nullopt;
}

// The number a short string reads as, for comparing it with a number: "5" = 5. Longer texts
// are not parsed, so that comparing one in a loop costs no more than comparing text.
std::optional<double> Numeral(const TValue& value) {
    constexpr size_t Longest = 64;
    const std::string* text = value.AsString();
    if (!text || text->size() > Longest) {
        return std::nullopt;
    }
    // The text may read as a value that is not a number, in which case Number gives nothing and
    // the string stays plain text.
    const auto parsed = TryParseValue(*text);
    return parsed ? Number(*parsed) : std::nullopt;
}

// Used for the messages of Arithmetic, which deals with the five arithmetic operators; any other
// operator would be shown as mod.
std::string_view OperatorName(TBinaryOp op) {
    switch (op) {
    case TBinaryOp::Add:
        return "+";
    case TBinaryOp::Subtract:
        return "-";
    case TBinaryOp::Multiply:
        return "*";
    case TBinaryOp::Divide:
        return "/";
    default:
        return "mod";
    }
}

// What the printer would write for a value: false once it is past the limits.
struct TPrintSize {
    // Print lowers this when little of the budget is left.
    uint64_t MaxItems = MaxPrintedItems;
    uint64_t Items = 0;
    uint64_t Bytes = 0;

    // Counts a list as one item plus whatever it holds, and a property's key and value separately:
    // [1, [2, 3]] makes 5 items. A list shared in several places counts each time it is reached,
    // since the printer writes it each time. Bytes adds up the text of strings only, not digits or
    // brackets.
    bool Measure(const TValue& value, int depth) {
        // The depth test bounds the recursion. Items ends one past MaxItems when the count is what
        // stops the walk.
        if (depth > MaxListDepth || ++Items > MaxItems) {
            return false;
        }
        if (const std::string* text = value.AsString()) {
            Bytes += text->size();
        } else if (const auto list = ListOf(value)) {
            return std::ranges::all_of(
                list->Items, [&](const TValue& item) { return Measure(item, depth + 1); });
        } else if (const auto list = PropertiesOf(value)) {
            return std::ranges::all_of(list->Items, [&](const auto& item) {
                return Measure(item.first, depth + 1) && Measure(item.second, depth + 1);
            });
        }
        return true;
    }
};

// Orders text without regard to case, giving -1, 0 or 1. When one text begins the other, the
// shorter comes first: "ab" before "ABC".
int CompareFolded(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // A plain char may be negative, which tolower does not accept, hence the cast.
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

TSymbol TScriptInterpreter::IlkSymbol(const TValue& value) {
    // Made once, in the spelling ilk() shows, before any script can spell them otherwise.
    static const auto symbols = [] {
        // Indexed by the value's type, so Color has to stay the last TValueType; a type added
        // after it would be looked up past the end.
        std::array<TSymbol, static_cast<size_t>(TValueType::Color) + 1> made{};
        // One sample for each type that is to have a symbol. A type without a sample would keep
        // symbol 0.
        const TValue samples[] = {TValue(),
                                  TValue::Integer(0),
                                  TValue::Symbol(1),
                                  TValue::String(""),
                                  TValue::Float(0),
                                  TValue::List(),
                                  TValue::Point({}),
                                  TValue::Rect({}),
                                  TValue::PropertyList(),
                                  TValue::Reference({}),
                                  TValue::Color({})};
        for (const TValue& sample : samples) {
            made[static_cast<size_t>(sample.Type())] = SymbolOf(Ilk(sample));
        }
        return made;
    }();
    return symbols[static_cast<size_t>(value.Type())];
}

// The names are literals, so the returned view outlives the value. Host references have no case of
// their own and show as "object".
std::string_view TScriptInterpreter::Ilk(const TValue& value) {
    switch (value.Type()) {
    case TValueType::Void:
        return "void";
    case TValueType::Integer:
        return "integer";
    case TValueType::Symbol:
        return "symbol";
    case TValueType::String:
        return "string";
    case TValueType::Float:
        return "float";
    case TValueType::List:
        return "list";
    case TValueType::Point:
        return "point";
    case TValueType::Rect:
        return "rect";
    case TValueType::PropertyList:
        return "propList";
    case TValueType::Color:
        return "color";
    default:
        return "object";
    }
}

std::string TScriptInterpreter::Folded(std::string_view text) {
    std::string folded(text);
    std::ranges::transform(folded, folded.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

// Zero and void are false and other numbers true. Strings, symbols and lists raise an error
// instead of counting as true, and so does numeric text such as "1".
bool TScriptInterpreter::Truth(const TValue& value) {
    if (const int32_t* integer = value.AsInteger()) {
        return *integer != 0;
    }
    if (const double* number = value.AsFloat()) {
        return *number != 0;
    }
    if (value.IsVoid()) {
        return false;
    }
    Fail(ScriptMessages::Needs("a condition", "a number", Ilk(value)));
}

// Takes operands in three stages: strings are first turned into numbers, two integers then divide
// as integers, and the rest is worked out in floating point. So 7 / 2 is 3 while 7 / 2.0 is 3.5.
TValue TScriptInterpreter::Arithmetic(TBinaryOp op, const TValue& a, const TValue& b) {
    if (a.AsString() || b.AsString()) {
        // A string that reads as a number is one: "5" + 1 is 6.
        const auto number = [](const TValue& value) {
            const std::string* text = value.AsString();
            if (!text) {
                return value;
            }
            auto parsed = TryParseValue(*text);
            // Text that reads as a list or another non-number is handed back unchanged, so the
            // string test below still refuses it.
            return parsed && (parsed->AsInteger() || parsed->AsFloat()) ? std::move(*parsed)
                                                                        : value;
        };
        const TValue p = number(a);
        const TValue q = number(b);
        if (p.AsString() || q.AsString()) {
            Fail(ScriptMessages::Needs(OperatorName(op), "numbers", "string"));
        }
        const int32_t* x = p.AsInteger();
        const int32_t* y = q.AsInteger();
        // Integer sums made from strings must be finished here, because the integer part further
        // down knows only division and mod.
        if (x && y && op <= TBinaryOp::Multiply) {
            // Signed overflow is undefined in C++, so the sum is done unsigned and wraps:
            // 2147483647 + 1 gives -2147483648.
            const uint32_t ux = static_cast<uint32_t>(*x);
            const uint32_t uy = static_cast<uint32_t>(*y);
            return TValue::Integer(static_cast<int32_t>(op == TBinaryOp::Add        ? ux + uy
                                                        : op == TBinaryOp::Subtract ? ux - uy
                                                                                    : ux * uy));
        }
        // Neither operand is a string any more, so this recurses once at most.
        return Arithmetic(op, p, q);
    }
    // Integer + - * never come here: EvalBinary works them out.
    const int32_t* x = a.AsInteger();
    const int32_t* y = b.AsInteger();
    if (x && y) {
        if (*y == 0) {
            Fail(std::string(ScriptMessages::DivisionByZero));
        }
        // The lowest integer divided by -1 does not fit an int32, and the processor may trap on
        // it, for mod as well. Negating unsigned wraps instead: -2147483648 / -1 stays
        // -2147483648.
        if (*y == -1) {
            return TValue::Integer(
                op == TBinaryOp::Mod ? 0 : static_cast<int32_t>(0u - static_cast<uint32_t>(*x)));
        }
        // C++ rounds towards zero and the remainder takes the sign of the left side: -7 / 2 is -3
        // and -7 mod 2 is -1.
        return TValue::Integer(op == TBinaryOp::Mod ? *x % *y : *x / *y);
    }
    const auto p = Number(a);
    const auto q = Number(b);
    if (!p || !q) {
        // Names the type of the first operand that is not a number.
        Fail(ScriptMessages::Needs(OperatorName(op), "numbers", Ilk(p ? b : a)));
    }
    switch (op) {
    case TBinaryOp::Add:
        return TValue::Float(*p + *q);
    case TBinaryOp::Subtract:
        return TValue::Float(*p - *q);
    case TBinaryOp::Multiply:
        return TValue::Float(*p * *q);
    case TBinaryOp::Divide:
        if (*q == 0) {
            Fail(std::string(ScriptMessages::DivisionByZero));
        }
        return TValue::Float(*p / *q);
    default:
        Fail(ScriptMessages::Needs("mod", "integers", "float"));
    }
}

// A number is tested on either side before the types are, which is what makes 1 equal 1.0 and "5"
// equal 5 both ways round. Two strings compare as text without case, so "5" and "5.0" differ.
// Lists are equal when their items are, position by position.
bool TScriptInterpreter::Equal(const TValue& a, const TValue& b, int depth) {
    if (const auto p = Number(a)) {
        const auto q = b.AsString() ? Numeral(b) : Number(b);
        return q && *p == *q;
    }
    if (b.AsInteger() || b.AsFloat()) {
        const auto p = Numeral(a);
        return p && *p == *Number(b);
    }
    if (a.Type() != b.Type()) {
        return false;
    }
    if (const std::string* text = a.AsString()) {
        return CompareFolded(*text, *b.AsString()) == 0;
    }
    if (depth > MaxListDepth) {
        Fail(std::string(ScriptMessages::ListTooDeep));
    }
    if (const auto list = ListOf(a)) {
        const auto other = ListOf(b);
        // The same list on both sides is equal without a walk, at no cost to the budget.
        if (list == other) {
            return true;
        }
        if (list->Items.size() != other->Items.size()) {
            return false;
        }
        // The whole length is charged before the first item is compared, even if an early
        // difference ends the loop. Lists inside charge their own length when they are reached.
        Spend(list->Items.size());
        for (size_t i = 0; i < list->Items.size(); ++i) {
            if (!Equal(list->Items[i], other->Items[i], depth + 1)) {
                return false;
            }
        }
        return true;
    }
    if (const auto list = PropertiesOf(a)) {
        const auto other = PropertiesOf(b);
        if (list == other) {
            return true;
        }
        if (list->Items.size() != other->Items.size()) {
            return false;
        }
        Spend(list->Items.size());
        // Order counts for property lists too: [#a: 1, #b: 2] does not equal [#b: 2, #a: 1].
        for (size_t i = 0; i < list->Items.size(); ++i) {
            if (!Equal(list->Items[i].first, other->Items[i].first, depth + 1) ||
                !Equal(list->Items[i].second, other->Items[i].second, depth + 1)) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

// Numeric text counts as a number only against a real number. "10" is greater than 9, but "10"
// comes before "9" because two strings compare as text.
int TScriptInterpreter::Compare(const TValue& a, const TValue& b) {
    auto p = Number(a);
    auto q = Number(b);
    if (p && !q) {
        q = Numeral(b);
    } else if (q && !p) {
        p = Numeral(a);
    }
    if (p && q) {
        return *p < *q ? -1 : (*p > *q ? 1 : 0);
    }
    const std::string* x = a.AsString();
    const std::string* y = b.AsString();
    if (x && y) {
        return CompareFolded(*x, *y);
    }
    // Symbols are ordered by their names, not by their numbers, which say nothing about spelling.
    if (a.AsSymbol() && b.AsSymbol()) {
        return CompareFolded(SymbolName(a.AsSymbol()), SymbolName(b.AsSymbol()));
    }
    Fail(ScriptMessages::CannotCompare(Ilk(a), Ilk(b)));
}

// A string comes back as it is and void as empty text. Kinds not handled here, such as floats and
// lists, go through Print.
std::string TScriptInterpreter::Text(const TValue& value) {
    if (const std::string* text = value.AsString()) {
        Spend(text->size() / BytesPerInstruction);
        return *text;
    }
    if (const int32_t* integer = value.AsInteger()) {
        return std::to_string(*integer);
    }
    if (const TSymbol symbol = value.AsSymbol()) {
        return SymbolName(symbol);
    }
    if (value.IsVoid()) {
        return {};
    }
    return Print(value);
}

std::string TScriptInterpreter::Print(const TValue& value) {
    // Lists may share items, so their text can be far larger than what they hold: count what
    // the printer would write before it writes it.
    // Every 16 items cost an instruction, so the walk stops where the budget would.
    TPrintSize size;
    // An unlimited budget leaves the cap alone. Otherwise the cap is just over what the remaining
    // steps pay for: with 10 left it is 11 * 16 = 176 items. The inner min keeps the subtraction
    // from wrapping when Steps has passed StepLimit.
    if (StepLimit != UINT64_MAX) {
        size.MaxItems = std::min(size.MaxItems, (StepLimit - std::min(Steps, StepLimit) + 1) * 16);
    }
    if (!size.Measure(value, 0)) {
        // Charged before the size error is raised, so that a walk cut short by the budget is
        // billed for it: stopping at item 177 in the example costs 11 steps where 10 were left.
        Spend(size.Items / 16);
        Fail(std::string(ScriptMessages::TooLargeToPrint));
    }
    if (size.Bytes > Limits.StringBytes) {
        Fail(std::string(ScriptMessages::TooLargeToPrint));
    }
    Spend(size.Items / 16 + size.Bytes / BytesPerInstruction);
    // The printer asks back for the text of host references, which it gets from InstanceName.
    return PrintValue(value, [this](const THostReference& bytes) { return InstanceName(bytes); });
}

TValue TScriptInterpreter::MakeString(std::string text) {
    if (text.size() > Limits.StringBytes) {
        Fail(std::string(ScriptMessages::StringTooLong));
    }
    return TValue::String(std::move(text));
}

// Fails if the item leads back to the container or nests too deeply. The item must itself be a
// list or a property list, as the loop takes whatever is not linear for a property list. The stack
// holds pointers into the lists, so they must not change during the walk.
void TScriptInterpreter::CheckNested(const void* container, const TValue& item) {
    // Only the lists inside are walked, each once however often it is shared.
    const auto listOf = [](const TValue& value) -> const void* {
        const TLinearList* linear = ListOf(value);
        return linear ? static_cast<const void*>(linear) : PropertiesOf(value);
    };
    std::unordered_set<const void*> seen;
    std::vector<std::pair<const TValue*, int>> pending{{&item, 1}};
    while (!pending.empty()) {
        const TValue* value = pending.back().first;
        const int depth = pending.back().second;
        pending.pop_back();
        const void* list = listOf(*value);
        if (!seen.insert(list).second) {
            continue;
        }
        if (list == container) {
            Fail(std::string(ScriptMessages::ListHoldsItself));
        }
        // The item stands at depth 1, so a plain chain of 199 nested lists passes and one of 200
        // fails.
        if (depth >= MaxListDepth) {
            Fail(std::string(ScriptMessages::ListTooDeep));
        }
        Spend(1);
        const auto visit = [&](const TValue& inner) {
            if (listOf(inner)) {
                pending.emplace_back(&inner, depth + 1);
            }
        };
        if (const TLinearList* linear = ListOf(*value)) {
            std::ranges::for_each(linear->Items, visit);
        } else {
            // Keys are visited as well as values, since a key may be a list too.
            for (const auto& [key, inner] : PropertiesOf(*value)->Items) {
                visit(key);
                visit(inner);
            }
        }
    }
}

// Searches from the front and the first match wins. Equal decides, so string keys match without
// regard to case and 1 finds 1.0. The pointer leads into the list itself: writing through it
// changes the property, and it should not be kept once items are added or removed.
TValue* TScriptInterpreter::FindProperty(TPropertyList& list, const TValue& property) {
    for (auto& [key, value] : list.Items) {
        if (Equal(key, property)) {
            return &value;
        }
    }
    return nullptr;
}

} // namespace host

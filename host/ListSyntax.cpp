/*
 * Turns text in list notation into values and values back into text. The parser goes through the
 * text once from left to right with a single position: Value looks at the next character and hands
 * over to the method for that form, and List calls Value again for its items. Any error throws
 * EListSyntax with the position reached, which TryParseValue turns into an empty result. The
 * printer runs the other way, picking an overload by content type and calling itself for nested
 * items. Reals are printed with four decimals, so parsing printed text can give a less exact
 * number.
 */
#include "host/ListSyntax.h"

#include "host/HostMessages.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <unordered_set>

namespace host {

namespace {

// Deeper nesting than any real value has; keeps hostile texts from exhausting the stack.
constexpr int MaxDepth = 200;

bool IsWordStart(char c) {
    // The cast matters: the character functions are undefined for negative values, which a plain
    // char above 127 can have.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool SameWord(std::string_view a, std::string_view b) {
    // Texts of different length are never equal, so a word that only begins like a keyword does
    // not match.
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

class TParser {
public:
    explicit TParser(std::string_view text) : Text(text) {}

    TValue Whole() {
        TValue value = Value(0);
        SkipSpace();
        // Only space may follow the value; "1 2" fails at the 2.
        if (Pos != Text.size()) {
            Fail(HostMessages::ExpectedEndOfText);
        }
        return value;
    }

private:
    [[noreturn]] void Fail(std::string_view expected) const {
        throw EListSyntax(HostMessages::ListExpected(expected, Pos));
    }

    void SkipSpace() {
        while (Pos < Text.size() && std::isspace(static_cast<unsigned char>(Text[Pos]))) {
            ++Pos;
        }
    }

    // Leading space is skipped even when the character does not match, so a failure right after it
    // points at the offending character and not at the gap.
    bool Take(char c) {
        SkipSpace();
        if (Pos < Text.size() && Text[Pos] == c) {
            ++Pos;
            return true;
        }
        return false;
    }

    void Expect(char c) {
        if (!Take(c)) {
            Fail(HostMessages::ExpectedCharacter(c));
        }
    }

    // Gives an empty word when no word character is next; both callers check the first character
    // beforehand.
    std::string_view Word() {
        const size_t start = Pos;
        while (Pos < Text.size() && IsWordChar(Text[Pos])) {
            ++Pos;
        }
        return Text.substr(start, Pos - start);
    }

    TValue Value(int depth) {
        // The outermost value has depth 0 and each list adds one, so a value at depth 200 is read
        // and one at 201 fails.
        if (depth > MaxDepth) {
            Fail(HostMessages::ExpectedShallowerList);
        }
        SkipSpace();
        if (Pos == Text.size()) {
            Fail(HostMessages::ExpectedValue);
        }
        const char c = Text[Pos];
        if (c == '[') {
            ++Pos;
            return List(depth);
        }
        if (c == '"') {
            return String();
        }
        if (c == '#') {
            ++Pos;
            // The name must follow the sign at once; "# a" is refused because no space is skipped
            // here.
            if (Pos == Text.size() || !IsWordStart(Text[Pos])) {
                Fail(HostMessages::ExpectedSymbolName);
            }
            return TValue::Symbol(Word());
        }
        if (c == '-' || c == '.' || std::isdigit(static_cast<unsigned char>(c))) {
            return Number();
        }
        if (c == '<') {
            // Near the end of the text the substring is shorter than six characters, and then
            // simply does not match.
            if (SameWord(Text.substr(Pos, 6), "<Void>")) {
                Pos += 6;
                return {};
            }
            Fail(HostMessages::ExpectedValue);
        }
        if (IsWordStart(c)) {
            return Named();
        }
        Fail(HostMessages::ExpectedValue);
    }

    // Entered after the opening bracket. The first item decides the kind of list: a colon after it
    // makes a property list, in which each later item needs a colon too, and otherwise a colon is
    // an error. So "[#a: 1, 2]" and "[1, #a: 2]" both fail, as does a trailing comma, after which
    // a value is expected.
    TValue List(int depth) {
        if (Take(']')) {
            return TValue::List();
        }
        if (Take(':')) {
            Expect(']');
            return TValue::PropertyList();
        }
        TValue first = Value(depth + 1);
        if (Take(':')) {
            std::vector<std::pair<TValue, TValue>> properties;
            properties.emplace_back(std::move(first), Value(depth + 1));
            while (Take(',')) {
                TValue key = Value(depth + 1);
                Expect(':');
                properties.emplace_back(std::move(key), Value(depth + 1));
            }
            Expect(']');
            return TValue::PropertyList(std::move(properties));
        }
        std::vector<TValue> items;
        items.push_back(std::move(first));
        while (Take(',')) {
            items.push_back(Value(depth + 1));
        }
        Expect(']');
        return TValue::List(std::move(items));
    }

    TValue String() {
        // Steps over the opening quote. There are no escapes: the text runs unchanged to the next
        // quote, line breaks included.
        const size_t start = ++Pos;
        const size_t end = Text.find('"', start);
        if (end == std::string_view::npos) {
            Pos = Text.size();
            Fail(HostMessages::ExpectedClosingQuote);
        }
        Pos = end + 1;
        return TValue::String(Text.substr(start, end - start));
    }

    TValue Number() {
        const size_t start = Pos;
        if (Pos < Text.size() && Text[Pos] == '-') {
            ++Pos;
        }
        const auto digits = [&] {
            const size_t from = Pos;
            while (Pos < Text.size() && std::isdigit(static_cast<unsigned char>(Text[Pos]))) {
                ++Pos;
            }
            return Pos - from;
        };
        // Digits on both sides of the point are counted together, so "5." and ".5" are numbers,
        // while "-" and "." have none and fail.
        size_t count = digits();
        bool isFloat = false;
        if (Pos < Text.size() && Text[Pos] == '.') {
            ++Pos;
            count += digits();
            isFloat = true;
        }
        if (count == 0) {
            Pos = start;
            Fail(HostMessages::ExpectedNumber);
        }
        if (Pos < Text.size() && (Text[Pos] == 'e' || Text[Pos] == 'E')) {
            ++Pos;
            if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-')) {
                ++Pos;
            }
            if (digits() == 0) {
                Fail(HostMessages::ExpectedExponent);
            }
            isFloat = true;
        }
        const std::string_view number = Text.substr(start, Pos - start);
        // Whole numbers outside the 32-bit range are not errors but fall through and become reals:
        // 2147483647 stays an integer, 3000000000 turns into a real.
        if (!isFloat) {
            int64_t integer = 0;
            const auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), integer);
            if (error == std::errc() && end == number.data() + number.size() &&
                integer >= std::numeric_limits<int32_t>::min() &&
                integer <= std::numeric_limits<int32_t>::max()) {
                return TValue::Integer(static_cast<int32_t>(integer));
            }
        }
        // from_chars does not take a leading '.', which the language allows.
        std::string spelled(number);
        if (spelled.starts_with('.') || spelled.starts_with("-.")) {
            // Puts the zero just before the point, so that "-.5" becomes "-0.5".
            spelled.insert(spelled.find('.'), "0");
        }
        double value = 0;
        const auto [end, error] =
            std::from_chars(spelled.data(), spelled.data() + spelled.size(), value);
        // Catches reals beyond the range of a double, such as "1e999", and goes back so that the
        // error names the start of the number.
        if (error != std::errc() || end != spelled.data() + spelled.size()) {
            Pos = start;
            Fail(HostMessages::ExpectedNumberInRange);
        }
        return TValue::Float(value);
    }

    int32_t IntegerArgument() {
        SkipSpace();
        const size_t start = Pos;
        TValue value = Number();
        // Refuses "2.0" as well as whole numbers too large for 32 bits, since Number returns both
        // as reals.
        if (!value.AsInteger()) {
            Pos = start;
            Fail(HostMessages::ExpectedInteger);
        }
        return *value.AsInteger();
    }

    // Reads exactly `count` integers in parentheses; one too few fails at the missing comma, one
    // too many at the closing parenthesis. Callers can therefore index the result without checking
    // its size.
    std::vector<int32_t> Arguments(size_t count) {
        Expect('(');
        std::vector<int32_t> arguments;
        for (size_t i = 0; i < count; ++i) {
            if (i > 0) {
                Expect(',');
            }
            arguments.push_back(IntegerArgument());
        }
        Expect(')');
        return arguments;
    }

    TValue Named() {
        const size_t start = Pos;
        const std::string_view word = Word();
        if (SameWord(word, "TRUE")) {
            return TValue::Integer(1);
        }
        if (SameWord(word, "FALSE")) {
            return TValue::Integer(0);
        }
        if (SameWord(word, "VOID")) {
            return {};
        }
        if (SameWord(word, "EMPTY")) {
            return TValue::String("");
        }
        if (SameWord(word, "point")) {
            const auto a = Arguments(2);
            // The text gives the horizontal part first: point(10, 20) has H 10 and V 20. The
            // rectangle below is written left, top, right, bottom. The printer uses the same
            // orders, and they must change together.
            return TValue::Point({.V = a[1], .H = a[0]});
        }
        if (SameWord(word, "rect")) {
            const auto a = Arguments(4);
            return TValue::Rect({.Top = a[1], .Left = a[0], .Bottom = a[3], .Right = a[2]});
        }
        if (SameWord(word, "rgb")) {
            const auto a = Arguments(3);
            // The range is checked before the shifts, because a larger component would spill into
            // its neighbour's bits. For example, rgb(255, 128, 0) packs to 0xFF8000.
            if (std::ranges::any_of(a, [](int32_t x) { return x < 0 || x > 255; })) {
                Fail(HostMessages::ExpectedColourComponents);
            }
            return TValue::Color(THostColor::Rgb(static_cast<uint32_t>(a[0]) << 16 |
                                                 static_cast<uint32_t>(a[1]) << 8 |
                                                 static_cast<uint32_t>(a[2])));
        }
        if (SameWord(word, "paletteIndex")) {
            const auto a = Arguments(1);
            if (a[0] < 0 || a[0] > 255) {
                Fail(HostMessages::ExpectedPaletteIndex);
            }
            return TValue::Color(THostColor::Index(static_cast<uint8_t>(a[0])));
        }
        // Back to the start of the unknown word, so that the error points there and not behind it.
        Pos = start;
        Fail(HostMessages::ExpectedValue);
    }

    std::string_view Text;
    size_t Pos = 0;
};

class TPrinter {
public:
    void Value(const TValue& value) {
        // The content's type picks the Print overload; the list overloads come back here for each
        // item.
        value.Visit([this](const auto& content) { Print(content); });
    }

    std::string Out;

private:
    void Print(std::monostate) { Out += "<Void>"; }
    void Print(int32_t value) { Out += std::to_string(value); }
    void Print(const TSymbolValue& value) { Out += "#" + SymbolName(value.Symbol); }
    void Print(const std::string& value) { Out += "\"" + value + "\""; }
    void Print(double value) {
        // The longest finite double has 309 digits before the point; with sign, point, four
        // decimals and terminator it fits.
        char text[400];
        std::snprintf(text, sizeof text, "%.4f", value);
        Out += text;
    }
    void Print(const THostPoint& point) {
        Out += "point(" + std::to_string(point.H) + ", " + std::to_string(point.V) + ")";
    }
    void Print(const THostRect& rect) {
        Out += "rect(" + std::to_string(rect.Left) + ", " + std::to_string(rect.Top) + ", " +
               std::to_string(rect.Right) + ", " + std::to_string(rect.Bottom) + ")";
    }
    void Print(const THostColor& color) {
        if (color.IsIndex) {
            Out += "paletteIndex(" + std::to_string(color.Value) + ")";
            return;
        }
        Out += "rgb(" + std::to_string(color.Value >> 16 & 0xFF) + ", " +
               std::to_string(color.Value >> 8 & 0xFF) + ", " + std::to_string(color.Value & 0xFF) +
               ")";
    }
    void Print(const THostReference& bytes) {
        // Compares only the leading bytes with the four-letter tag.
        const auto tag = [&](std::string_view four) {
            return std::equal(four.begin(), four.end(), bytes.begin());
        };
        // Joins two bytes, low one first: 2 and 1 give 258. The sprite number is then read as
        // signed, which restores negative numbers written by SpriteReference.
        const auto word = [&](size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
        if (tag("memb")) {
            Out += "(member " + std::to_string(word(6)) + " of castLib " + std::to_string(word(4)) +
                   ")";
            return;
        }
        if (tag("sprt")) {
            Out += "(sprite " + std::to_string(int16_t(word(4))) + ")";
            return;
        }
        // The caller's naming function is optional and is asked only about references that are
        // neither tag above; without an answer the raw bytes are printed in hex.
        if (Names) {
            if (auto name = Names(bytes)) {
                Out += *name;
                return;
            }
        }
        Out += "<Reference ";
        for (uint8_t byte : bytes) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", byte);
            Out += digits;
        }
        Out += ">";
    }
    void Print(const TLinearList& list) {
        // A list that is already being printed further out contains itself, and would recurse
        // without end. Erasing it afterwards means that a list which merely occurs twice side by
        // side is printed in full both times.
        if (!Open.insert(&list).second) {
            Out += "[...]";
            return;
        }
        Out += "[";
        for (size_t i = 0; i < list.Items.size(); ++i) {
            Out += i ? ", " : "";
            Value(list.Items[i]);
        }
        Out += "]";
        Open.erase(&list);
    }
    void Print(const TPropertyList& list) {
        if (!Open.insert(&list).second) {
            Out += "[...]";
            return;
        }
        // An empty property list needs the colon, or it would read back as a linear one.
        Out += list.Items.empty() ? "[:" : "[";
        for (size_t i = 0; i < list.Items.size(); ++i) {
            Out += i ? ", " : "";
            Value(list.Items[i].first);
            Out += ": ";
            Value(list.Items[i].second);
        }
        Out += "]";
        Open.erase(&list);
    }

    std::unordered_set<const void*> Open;

public:
    TReferenceNames Names;
};

} // namespace

TValue ParseValue(std::string_view text) {
    return TParser(text).Whole();
}

std::optional<TValue> TryParseValue(std::string_view text, std::string* error) {
    try {
        return ParseValue(text);
    } catch (const EListSyntax& fault) {
        if (error) {
            *error = fault.what();
        }
        return std::nullopt;
    }
}

std::string PrintValue(const TValue& value, const TReferenceNames& name) {
    TPrinter printer;
    printer.Names = name;
    printer.Value(value);
    return printer.Out;
}

} // namespace host

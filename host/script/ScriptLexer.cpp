/*
 * Cuts script text into tokens in one forward pass. ScanScript makes a TScanner, whose All calls
 * Next until the position reaches the end of the text. Next looks at the character there and
 * either skips it or gives it to the function for words, numbers, strings or operators, which
 * moves the position past what it takes. Line ends become tokens of their own, while spaces,
 * comments and continued line breaks leave none. The first error throws EScriptSyntax with the
 * current line, so no partial list comes back.
 */
#include "host/script/ScriptLexer.h"

#include "host/script/ScriptMessages.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace host {

namespace {

// Two bytes long, so Next compares a substring instead of the single character it switches on.
constexpr std::string_view ContinuationSign = "\xC2\xAC";

// The cast matters where char is signed: a byte above 127 would reach isalpha as a negative
// number, which is undefined.
bool IsWordStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c));
}

class TScanner {
public:
    explicit TScanner(std::string_view text) : Text(text) {}

    // EndLine closes a last line that has no break: "a" gives Word, LineEnd, End, and empty text
    // gives End alone. The tokens are moved out, so a scanner serves one call.
    std::vector<TToken> All() {
        while (Pos < Text.size()) {
            Next();
        }
        EndLine();
        Push(TTokenKind::End, {});
        return std::move(Tokens);
    }

private:
    [[noreturn]] void Fail(std::string what) const { throw EScriptSyntax(Line, what); }

    // Blank and comment-only lines add nothing: the list never starts with a LineEnd nor holds two
    // in a row.
    void EndLine() {
        if (!Tokens.empty() && Tokens.back().Kind != TTokenKind::LineEnd) {
            Push(TTokenKind::LineEnd, {});
        }
    }

    // The reference points into Tokens and holds only until the next Push, so Number sets its
    // value at once.
    TToken& Push(TTokenKind kind, std::string_view text, TSymbol name = 0) {
        TToken& token = Tokens.emplace_back();
        token.Kind = kind;
        token.Line = Line;
        token.Text = text;
        token.Name = name;
        return token;
    }

    // Skips a line break at Pos, if there is one.
    bool LineBreak() {
        if (Text[Pos] == '\r') {
            // "\r\n" counts as one break, or line numbers would run double.
            Pos += Pos + 1 < Text.size() && Text[Pos + 1] == '\n' ? 2 : 1;
        } else if (Text[Pos] == '\n') {
            ++Pos;
        } else {
            return false;
        }
        ++Line;
        return true;
    }

    void SkipComment() {
        while (Pos < Text.size() && Text[Pos] != '\n' && Text[Pos] != '\r') {
            ++Pos;
        }
    }

    // A continuation sign followed by nothing but spaces or a comment up to the line break.
    bool Continuation(size_t signLength) {
        // Looks ahead with its own index, so that an answer of false leaves Pos on the sign.
        size_t at = Pos + signLength;
        while (at < Text.size() && (Text[at] == ' ' || Text[at] == '\t')) {
            ++at;
        }
        if (at < Text.size() && Text.substr(at, 2) == "--") {
            while (at < Text.size() && Text[at] != '\n' && Text[at] != '\r') {
                ++at;
            }
        }
        if (at < Text.size() && Text[at] != '\n' && Text[at] != '\r') {
            return false;
        }
        Pos = at;
        if (Pos < Text.size()) {
            LineBreak();
        }
        // No LineEnd was pushed, so the statement runs on, yet LineBreak has counted the line.
        return true;
    }

    // Needs Pos inside the text. Each branch moves Pos forward or throws, which is what ends the
    // loop in All.
    void Next() {
        const char c = Text[Pos];
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            ++Pos;
            return;
        }
        if (c == '\n' || c == '\r') {
            // Comes before LineBreak so that the LineEnd token carries the number of the line it
            // closes.
            EndLine();
            LineBreak();
            return;
        }
        // Tested before operators, so "5--3" is 5 and a comment.
        if (Text.substr(Pos, 2) == "--") {
            SkipComment();
            return;
        }
        if (c == '\\' && Continuation(1)) {
            return;
        }
        if (Text.substr(Pos, ContinuationSign.size()) == ContinuationSign &&
            Continuation(ContinuationSign.size())) {
            return;
        }
        // Dot syntax takes names, so a '.' before a digit starts a number.
        if (IsDigit(c) || (c == '.' && Pos + 1 < Text.size() && IsDigit(Text[Pos + 1]))) {
            Number();
            return;
        }
        if (c == '"') {
            String();
            return;
        }
        if (c == '#') {
            ++Pos;
            if (Pos == Text.size() || !IsWordStart(Text[Pos])) {
                Fail(std::string(ScriptMessages::ExpectedSymbolName));
            }
            const std::string_view word = Word();
            Push(TTokenKind::Symbol, word, SymbolOf(word));
            return;
        }
        if (IsWordStart(c)) {
            const std::string_view word = Word();
            Push(TTokenKind::Word, word, SymbolOf(word));
            return;
        }
        Operator();
    }

    std::string_view Word() {
        const size_t start = Pos;
        while (Pos < Text.size() && IsWordChar(Text[Pos])) {
            ++Pos;
        }
        return Text.substr(start, Pos - start);
    }

    // Takes no sign: "-5" becomes the operator "-" and the integer 5.
    void Number() {
        const size_t start = Pos;
        bool isFloat = false;
        while (Pos < Text.size() && IsDigit(Text[Pos])) {
            ++Pos;
        }
        // The dot needs a digit after it, so "3.x" gives 3, "." and x.
        if (Pos + 1 < Text.size() && Text[Pos] == '.' && IsDigit(Text[Pos + 1])) {
            isFloat = true;
            ++Pos;
            while (Pos < Text.size() && IsDigit(Text[Pos])) {
                ++Pos;
            }
        }
        if (Pos < Text.size() && (Text[Pos] == 'e' || Text[Pos] == 'E')) {
            // Pos moves only once a digit is found; "2e" stays at the "e" and fails below as a bad
            // number.
            size_t at = Pos + 1;
            if (at < Text.size() && (Text[at] == '+' || Text[at] == '-')) {
                ++at;
            }
            if (at < Text.size() && IsDigit(Text[at])) {
                isFloat = true;
                Pos = at;
                while (Pos < Text.size() && IsDigit(Text[Pos])) {
                    ++Pos;
                }
            }
        }
        if (Pos < Text.size() && IsWordChar(Text[Pos])) {
            Fail(std::string(ScriptMessages::BadNumber));
        }
        const std::string_view spelled = Text.substr(start, Pos - start);
        if (!isFloat) {
            int64_t value = 0;
            const auto [end, error] =
                std::from_chars(spelled.data(), spelled.data() + spelled.size(), value);
            // Larger whole numbers fall through to Float, as 2147483648 does. No lower bound is
            // needed, since the digits carry no sign.
            if (error == std::errc() && value <= std::numeric_limits<int32_t>::max()) {
                Push(TTokenKind::Integer, spelled).Integer = static_cast<int32_t>(value);
                return;
            }
        }
        // from_chars takes no leading '.', which scripts may write.
        std::string digits(spelled);
        if (digits.starts_with('.')) {
            digits.insert(0, "0");
        }
        double value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // Also catches values beyond a double's range, such as 1e999.
        if (error != std::errc()) {
            Fail(std::string(ScriptMessages::BadNumber));
        }
        Push(TTokenKind::Float, spelled).Float = value;
    }

    // There are no escapes: a backslash is plain text, and the closing quote must stand on the
    // same line.
    void String() {
        const size_t start = ++Pos;
        while (Pos < Text.size() && Text[Pos] != '"' && Text[Pos] != '\n' && Text[Pos] != '\r') {
            ++Pos;
        }
        if (Pos == Text.size() || Text[Pos] != '"') {
            Fail(std::string(ScriptMessages::UnclosedString));
        }
        Push(TTokenKind::String, Text.substr(start, Pos - start));
        ++Pos;
    }

    void Operator() {
        // Pairs go first, or "<=" would come out as "<" and "=".
        static constexpr std::string_view Pairs[] = {"<>", "<=", ">=", "&&"};
        for (const std::string_view pair : Pairs) {
            if (Text.substr(Pos, 2) == pair) {
                Push(TTokenKind::Operator, Text.substr(Pos, 2));
                Pos += 2;
                return;
            }
        }
        static constexpr std::string_view Singles = "+-*/&=<>()[],:.";
        // A continuation sign with more code after it on its line ends up here and fails.
        if (Singles.find(Text[Pos]) == std::string_view::npos) {
            Fail(ScriptMessages::UnexpectedCharacter(Text[Pos]));
        }
        Push(TTokenKind::Operator, Text.substr(Pos, 1));
        ++Pos;
    }

    std::string_view Text;
    size_t Pos = 0;
    int Line = 1;
    std::vector<TToken> Tokens;
};

} // namespace

std::vector<TToken> ScanScript(std::string_view text) {
    return TScanner(text).All();
}

} // namespace host

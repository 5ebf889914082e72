#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

// What a recorder call hands back to the script: no value (the script's result stays void), an
// integer (1/0 for success, or a number) or a text (often a list in the scripting language's
// syntax). The dispatcher turns it into the host value; the command line prints it.
class TTaperResult {
public:
    TTaperResult() = default;
    static TTaperResult Integer(int32_t value) { return TTaperResult(value); }
    static TTaperResult Boolean(bool value) { return TTaperResult(int32_t{value ? 1 : 0}); }
    static TTaperResult Text(std::string text) { return TTaperResult(std::move(text)); }

    bool IsVoid() const { return std::holds_alternative<std::monostate>(Value); }
    bool IsInteger() const { return std::holds_alternative<int32_t>(Value); }
    bool IsText() const { return std::holds_alternative<std::string>(Value); }
    // Throw std::bad_variant_access when the result is of another kind.
    int32_t AsInteger() const { return std::get<int32_t>(Value); }
    const std::string& AsText() const { return std::get<std::string>(Value); }

    // As the message window shows it: the text itself, the number in decimal, or "<Void>".
    std::string ToString() const {
        if (IsInteger()) {
            return std::to_string(AsInteger());
        }
        return IsText() ? AsText() : std::string("<Void>");
    }

    bool operator==(const TTaperResult&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const TTaperResult& result) {
        return out << (result.IsText() ? '"' + result.AsText() + '"' : result.ToString());
    }

private:
    explicit TTaperResult(int32_t value) : Value(value) {}
    explicit TTaperResult(std::string text) : Value(std::move(text)) {}

    std::variant<std::monostate, int32_t, std::string> Value;
};

// A text between double quotes for a result in list syntax. A quote of its own would end the
// literal early and let the rest be read as list syntax, so it becomes an apostrophe.
inline std::string QuotedListText(std::string text) {
    std::ranges::replace(text, '"', '\'');
    return '"' + text + '"';
}

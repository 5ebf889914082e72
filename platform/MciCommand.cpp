/*
 * Turns a command string into tokens and hands them out one at a time to whatever reads the
 * command. Tokenize splits the text and marks the quoted tokens; TItems then walks a view of them
 * with a single cursor, which Keyword, Number and Text move forward. The view owns nothing, so the
 * tokens must outlive the TItems and stay unmoved meanwhile.
 */
#include "platform/MciCommand.h"

#include <algorithm>
#include <charconv>

namespace platform::mci {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

bool SameText(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}

MCIERROR Tokenize(std::string_view text, std::vector<TToken>& tokens) {
    size_t at = 0;
    for (;;) {
        while (at < text.size() && IsBlank(text[at])) {
            ++at;
        }
        if (at == text.size()) {
            return 0;
        }
        // A quote opens a quoted token only at the token's start: a"b c" splits into a"b and c",
        // both unquoted.
        if (text[at] == '"') {
            const size_t close = text.find('"', at + 1);
            if (close == std::string_view::npos) {
                return MCIERR_NO_CLOSING_QUOTE;
            }
            // An empty pair of quotes still yields a token, with empty text.
            tokens.push_back({std::string(text.substr(at + 1, close - at - 1)), true});
            at = close + 1;
            if (at < text.size() && !IsBlank(text[at])) {
                return MCIERR_EXTRA_CHARACTERS;
            }
        } else {
            size_t end = at;
            while (end < text.size() && !IsBlank(text[end])) {
                ++end;
            }
            tokens.push_back({std::string(text.substr(at, end - at)), false});
            at = end;
        }
    }
}

// from_chars takes no blanks or plus sign, and 4294967296 is out of range. For 12ms it stores 12
// before the end check fails, so value counts only on true.
bool ParseNumber(std::string_view text, uint32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool TItems::Keyword(std::string_view keyword) {
    if (!AtEnd() && !Tokens[At].Quoted && SameText(Tokens[At].Text, keyword)) {
        ++At;
        return true;
    }
    return false;
}

MCIERROR TItems::Number(std::optional<uint32_t>& value) {
    if (value) {
        return MCIERR_DUPLICATE_FLAGS;
    }
    const TToken* token = Next();
    if (token == nullptr) {
        return MCIERR_MISSING_PARAMETER;
    }
    // Parsing into a local keeps the caller's optional empty when the number is bad.
    uint32_t number = 0;
    if (!ParseNumber(token->Text, number)) {
        return MCIERR_BAD_INTEGER;
    }
    value = number;
    return 0;
}

MCIERROR TItems::Text(std::optional<std::string>& value) {
    if (value) {
        return MCIERR_DUPLICATE_FLAGS;
    }
    const TToken* token = Next();
    if (token == nullptr || token->Text.empty()) {
        return MCIERR_MISSING_STRING_ARGUMENT;
    }
    value = token->Text;
    return 0;
}

} // namespace platform::mci

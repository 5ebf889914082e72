#pragma once

// The command strings of the wave-audio device, read as the device reads them: blank-separated
// tokens, "..." one token whatever it holds, keywords in any case.

#include "platform/Mci.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::mci {

struct TToken {
    std::string Text;
    bool Quoted = false;
};

// Equal but for the case of ASCII letters.
bool SameText(std::string_view a, std::string_view b);
// Splits at blanks; "..." is one token whatever it holds. 0, or the code of the fault.
MCIERROR Tokenize(std::string_view text, std::vector<TToken>& tokens);
// A whole decimal number that fits 32 bits, nothing else around it.
bool ParseNumber(std::string_view text, uint32_t& value);

// The items of a command after its device name.
class TItems {
public:
    explicit TItems(std::span<const TToken> tokens) : Tokens(tokens) {}

    bool AtEnd() const { return At >= Tokens.size(); }
    // Takes the next token when it is this keyword (a quoted token never is).
    bool Keyword(std::string_view keyword);
    // The next token, taken; null at the end.
    const TToken* Next() { return AtEnd() ? nullptr : &Tokens[At++]; }
    // Takes the value of a keyword; a value given twice is refused.
    MCIERROR Number(std::optional<uint32_t>& value);
    MCIERROR Text(std::optional<std::string>& value);

private:
    std::span<const TToken> Tokens;
    size_t At = 0;
};

} // namespace platform::mci

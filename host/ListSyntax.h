#pragma once

#include "host/Value.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace host {

// Reading and writing values in the scripting language's literal syntax:
//   [1, "a", #sym]   [#a: 1, #b: "x"]   []   [:]   -2   3.25   "text"   #name
//   point(h, v)   rect(left, top, right, bottom)   rgb(r, g, b)   paletteIndex(i)
//   TRUE FALSE (the integers 1 and 0)   VOID or <Void>   EMPTY (the empty string)
// Words and symbols ignore letter case; spaces, tabs and line breaks may stand between any two
// parts. Strings have no escapes: a string runs to the next double quote. Integers outside the
// 32-bit range become floats, as in the scripting language.

class EListSyntax : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value the whole text spells; raises EListSyntax naming the offset of the first fault.
TValue ParseValue(std::string_view text);
// As ParseValue, without raising: nothing on a fault, whose message goes to `error` if given.
std::optional<TValue> TryParseValue(std::string_view text, std::string* error = nullptr);

// The value as the scripting language prints it: [#a: 1, #b: "x"], floats with four decimals,
// symbols in the spelling they were first made with. A list that holds itself prints its inner
// occurrence as [...].
// References print as the host names them: (member 2 of castLib 1), (sprite 1); `name` may
// name others (or answer nothing for the bytes).
using TReferenceNames = std::function<std::optional<std::string>(const THostReference&)>;
std::string PrintValue(const TValue& value, const TReferenceNames& name = {});

} // namespace host

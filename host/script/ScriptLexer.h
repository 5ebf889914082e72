#pragma once

#include "host/Symbols.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A fault in a script's text, at a line of it (lines count from 1).
class EScriptSyntax : public std::runtime_error {
public:
    EScriptSyntax(int line, const std::string& what) : std::runtime_error(what), Line(line) {}
    int Line;
};

enum class TTokenKind : uint8_t {
    End,      // end of the text
    LineEnd,  // end of a line (a continued line has none)
    Integer,  // Integer holds the number
    Float,    // Float holds the number
    String,   // Text holds the characters between the quotes
    Symbol,   // #name; Name holds the symbol
    Word,     // a name or keyword; Name holds its symbol, Text its spelling
    Operator, // Text holds the operator: + - * / & && = <> < > <= >= ( ) [ ] , : .
};

struct TToken {
    TTokenKind Kind = TTokenKind::End;
    int Line = 1;
    std::string_view Text;
    TSymbol Name = 0;
    int32_t Integer = 0;
    double Float = 0;
};

// The tokens of a whole script text, ending in End. Comments run from "--" to the end of the
// line; a backslash (or the "¬" sign) at the end of a line continues it on the next. Texts
// of the tokens point into `text`. Raises EScriptSyntax.
std::vector<TToken> ScanScript(std::string_view text);

} // namespace host

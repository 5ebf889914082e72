#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// A symbol of the scripting language: names that differ only in letter case are the same
// symbol. Numbers start at 1; 0 is never a symbol.
using TSymbol = uint32_t;

// The one symbol table of the process, as the scripting language has one. Symbols are never
// forgotten. Safe to call from any thread.
TSymbol SymbolOf(std::string_view name);
// The spelling the symbol was first made with; empty for a number that is no symbol.
std::string SymbolName(TSymbol symbol);
// Whether two names are the same symbol's: equal apart from letter case.
bool SameName(std::string_view a, std::string_view b);
// Whether the number names a symbol.
bool IsSymbol(TSymbol symbol);

} // namespace host

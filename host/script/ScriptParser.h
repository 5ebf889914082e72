#pragma once

#include "host/script/ScriptLexer.h"
#include "host/script/ScriptTree.h"

#include <functional>
#include <string_view>

namespace host {

// The slot of a global variable, made on first use.
using TGlobalSlots = std::function<uint32_t(TSymbol)>;

// Compiles a movie script: its handlers, `global` declarations and comments. Raises
// EScriptSyntax at the first fault; nothing of a faulty script is kept.
TCompiledScript CompileScript(std::string_view name, std::string_view text,
                              const TGlobalSlots& globals);
// Compiles a text that is one expression into a handler without a name that returns it; its
// statement has the line given.
TCompiledScript CompileExpression(std::string_view name, std::string_view text, int line,
                                  const TGlobalSlots& globals);

} // namespace host

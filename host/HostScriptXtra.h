#pragma once

// The host's call path into script classes: a method is called by its index in the class's
// method table (the registered "msgTable" text, one line per method after the "xtra" line),
// with the object itself as argument 0.

#include "host/Host.h"

#include <span>
#include <string_view>

// The index of the method `name` (letter case ignored) in a method table text; -1 when the
// table has no such method.
int32_t ScriptMethodIndex(std::string_view msgTable, std::string_view name);

// Calls method `index` of the object with `arguments` after the object itself. The result
// starts void; the arguments and the result are released before the answer. Raises
// EHostError when the object refuses the call (naming ResultCallNotHandled as "not handled").
host::TValue CallScriptMethod(THost& host, IXtraScript* object, int32_t index,
                              std::span<const host::TValue> arguments);

// The same by name, looked up in the msgTable that the class registered. Raises EHostError when
// the class registered no such method.
host::TValue CallScriptMethod(THost& host, IXtraScript* object, const TGUID& classId,
                              std::string_view name, std::span<const host::TValue> arguments);

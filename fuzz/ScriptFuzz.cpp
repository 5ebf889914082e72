// Compiles any text as a movie script and calls each of its handlers with a few arguments, under
// an instruction budget and a string limit: nothing may crash, hang or grow without bound, and
// no error may go unreported.

#include "host/MessageWindow.h"
#include "host/script/ScriptInterpreter.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    THostMessageWindow window;
    host::TScriptHost movie;
    host::TScriptInterpreter interpreter(window, movie);
    interpreter.SetLimits({.Instructions = 20000, .CallDepth = 50, .StringBytes = 4096});
    if (!interpreter.LoadScript("fuzz", text)) {
        return 0;
    }
    const std::vector<host::TValue> arguments = {host::TValue::Integer(3),
                                                 host::TValue::List({host::TValue::String("a")}),
                                                 host::TValue::Symbol("s")};
    for (const std::string& name : interpreter.HandlerNames()) {
        const auto outcome = interpreter.Call(name, arguments);
        if (outcome.Failed && window.Text().find(outcome.Error) == std::string::npos) {
            std::abort();
        }
    }
    return 0;
}

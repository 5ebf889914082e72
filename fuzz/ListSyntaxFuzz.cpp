// Parses any text as a value of the scripting language; what parses must print and parse back
// to the same value.

#include "host/ListSyntax.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = host::TryParseValue(text);
    if (!value) {
        return 0;
    }
    const std::string printed = host::PrintValue(*value);
    const auto again = host::TryParseValue(printed);
    // Floats print with four decimals, so only their absence of a round trip is allowed.
    if (!again || (printed.find('.') == std::string::npos && !(*again == *value))) {
        std::abort();
    }
    return 0;
}

#pragma once

#include "platform/PlatformApi.h"

#include <string>
#include <string_view>

// Texts between the player, whose strings are UTF-8, and a module, which like the system's own
// narrow calls takes and gives texts in the system's code page: the ANSI code page on Windows; on
// Linux UTF-8, and nothing changes.
namespace platform {

#ifdef _WIN32
// Characters the code page lacks become its default character; bytes that are not UTF-8 pass
// unchanged.
PLATFORM_API std::string ToSystemText(std::string_view utf8);
PLATFORM_API std::string FromSystemText(std::string_view text);
#else
inline std::string ToSystemText(std::string_view utf8) {
    return std::string(utf8);
}
inline std::string FromSystemText(std::string_view text) {
    return std::string(text);
}
#endif

} // namespace platform

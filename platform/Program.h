#pragma once

#include "platform/PlatformApi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32

inline constexpr uint32_t SW_HIDE = 0;
inline constexpr uint32_t SW_SHOWNORMAL = 1;
inline constexpr uint32_t SW_SHOW = 5;

// Results below 32 that WinExec gives when nothing started.
inline constexpr uint32_t WINEXEC_OUT_OF_RESOURCES = 0;
inline constexpr uint32_t WINEXEC_FILE_NOT_FOUND = 2;
inline constexpr uint32_t WINEXEC_PATH_NOT_FOUND = 3;
inline constexpr uint32_t WINEXEC_BAD_FORMAT = 11;
// The result when the program started.
inline constexpr uint32_t WINEXEC_STARTED = 33;

extern "C" {
// Starts the program of the command line (found through PATH unless it names a folder) with
// the remaining words as its arguments, directly, without a shell, and without waiting for it.
// The show mode is accepted and has no effect. 32 or more when started.
PLATFORM_API uint32_t WINAPI WinExec(const char* commandLine, uint32_t showMode);
}

#endif

namespace platform {

// Splits a command line the way the system's programs do: blanks separate words, double quotes
// group, 2n backslashes before a quote give n and the quote groups, 2n+1 give n and a quote.
PLATFORM_API std::vector<std::string> SplitCommandLine(std::string_view commandLine);

} // namespace platform

#pragma once

#include "platform/PlatformApi.h"

#include <cstdio>

// The program's standard streams.
namespace platform {

// Whether the stream goes to a terminal (a console on Windows).
PLATFORM_API bool IsTerminal(std::FILE* stream);

// The stream passes bytes as they are, for binary output: Windows' C runtime writes "\r\n" for
// every "\n" on a stream in text mode.
PLATFORM_API void UseBinaryMode(std::FILE* stream);

} // namespace platform

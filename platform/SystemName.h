#pragma once

#include "platform/PlatformApi.h"

#include <string_view>

namespace platform {

// The operating system the program runs on, as scripts see it: "Linux" or "Windows".
PLATFORM_API std::string_view SystemName();

} // namespace platform

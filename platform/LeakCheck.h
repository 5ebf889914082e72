#pragma once

#include "platform/PlatformApi.h"

#include <cstdint>
#include <optional>

// What a host's leak check can ask of the platform.
namespace platform {

// Global memory blocks allocated and not freed, where the platform counts them (its
// substitute's); none where the system keeps that to itself.
PLATFORM_API std::optional<int32_t> CountedGlobalBlocks();

} // namespace platform

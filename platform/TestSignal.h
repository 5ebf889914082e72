#pragma once

#include "platform/PlatformApi.h"

// The audio input of the recordings this process makes.
namespace platform {

// Records the built-in test signal instead of the input device, where the platform has one (the
// substitute's); false where recordings always come from the system's input device.
PLATFORM_API bool UseTestSignalInput();

} // namespace platform

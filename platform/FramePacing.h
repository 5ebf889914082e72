#pragma once

#include "platform/PlatformApi.h"

#include <cstdint>

// The clock a movie plays by, and the player's wait for its next frame.
namespace platform {

// Milliseconds on the movie's clock; only differences between readings mean anything.
PLATFORM_API int64_t FrameClockNow();

// Whether the movie's clock can be virtual here (the substitute's clock, on which time jumps to
// the next timer or frame); on the system's own services it is always real.
PLATFORM_API bool HasVirtualFrameClock();
// Selects the virtual or the real clock; only where HasVirtualFrameClock.
PLATFORM_API void UseVirtualFrameClock(bool virtualClock);

// Lets window messages and timers run until the clock reads `deadline`, waiting in between.
// Returns the number of messages dispatched.
PLATFORM_API int WaitForFrame(int64_t deadline);

} // namespace platform

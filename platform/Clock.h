#pragma once

#include "platform/PlatformApi.h"

#include <cstdint>

namespace platform {

// Milliseconds since the clock started, without wrapping.
PLATFORM_API int64_t ClockNow();

} // namespace platform

#ifdef _WIN32

namespace platform {

// The real clock only: the system's own timers cannot be stepped.
inline bool IsVirtualClock() {
    return false;
}

} // namespace platform

#else

// The one clock of the process. Real time by default; with the virtual clock (selected by
// QUILLON_CLOCK=virtual or UseVirtualClock) time stands still until it is advanced, by
// AdvanceClock, Sleep, or a message pump that finds nothing due but a timer.

extern "C" {
// Milliseconds since the clock started, wrapping at 2^32 like the system's tick count.
PLATFORM_API uint32_t WINAPI GetTickCount();
// Sleeps the calling thread; on the virtual clock advances time instead.
PLATFORM_API void WINAPI Sleep(uint32_t milliseconds);
}

namespace platform {

PLATFORM_API bool IsVirtualClock();
// Switching keeps the current reading, so time never runs backwards.
PLATFORM_API void UseVirtualClock(bool virtualClock);
// Moves the virtual clock forward; ignored on the real clock.
PLATFORM_API void AdvanceClock(int64_t milliseconds);
// Moves the virtual clock forward to the given reading if it is later; ignored on the real clock.
PLATFORM_API void AdvanceClockTo(int64_t milliseconds);

} // namespace platform

#endif

#include "platform/FramePacing.h"

#include "platform/Clock.h"
#include "platform/MessageQueue.h"

namespace platform {

int64_t FrameClockNow() {
    return ClockNow();
}

// The system's timers run on the real clock only.
bool HasVirtualFrameClock() {
    return false;
}

void UseVirtualFrameClock(bool) {}

int WaitForFrame(int64_t deadline) {
    return ProcessMessagesUntil(deadline);
}

} // namespace platform

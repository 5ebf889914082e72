/*
 * Runs frames on the platform's clock, which can be made virtual here, and processes messages
 * while waiting for a deadline.
 */
#include "platform/FramePacing.h"

#include "platform/Clock.h"
#include "platform/MessageQueue.h"

namespace platform {

int64_t FrameClockNow() {
    return ClockNow();
}

bool HasVirtualFrameClock() {
    return true;
}

void UseVirtualFrameClock(bool virtualClock) {
    UseVirtualClock(virtualClock);
}

int WaitForFrame(int64_t deadline) {
    return ProcessMessagesUntil(deadline);
}

} // namespace platform

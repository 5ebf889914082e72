#include "platform/FramePacing.h"

#include <windows.h>

namespace platform {

namespace {

int64_t CounterFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

} // namespace

int64_t FrameClockNow() {
    static const int64_t frequency = CounterFrequency();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart / frequency * 1000 + counter.QuadPart % frequency * 1000 / frequency;
}

bool HasVirtualFrameClock() {
    return false;
}

void UseVirtualFrameClock(bool) {}

int WaitForFrame(int64_t deadline) {
    int dispatched = 0;
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
            ++dispatched;
        }
        const int64_t left = deadline - FrameClockNow();
        if (left <= 0) {
            return dispatched;
        }
        // Wakes for a message or a timer that falls due before the deadline.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(left), QS_ALLINPUT);
    }
}

} // namespace platform

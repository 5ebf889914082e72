#pragma once

#include "platform/PlatformApi.h"

#include <cstdint>
#include <functional>

// A window-message timer of the host thread with an interval, an enabled flag and a handler.
// Enabling restarts the countdown from the full interval; an interval of 0 never fires. The
// handler runs from the message pump, on the host thread.
class TTimer {
public:
    explicit TTimer(std::function<void()> onTimer);
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    // Restarts the countdown when enabled.
    void SetInterval(uint32_t milliseconds);
    void SetEnabled(bool enabled);

private:
    void Update();
    static intptr_t Procedure(HWND window, uint32_t message, uintptr_t timerId, intptr_t);

    std::function<void()> OnTimer;
    HWND Window;
    uint32_t FInterval = 0;
    bool FEnabled = false;
};

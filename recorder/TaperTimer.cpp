#include "recorder/TaperTimer.h"

#include "platform/MessageQueue.h"

namespace {

constexpr uintptr_t TimerId = 1;

} // namespace

TTimer::TTimer(std::function<void()> onTimer)
    : OnTimer(std::move(onTimer)), Window(CreateMessageWindow(&TTimer::Procedure, this)) {}

TTimer::~TTimer() {
    DestroyMessageWindow(Window);
}

void TTimer::SetInterval(uint32_t milliseconds) {
    FInterval = milliseconds;
    Update();
}

void TTimer::SetEnabled(bool enabled) {
    FEnabled = enabled;
    Update();
}

void TTimer::Update() {
    KillTimer(Window, TimerId);
    if (FEnabled && FInterval > 0) {
        SetTimer(Window, TimerId, FInterval, nullptr);
    }
}

intptr_t TTimer::Procedure(HWND window, uint32_t message, uintptr_t timerId, intptr_t) {
    auto* self = static_cast<TTimer*>(GetWindowData(window));
    if (message != WM_TIMER || timerId != TimerId || self == nullptr || !self->FEnabled ||
        !self->OnTimer) {
        return 0;
    }
    // The handler may end the timer's owner, and with it the timer: it runs from a copy.
    const std::function<void()> handler = self->OnTimer;
    // Whoever pumps the messages (the host's loop, a waiting call) cannot take a failure.
    try {
        handler();
    } catch (...) {
    }
    return 0;
}

/*
 * Keeps the process's one millisecond clock, which follows real time or, in virtual mode, moves
 * only when it is advanced. The mode and both ways of reading it sit in one state object behind
 * one lock, and the tick count and Sleep are built on the clock functions. A switch of mode
 * carries the current reading over.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct TClockState {
    std::mutex Lock;
    bool Virtual = false;
    int64_t VirtualNow = 0;
    // Real readings are steady-clock milliseconds minus this offset.
    int64_t RealOffset = 0;

    TClockState() {
        RealOffset = SteadyMilliseconds();
        const char* choice = std::getenv("QUILLON_CLOCK");
        Virtual = choice != nullptr && std::strcmp(choice, "virtual") == 0;
    }

    static int64_t SteadyMilliseconds() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   SteadyClock::now().time_since_epoch())
            .count();
    }

    // The caller must hold Lock.
    int64_t NowLocked() const { return Virtual ? VirtualNow : SteadyMilliseconds() - RealOffset; }
};

// Built at the first use of the clock, which is therefore where real time counts from.
TClockState& State() {
    static TClockState state;
    return state;
}

} // namespace

int64_t ClockNow() {
    auto& state = State();
    std::lock_guard guard(state.Lock);
    return state.NowLocked();
}

bool IsVirtualClock() {
    auto& state = State();
    std::lock_guard guard(state.Lock);
    return state.Virtual;
}

void UseVirtualClock(bool virtualClock) {
    auto& state = State();
    std::lock_guard guard(state.Lock);
    if (state.Virtual == virtualClock) {
        return;
    }
    // Read before the mode changes. Going back to real time at reading 5000 with the steady clock
    // at 90000 sets the offset to 85000, so the next reading is again 5000.
    const int64_t now = state.NowLocked();
    state.Virtual = virtualClock;
    if (virtualClock) {
        state.VirtualNow = now;
    } else {
        state.RealOffset = TClockState::SteadyMilliseconds() - now;
    }
}

void AdvanceClock(int64_t milliseconds) {
    auto& state = State();
    std::lock_guard guard(state.Lock);
    // Zero and negative steps are ignored, so the virtual clock cannot run backwards.
    if (state.Virtual && milliseconds > 0) {
        state.VirtualNow += milliseconds;
    }
}

void AdvanceClockTo(int64_t milliseconds) {
    auto& state = State();
    std::lock_guard guard(state.Lock);
    if (state.Virtual && milliseconds > state.VirtualNow) {
        state.VirtualNow = milliseconds;
    }
}

} // namespace platform

extern "C" {

uint32_t WINAPI GetTickCount() {
    // Keeps the low 32 bits, so the count wraps after about 49.7 days.
    return static_cast<uint32_t>(platform::ClockNow());
}

void WINAPI Sleep(uint32_t milliseconds) {
    if (platform::IsVirtualClock()) {
        platform::AdvanceClock(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}
}

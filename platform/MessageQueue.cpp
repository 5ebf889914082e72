/*
 * Runs window messages and timers inside the process from one mutex-guarded TQueue. PostMessageA
 * appends a message and wakes a waiting pump; the pump functions take messages out under the lock
 * and dispatch them with it released, so handlers may post, set timers or destroy windows. Timers
 * do not enter the message queue: they sit in a map with a due time and become WM_TIMER messages
 * when a pump finds them due. On the virtual clock the pump itself moves time forward, and only
 * while no worker is busy.
 */
#include "platform/MessageQueue.h"

#include "platform/Clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace {

// A pump that finds nothing to do waits at most this long (real time) for a posted message.
constexpr int64_t IdleWaitMilliseconds = 10;
// Timers that the system would service without a window get ids above this.
constexpr uintptr_t FirstOwnTimerId = 0x7FFF0000;

struct TWindowRecord {
    TWndProc Procedure;
    void* Data;
};

struct TTimerRecord {
    uint32_t Interval;
    TTimerProc Procedure;
    int64_t Due;
};

using TTimerKey = std::pair<uintptr_t, uintptr_t>; // window handle value, timer id

// Lock guards all the other fields. It is not recursive, so it must be released before a window or
// timer procedure is called.
struct TQueue {
    std::mutex Lock;
    std::condition_variable Posted;
    std::map<uintptr_t, TWindowRecord> Windows;
    std::deque<TMsg> Messages;
    std::map<TTimerKey, TTimerRecord> Timers;
    // Starts at 1, so a null handle names no window; timers without a window use 0 in their key.
    uintptr_t NextWindow = 1;
    uintptr_t NextTimerId = FirstOwnTimerId;
    // Workers between BeginWork and EndWork, and how many times one ended (wakes a waiting
    // pump).
    int BusyWorkers = 0;
    uint64_t WorkEnded = 0;
};

TQueue& Queue() {
    static TQueue queue;
    return queue;
}

uintptr_t HandleValue(HWND window) {
    return reinterpret_cast<uintptr_t>(window);
}
HWND ToHandle(uintptr_t value) {
    return reinterpret_cast<HWND>(value);
}

// The due timer with the earliest deadline, other than those in `skip`.
auto FindDueTimer(TQueue& queue, int64_t now, std::span<const TTimerKey> skip = {}) {
    auto due = queue.Timers.end();
    for (auto it = queue.Timers.begin(); it != queue.Timers.end(); ++it) {
        // The caller holds the lock. With now at 100 and timers due at 80 and 90, the one due at
        // 80 wins; on a tie the strict comparison keeps the first in key order.
        if (it->second.Due <= now && std::ranges::find(skip, it->first) == skip.end() &&
            (due == queue.Timers.end() || it->second.Due < due->second.Due)) {
            due = it;
        }
    }
    return due;
}

// The procedure travels in LParam, where DispatchMessageA looks for it; 0 there means the timer
// goes to its window. The time is cut to 32 bits.
TMsg TimerMessage(const std::pair<const TTimerKey, TTimerRecord>& timer, int64_t now) {
    return TMsg{ToHandle(timer.first.first), WM_TIMER, timer.first.second,
                reinterpret_cast<intptr_t>(timer.second.Procedure), static_cast<uint32_t>(now)};
}

// The result may already be past; it is empty when there are no timers.
std::optional<int64_t> NextDeadline(const TQueue& queue) {
    std::optional<int64_t> next;
    for (const auto& [key, timer] : queue.Timers) {
        if (!next || timer.Due < *next) {
            next = timer.Due;
        }
    }
    return next;
}

} // namespace

extern "C" {

HWND WINAPI CreateMessageWindow(TWndProc procedure, void* data) {
    auto& queue = Queue();
    std::lock_guard guard(queue.Lock);
    // The counter only goes up, so a destroyed window's handle is not given to a later window.
    const uintptr_t handle = queue.NextWindow++;
    queue.Windows[handle] = TWindowRecord{procedure, data};
    return ToHandle(handle);
}

bool WINAPI DestroyMessageWindow(HWND window) {
    auto& queue = Queue();
    std::lock_guard guard(queue.Lock);
    if (queue.Windows.erase(HandleValue(window)) == 0) {
        return false;
    }
    // A message the pump has already taken out is not reached here; SendMessageA then finds no
    // window and returns 0.
    std::erase_if(queue.Messages, [window](const TMsg& m) { return m.Window == window; });
    std::erase_if(queue.Timers,
                  [window](const auto& entry) { return entry.first.first == HandleValue(window); });
    return true;
}

bool WINAPI IsWindow(HWND window) {
    auto& queue = Queue();
    std::lock_guard guard(queue.Lock);
    return queue.Windows.contains(HandleValue(window));
}

void* WINAPI GetWindowData(HWND window) {
    auto& queue = Queue();
    std::lock_guard guard(queue.Lock);
    auto it = queue.Windows.find(HandleValue(window));
    return it == queue.Windows.end() ? nullptr : it->second.Data;
}

bool WINAPI PostMessageA(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto& queue = Queue();
    {
        std::lock_guard guard(queue.Lock);
        // Check and push share one lock, so DestroyMessageWindow cannot slip in between and leave
        // a message for a dead window.
        if (!queue.Windows.contains(HandleValue(window))) {
            return false;
        }
        queue.Messages.push_back(TMsg{window, message, wParam, lParam, GetTickCount()});
    }
    // Notified after the lock is released, so the woken pump need not wait for it again.
    queue.Posted.notify_all();
    return true;
}

intptr_t WINAPI SendMessageA(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    TWndProc procedure = nullptr;
    {
        auto& queue = Queue();
        std::lock_guard guard(queue.Lock);
        auto it = queue.Windows.find(HandleValue(window));
        if (it == queue.Windows.end()) {
            return 0;
        }
        // Copied out so that the procedure runs without the lock and may call back into the queue.
        procedure = it->second.Procedure;
    }
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

uintptr_t WINAPI SetTimer(HWND window, uintptr_t timerId, uint32_t milliseconds,
                          TTimerProc procedure) {
    auto& queue = Queue();
    std::lock_guard guard(queue.Lock);
    if (window == nullptr) {
        if (procedure == nullptr) {
            return 0;
        }
        // The caller's id is replaced here, so windowless timers cannot overwrite one another.
        timerId = queue.NextTimerId++;
    } else if (!queue.Windows.contains(HandleValue(window))) {
        return 0;
    }
    // With an interval of 0 a timer would be due again at the same clock reading, and the virtual
    // clock could not get past it.
    const uint32_t interval = std::max<uint32_t>(milliseconds, 1);
    queue.Timers[{HandleValue(window), timerId}] =
        TTimerRecord{interval, procedure, platform::ClockNow() + interval};
    return timerId;
}

bool WINAPI KillTimer(HWND window, uintptr_t timerId) {
    auto& queue = Queue();
    std::lock_guard guard(queue.Lock);
    return queue.Timers.erase({HandleValue(window), timerId}) != 0;
}

bool WINAPI PeekMessageA(TMsg* message, bool remove) {
    if (message == nullptr) {
        return false;
    }
    auto& queue = Queue();
    std::lock_guard guard(queue.Lock);
    // Posted messages come first: a due timer is seen only when the queue is empty.
    if (!queue.Messages.empty()) {
        *message = queue.Messages.front();
        if (remove) {
            queue.Messages.pop_front();
        }
        return true;
    }
    const int64_t now = platform::ClockNow();
    auto due = FindDueTimer(queue, now);
    if (due == queue.Timers.end()) {
        return false;
    }
    *message = TimerMessage(*due, now);
    if (remove) {
        // Counted from now, so missed ticks are not made up: interval 10, due at 100, taken at 135
        // gives 145. Without remove the timer stays due and the next call can find it again.
        due->second.Due = now + due->second.Interval;
    }
    return true;
}

intptr_t WINAPI DispatchMessageA(const TMsg* message) {
    if (message == nullptr) {
        return 0;
    }
    // A timer with a procedure bypasses the window procedure, which is how windowless timers run
    // at all.
    if (message->Message == WM_TIMER && message->LParam != 0) {
        auto procedure = reinterpret_cast<TTimerProc>(message->LParam);
        procedure(message->Window, WM_TIMER, message->WParam, message->Time);
        return 0;
    }
    return SendMessageA(message->Window, message->Message, message->WParam, message->LParam);
}
}

namespace platform {

namespace {

// Each due timer fires at most once per call: one that is due again at once waits for the
// next call, so a short interval cannot hold the pump.
int FireDueTimers(TQueue& queue) {
    std::vector<TTimerKey> fired;
    for (;;) {
        TMsg message{};
        {
            std::lock_guard guard(queue.Lock);
            const int64_t now = ClockNow();
            auto due = FindDueTimer(queue, now, fired);
            if (due == queue.Timers.end()) {
                break;
            }
            // Set again before the dispatch, so a handler that kills or restarts its own timer has
            // the last word. The clock is read anew each round, so a timer that falls due during a
            // handler still fires in this call.
            due->second.Due = now + due->second.Interval;
            fired.push_back(due->first);
            message = TimerMessage(*due, now);
        }
        DispatchMessageA(&message);
    }
    return static_cast<int>(fired.size());
}

} // namespace

int DispatchPendingMessages() {
    auto& queue = Queue();
    int dispatched = 0;
    // Messages posted by the handlers run on the next call, so one call always ends.
    size_t posted = 0;
    {
        std::lock_guard guard(queue.Lock);
        posted = queue.Messages.size();
    }
    for (; posted > 0; --posted) {
        TMsg message{};
        {
            std::lock_guard guard(queue.Lock);
            // A handler may have emptied the queue meanwhile, by PeekMessageA or by destroying a
            // window, so the count can be too high.
            if (queue.Messages.empty()) {
                break;
            }
            message = queue.Messages.front();
            queue.Messages.pop_front();
        }
        DispatchMessageA(&message);
        ++dispatched;
    }
    dispatched += FireDueTimers(queue);
    return dispatched;
}

int ProcessMessages() {
    auto& queue = Queue();
    const int dispatched = DispatchPendingMessages();
    // Something ran, so the caller gets to check its condition before any waiting.
    if (dispatched > 0) {
        return dispatched;
    }

    // Held from these checks into the wait, so a post or an EndWork in between cannot be missed.
    std::unique_lock lock(queue.Lock);
    const auto next = NextDeadline(queue);
    const bool virtualClock = IsVirtualClock();
    // A message a worker posted since the dispatch above must run before time moves on.
    if (virtualClock && next && queue.BusyWorkers == 0 && queue.Messages.empty()) {
        AdvanceClockTo(*next);
        // FireDueTimers takes the same lock itself.
        lock.unlock();
        return FireDueTimers(queue);
    }
    int64_t wait = IdleWaitMilliseconds;
    if (!virtualClock && next) {
        // A timer 4 ms away gives a wait of 4, one 25 ms away gives 10, and one already past gives
        // 0.
        wait = std::clamp<int64_t>(*next - ClockNow(), 0, IdleWaitMilliseconds);
    }
    // On the virtual clock only a worker's post or the end of its work can end this wait.
    const uint64_t ended = queue.WorkEnded;
    queue.Posted.wait_for(lock, std::chrono::milliseconds(wait), [&queue, ended] {
        return !queue.Messages.empty() || queue.WorkEnded != ended;
    });
    // A message that ended the wait is left for the next call.
    return 0;
}

int ProcessMessagesUntil(int64_t deadline) {
    auto& queue = Queue();
    int dispatched = 0;
    for (;;) {
        // Dispatching comes before the deadline check, so a deadline already past still gets one
        // round and timers due exactly at the deadline fire.
        dispatched += DispatchPendingMessages();
        const int64_t now = ClockNow();
        if (now >= deadline) {
            return dispatched;
        }
        std::unique_lock lock(queue.Lock);
        if (!queue.Messages.empty()) {
            continue;
        }
        // With timers due at 120 and 180 and a deadline of 150, the virtual clock goes to 120,
        // fires that timer, then goes to 150 and returns.
        const int64_t until = std::min(NextDeadline(queue).value_or(deadline), deadline);
        if (IsVirtualClock() && queue.BusyWorkers == 0) {
            AdvanceClockTo(until);
            continue;
        }
        // On the virtual clock a busy worker holds time until it posts or ends its work.
        const uint64_t ended = queue.WorkEnded;
        // The virtual wait is in real time and merely paces the loop; the real one sleeps right up
        // to the next timer or the deadline.
        const int64_t wait = IsVirtualClock() ? IdleWaitMilliseconds : until - now;
        queue.Posted.wait_for(
            lock, std::chrono::milliseconds(std::max<int64_t>(wait, 0)),
            [&queue, ended] { return !queue.Messages.empty() || queue.WorkEnded != ended; });
    }
}

void BeginWork() {
    auto& queue = Queue();
    std::lock_guard guard(queue.Lock);
    ++queue.BusyWorkers;
}

void EndWork() {
    auto& queue = Queue();
    {
        std::lock_guard guard(queue.Lock);
        // An EndWork without a BeginWork leaves the count at 0 instead of making it negative.
        if (queue.BusyWorkers > 0) {
            --queue.BusyWorkers;
        }
        // Waiters compare this counter, not BusyWorkers, so they notice an end even when another
        // worker has begun by the time they wake.
        ++queue.WorkEnded;
    }
    queue.Posted.notify_all();
}

int BusyWorkers() {
    auto& queue = Queue();
    std::lock_guard guard(queue.Lock);
    return queue.BusyWorkers;
}

int TimerCount() {
    auto& queue = Queue();
    std::lock_guard guard(queue.Lock);
    return static_cast<int>(queue.Timers.size());
}

} // namespace platform

/*
 * Checks the window message queue and its timers against a clock the tests control. A test makes a
 * window whose procedure is Record, posts messages or sets timers, then calls a pump function and
 * compares what Record stored in a TSeen. On the virtual clock, waiting for the next timer becomes
 * a jump in time, so firing times can be compared exactly with a start reading.
 */
#include "platform/MessageQueue.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Runs each test on the virtual clock and leaves no window behind.
class MessageQueueTest : public testing::Test {
protected:
    void SetUp() override { platform::UseVirtualClock(true); }
    // The TSeen passed as window data is local to the test body and already gone here, so nothing
    // may pump messages before the windows are destroyed.
    void TearDown() override {
        for (HWND window : Windows) {
            DestroyMessageWindow(window);
        }
        platform::UseVirtualClock(false);
    }

    HWND NewWindow(TWndProc procedure, void* data) {
        Windows.push_back(CreateMessageWindow(procedure, data));
        return Windows.back();
    }

    std::vector<HWND> Windows;
};

// Entry i of both lists belongs to the same message. For WM_TIMER the second half of the pair is
// the timer id.
struct TSeen {
    std::vector<std::pair<uint32_t, uintptr_t>> Messages;
    std::vector<int64_t> Times;
};

// Needs a window whose data points to a live TSeen. The fixed result 7 lets a test see that
// SendMessageA hands back what the procedure returned.
intptr_t Record(HWND window, uint32_t message, uintptr_t wParam, intptr_t) {
    auto* seen = static_cast<TSeen*>(GetWindowData(window));
    seen->Messages.emplace_back(message, wParam);
    seen->Times.push_back(platform::ClockNow());
    return 7;
}

TEST_F(MessageQueueTest, PostedMessagesRunInOrderOnThePump) {
    TSeen seen;
    HWND window = NewWindow(Record, &seen);
    ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 10, 0));
    ASSERT_TRUE(PostMessageA(window, WM_USER + 2, 20, 0));
    EXPECT_TRUE(seen.Messages.empty());
    EXPECT_EQ(platform::ProcessMessages(), 2);
    EXPECT_EQ(seen.Messages,
              (std::vector<std::pair<uint32_t, uintptr_t>>{{WM_USER + 1, 10}, {WM_USER + 2, 20}}));
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 7);
}

TEST_F(MessageQueueTest, VirtualClockAdvancesToTheNextTimerWhenNothingIsDue) {
    TSeen seen;
    HWND window = NewWindow(Record, &seen);
    const int64_t start = platform::ClockNow();
    ASSERT_EQ(SetTimer(window, 1, 500, nullptr), 1u);
    ASSERT_EQ(SetTimer(window, 2, 200, nullptr), 2u);
    // Timers repeat, and a pump with nothing due jumps to the nearest due time. Periods of 200 and
    // 500 therefore give ticks at 200, 400, 500 and 600 after the start.
    while (seen.Messages.size() < 4) {
        platform::ProcessMessages();
    }
    using TMessages = std::vector<std::pair<uint32_t, uintptr_t>>;
    EXPECT_EQ(seen.Messages,
              (TMessages{{WM_TIMER, 2}, {WM_TIMER, 2}, {WM_TIMER, 1}, {WM_TIMER, 2}}));
    EXPECT_EQ(seen.Times,
              (std::vector<int64_t>{start + 200, start + 400, start + 500, start + 600}));
    EXPECT_TRUE(KillTimer(window, 1));
    EXPECT_FALSE(KillTimer(window, 1));
}

// Time stands still while a worker works, whatever the pump finds, and moves on once the last
// worker has ended; the end of a worker's work on its own thread wakes a waiting pump.
TEST_F(MessageQueueTest, VirtualClockWaitsForEveryWorkerToEnd) {
    TSeen seen;
    HWND window = NewWindow(Record, &seen);
    const int64_t start = platform::ClockNow();
    ASSERT_EQ(SetTimer(window, 1, 500, nullptr), 1u);
    // Two workers are counted, so the first EndWork below only brings the count from 2 to 1 and
    // must not release the clock.
    platform::BeginWork();
    platform::BeginWork();
    for (int poll = 0; poll < 20; ++poll) {
        EXPECT_EQ(platform::ProcessMessages(), 0);
    }
    EXPECT_EQ(platform::ClockNow(), start);
    platform::EndWork();
    EXPECT_EQ(platform::ProcessMessages(), 0);
    EXPECT_EQ(platform::ClockNow(), start);

    std::thread worker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        platform::EndWork();
    });
    // The worker sleeps in real time while the virtual clock is held. Only after its EndWork can a
    // pump jump 500 ahead and fire the timer.
    while (seen.Messages.empty()) {
        platform::ProcessMessages();
    }
    worker.join();
    EXPECT_EQ(platform::BusyWorkers(), 0);
    EXPECT_EQ(seen.Times, (std::vector<int64_t>{start + 500}));
}

TEST_F(MessageQueueTest, DispatchingPendingMessagesNeverWaitsNorMovesTheClock) {
    TSeen seen;
    HWND window = NewWindow(Record, &seen);
    const int64_t start = platform::ClockNow();
    SetTimer(window, 1, 100, nullptr);
    EXPECT_EQ(platform::DispatchPendingMessages(), 0);
    EXPECT_EQ(platform::ClockNow(), start);
    // This makes the timer due without a jump by the dispatcher, so one timer message and one
    // posted message make 2.
    platform::AdvanceClock(100);
    PostMessageA(window, WM_USER, 0, 0);
    EXPECT_EQ(platform::DispatchPendingMessages(), 2);
    EXPECT_EQ(seen.Messages.size(), 2u);
}

TEST_F(MessageQueueTest, ProcessingUntilADeadlineFiresTheTimersOnTheWayAndStopsThere) {
    TSeen seen;
    HWND window = NewWindow(Record, &seen);
    const int64_t start = platform::ClockNow();
    SetTimer(window, 1, 300, nullptr);
    PostMessageA(window, WM_USER, 0, 0);
    // The count of 3 is the posted message at the start plus ticks at 300 and 600. The next tick
    // would be at 900, past the deadline, so the clock stops at 700.
    EXPECT_EQ(platform::ProcessMessagesUntil(start + 700), 3);
    EXPECT_EQ(platform::ClockNow(), start + 700);
    EXPECT_EQ(seen.Times, (std::vector<int64_t>{start, start + 300, start + 600}));
    // A deadline already passed still lets what is pending run, and moves no time.
    PostMessageA(window, WM_USER, 0, 0);
    EXPECT_EQ(platform::ProcessMessagesUntil(start), 1);
    EXPECT_EQ(platform::ClockNow(), start + 700);

    // On the real clock the same call has to wait, so only a lower bound can be checked.
    platform::UseVirtualClock(false);
    const int64_t real = platform::ClockNow();
    platform::ProcessMessagesUntil(real + 30);
    EXPECT_GE(platform::ClockNow(), real + 30);
}

TEST_F(MessageQueueTest, ResettingATimerRestartsItsCountdown) {
    TSeen seen;
    HWND window = NewWindow(Record, &seen);
    const int64_t start = platform::ClockNow();
    SetTimer(window, 5, 300, nullptr);
    platform::AdvanceClock(200);
    // The same id replaces the running timer: at 200 it counts a fresh 300, so the tick comes at
    // 500 instead of 300.
    SetTimer(window, 5, 300, nullptr);
    platform::ProcessMessages();
    ASSERT_EQ(seen.Times.size(), 1u);
    EXPECT_EQ(seen.Times[0], start + 500);
}

TEST_F(MessageQueueTest, TimerProcedureWithoutWindowAndKillFromInsideTheHandler) {
    // Static because the timer procedure is a lambda without captures, which cannot reach ordinary
    // locals.
    static int calls = 0;
    static uintptr_t id = 0;
    calls = 0;
    id = SetTimer(nullptr, 0, 50, [](HWND, uint32_t message, uintptr_t timerId, uint32_t) {
        EXPECT_EQ(message, WM_TIMER);
        ++calls;
        KillTimer(nullptr, timerId);
    });
    ASSERT_NE(id, 0u);
    // With neither a window nor a procedure there is nothing to receive the tick, so no timer is
    // made.
    EXPECT_EQ(SetTimer(nullptr, 0, 50, nullptr), 0u);
    for (int i = 0; i < 5; ++i) {
        platform::ProcessMessages();
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(platform::TimerCount(), 0);
}

TEST_F(MessageQueueTest, DestroyedWindowLosesItsMessagesAndTimers) {
    TSeen seen;
    HWND window = CreateMessageWindow(Record, &seen);
    PostMessageA(window, WM_USER, 0, 0);
    SetTimer(window, 1, 10, nullptr);
    ASSERT_TRUE(DestroyMessageWindow(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    EXPECT_EQ(SetTimer(window, 1, 10, nullptr), 0u);
    EXPECT_EQ(platform::TimerCount(), 0);
    platform::ProcessMessages();
    EXPECT_TRUE(seen.Messages.empty());
    EXPECT_FALSE(DestroyMessageWindow(window));
}

TEST_F(MessageQueueTest, MessagePostedFromAWorkerThreadWakesThePump) {
    TSeen seen;
    HWND window = NewWindow(Record, &seen);
    std::thread worker([window] { PostMessageA(window, WM_USER + 9, 1, 0); });
    while (seen.Messages.empty()) {
        platform::ProcessMessages();
    }
    worker.join();
    EXPECT_EQ(seen.Messages.front().first, WM_USER + 9u);
}

TEST(ClockTest, VirtualClockStandsStillUntilAdvancedAndSwitchingKeepsTheReading) {
    platform::UseVirtualClock(true);
    const int64_t start = platform::ClockNow();
    EXPECT_EQ(platform::ClockNow(), start);
    // Under the virtual clock Sleep moves the reading by its argument. The two calls after it ask
    // for a step back and are ignored, which leaves exactly 1500.
    Sleep(1500);
    platform::AdvanceClock(-5);
    platform::AdvanceClockTo(start);
    EXPECT_EQ(platform::ClockNow(), start + 1500);
    EXPECT_EQ(GetTickCount(), static_cast<uint32_t>(start + 1500));
    platform::UseVirtualClock(false);
    EXPECT_GE(platform::ClockNow(), start + 1500);
}

} // namespace

#pragma once

#include "platform/PlatformApi.h"

#include <cstdint>

#ifdef _WIN32

// The system's window messages and timers, and what this program adds to them: hidden
// message windows that carry a pointer for their procedure, and the waits of the host thread.

using TWndProc = intptr_t (*)(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// A window that is never shown and only receives messages; data is kept for its procedure.
HWND CreateMessageWindow(TWndProc procedure, void* data);
// Also drops the window's timers.
bool DestroyMessageWindow(HWND window);
void* GetWindowData(HWND window);

namespace platform {

// Worker runs matter only to a virtual clock, which the system's timers do not have.
inline void BeginWork() {}
inline void EndWork() {}

} // namespace platform

#else

// Window messages, hidden message windows and window-message timers of the host thread.
// One queue serves the process: messages may be posted from any thread, and they are
// dispatched on the thread that pumps (the host thread).

inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_USER = 0x0400;

struct TMsg {
    HWND Window;
    uint32_t Message;
    uintptr_t WParam;
    intptr_t LParam;
    uint32_t Time;
};

using TWndProc = intptr_t (*)(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
using TTimerProc = void (*)(HWND window, uint32_t message, uintptr_t timerId, uint32_t time);

extern "C" {
// A window that is never shown and only receives messages; data is kept for its procedure.
PLATFORM_API HWND WINAPI CreateMessageWindow(TWndProc procedure, void* data);
// Also drops the window's queued messages and its timers.
PLATFORM_API bool WINAPI DestroyMessageWindow(HWND window);
PLATFORM_API bool WINAPI IsWindow(HWND window);
PLATFORM_API void* WINAPI GetWindowData(HWND window);

// Any thread. Fails for a window that does not exist.
PLATFORM_API bool WINAPI PostMessageA(HWND window, uint32_t message, uintptr_t wParam,
                                      intptr_t lParam);
// Calls the window procedure directly; 0 for a window that does not exist.
PLATFORM_API intptr_t WINAPI SendMessageA(HWND window, uint32_t message, uintptr_t wParam,
                                          intptr_t lParam);

// Fires every `milliseconds` (at least 1) from the message pump: through `procedure` when
// given, else as WM_TIMER to the window. Setting an existing (window, id) restarts it. Without
// a window a new id is made and returned, and `procedure` is required. Returns 0 on failure.
PLATFORM_API uintptr_t WINAPI SetTimer(HWND window, uintptr_t timerId, uint32_t milliseconds,
                                       TTimerProc procedure);
PLATFORM_API bool WINAPI KillTimer(HWND window, uintptr_t timerId);

// Takes (or, without remove, looks at) the next posted message or due timer.
PLATFORM_API bool WINAPI PeekMessageA(TMsg* message, bool remove);
PLATFORM_API intptr_t WINAPI DispatchMessageA(const TMsg* message);
}

namespace platform {

// A worker thread's work, as the virtual clock sees it: from BeginWork to the matching EndWork
// the worker counts as working, and polling waits do not move time. Any thread.
PLATFORM_API void BeginWork();
PLATFORM_API void EndWork();
PLATFORM_API int BusyWorkers();

// Number of live timers (tests check that components kill theirs).
PLATFORM_API int TimerCount();

} // namespace platform

#endif

namespace platform {

// Runs every message posted before the call and every timer due, and returns at once with the
// number dispatched (for work loops that let messages run between steps).
PLATFORM_API int DispatchPendingMessages();

// Lets the pending window messages run: every message posted before the call and every timer
// due. When none was due it waits briefly for one instead of returning at once, so a polling
// loop around it does not spin. On the virtual clock it advances time to the next timer, but
// only while no worker is busy: time moves only when every thread that works is waiting.
// Returns the number of messages dispatched. For polling waits.
PLATFORM_API int ProcessMessages();

// Lets messages and timers run until the clock reads `deadline`, for a player waiting for its
// next frame: on the real clock it sleeps in between; on the virtual clock time jumps from one
// due timer to the next and then to the deadline. Returns the number dispatched.
PLATFORM_API int ProcessMessagesUntil(int64_t deadline);

} // namespace platform

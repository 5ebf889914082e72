#include "platform/Signals.h"

#include <mutex>
#include <windows.h>

namespace platform {

namespace {

TEndRequestHandler Handler = nullptr;

// Called by the system on a thread of its own for each console control event. Answering FALSE
// hands the event on to the system's handler, which ends the process as it would have without
// ours.
BOOL WINAPI OnControlEvent(DWORD event) {
    static std::mutex oneAtATime;
    TEndRequest request = TEndRequest::HangUp;
    switch (event) {
    case CTRL_C_EVENT:
        request = TEndRequest::Interrupt;
        break;
    case CTRL_BREAK_EVENT:
        request = TEndRequest::Terminate;
        break;
    default:
        break;
    }
    const std::lock_guard lock(oneAtATime);
    return Handler(request) ? TRUE : FALSE;
}

} // namespace

void WatchEndRequests(TEndRequestHandler request) {
    Handler = request;
    // A process started with Ctrl-C ignored gets no Ctrl-C events to its handlers.
    SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

// Windows ends no program for writing to a closed pipe: the write fails.
void IgnoreBrokenPipes() {}

} // namespace platform

#pragma once

#include "platform/PlatformApi.h"

// Requests from outside to end the program.
namespace platform {

// Numbered as the POSIX signals, which exit statuses add to 128.
enum class TEndRequest : int {
    // The terminal or console went away.
    HangUp = 1,
    // Ctrl-C.
    Interrupt = 2,
    // A request to end (SIGTERM; Ctrl-Break on a console).
    Terminate = 15,
};

// `request` answers true when the program takes the request itself and goes on, false to end
// the program at once as the request would have ended it without a handler.
using TEndRequestHandler = bool (*)(TEndRequest request);

// From now on every end request goes to `request`, called on a thread of its own (never inside
// a signal handler), one at a time. A request the program was started to ignore stays ignored.
// Once only, before any other thread starts.
PLATFORM_API void WatchEndRequests(TEndRequestHandler request);

// Writing to a pipe whose reader went away fails the write instead of ending the program.
PLATFORM_API void IgnoreBrokenPipes();

} // namespace platform

#include "platform/Signals.h"

#include <csignal>
#include <pthread.h>
#include <thread>

namespace platform {

namespace {

sigset_t Watched;

} // namespace

void WatchEndRequests(TEndRequestHandler request) {
    sigemptyset(&Watched);
    bool watched = false;
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        struct sigaction action {};
        // Blocked, an ignored signal would be kept for the watcher instead of dropped.
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
            sigaddset(&Watched, signal);
            watched = true;
        }
    }
    if (!watched) {
        return;
    }
    // Every thread started later inherits the mask, so only the watcher takes these.
    pthread_sigmask(SIG_BLOCK, &Watched, nullptr);
    std::thread([request] {
        int signal = 0;
        do {
            if (sigwait(&Watched, &signal) != 0) {
                return;
            }
        } while (request(static_cast<TEndRequest>(signal)));
        std::signal(signal, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &Watched, nullptr);
        std::raise(signal);
    }).detach();
}

void IgnoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace platform

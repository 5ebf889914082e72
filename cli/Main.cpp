#include "cli/Commands.h"
#include "platform/Modules.h"
#include "platform/ScratchFiles.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<TCommand>& Registry() {
    static std::vector<TCommand> registry;
    return registry;
}

bool IsHelp(std::string_view argument) {
    return argument == "--help" || argument == "-h" || argument == "help";
}

void PrintHelp(std::ostream& out) {
    out << "usage: quillon COMMAND [ARGUMENTS]\n\ncommands:\n";
    for (const TCommand& command : Commands()) {
        const size_t pad = command.Name.size() < 8 ? 10 - command.Name.size() : 2;
        out << "  " << command.Name << std::string(pad, ' ') << command.Summary << '\n';
    }
    out << "\n\"quillon COMMAND --help\" describes a command's arguments.\n";
}

std::atomic<bool> TakingInterrupts{false};
std::atomic<bool> Interrupted{false};
std::atomic<int> InterruptedBy{0};

// An interrupt or a request to end is taken by one thread, outside any signal handler: it
// removes the scratch files and folders the commands made, then ends the program by the same
// signal, as it would have ended without the clean-up. A signal the program was started to
// ignore is left ignored: blocked, it would be kept for the watcher instead of dropped. A
// command that takes interrupts itself gets the first Ctrl-C or request to end as a flag
// instead.
void RemoveScratchFilesOnInterrupt() {
    static sigset_t signals;
    sigemptyset(&signals);
    bool watched = false;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
            sigaddset(&signals, signal);
            watched = true;
        }
    }
    if (!watched) {
        return;
    }
    // Every thread started later inherits the mask, so only the watcher takes these.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([] {
        int signal = 0;
        do {
            if (sigwait(&signals, &signal) != 0) {
                return;
            }
            if (signal == SIGINT || signal == SIGTERM) {
                int none = 0;
                InterruptedBy.compare_exchange_strong(none, signal);
            }
        } while ((signal == SIGINT || signal == SIGTERM) && TakingInterrupts &&
                 !Interrupted.exchange(true));
        ScratchFiles::RemoveAllAndHold();
        std::signal(signal, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        std::raise(signal);
    }).detach();
}

} // namespace

TCommandRegistration::TCommandRegistration(const TCommand& command) {
    auto& registry = Registry();
    registry.insert(std::ranges::upper_bound(registry, command.Name, {}, &TCommand::Name), command);
}

std::string DefaultModulePath() {
    char program[4096];
    if (GetModuleFileNameA(nullptr, program, sizeof program) == 0) {
        return "QuillonTaper.so";
    }
    return (std::filesystem::path(program).parent_path() / "QuillonTaper.so").string();
}

const std::atomic<bool>& TakeInterrupts() {
    TakingInterrupts = true;
    return Interrupted;
}

int InterruptSignal() {
    return Interrupted ? InterruptedBy.load() : 0;
}

std::span<const TCommand> Commands() {
    return Registry();
}

int main(int argc, char** argv) {
    RemoveScratchFilesOnInterrupt();
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.empty() || IsHelp(arguments[0])) {
        PrintHelp(arguments.empty() ? std::cerr : std::cout);
        return arguments.empty() ? 2 : 0;
    }
    const auto commands = Commands();
    const auto command = std::ranges::find(commands, arguments[0], &TCommand::Name);
    if (command == commands.end()) {
        std::cerr << "quillon: unknown command \"" << arguments[0] << "\"\n\n";
        PrintHelp(std::cerr);
        return 2;
    }
    if (arguments.size() > 1 && IsHelp(arguments[1])) {
        std::cout << "usage: quillon " << command->Name << ' ' << command->Usage << '\n';
        return 0;
    }
    return command->Run(std::span(arguments).subspan(1));
}

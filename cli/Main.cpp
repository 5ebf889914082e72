/*
 * Finds the command named by the first argument and runs it with the rest. TCommandRegistration
 * objects fill the registry at start-up, kept in name order, and both the help text and the lookup
 * read it through Commands(). main() installs TakeEndRequest() before a command runs. The handler
 * and the command share three atomics: a command that called TakeInterrupts() watches the flag,
 * and InterruptSignal() tells which request raised it.
 */
#include "cli/Commands.h"
#include "platform/FileIo.h"
#include "platform/Modules.h"
#include "platform/ScratchFiles.h"
#include "platform/Signals.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::vector<TCommand>& Registry() {
    // A function's static is made at the first call, so registrations in other source files work
    // whatever order their objects are built in.
    static std::vector<TCommand> registry;
    return registry;
}

bool IsHelp(std::string_view argument) {
    return argument == "--help" || argument == "-h" || argument == "help";
}

void PrintHelp(std::ostream& out) {
    out << "usage: quillon COMMAND [ARGUMENTS]\n\ncommands:\n";
    for (const TCommand& command : Commands()) {
        // Summaries start ten characters after the indent: "demo" gets 6 spaces, and names of 8 or
        // more get 2.
        const size_t pad = command.Name.size() < 8 ? 10 - command.Name.size() : 2;
        out << "  " << command.Name << std::string(pad, ' ') << command.Summary << '\n';
    }
    out << "\n\"quillon COMMAND --help\" describes a command's arguments.\n";
}

std::atomic<bool> TakingInterrupts{false};
std::atomic<bool> Interrupted{false};
std::atomic<int> InterruptedBy{0};

// An interrupt or a request to end removes the scratch files and folders the commands made,
// then ends the program as it would have ended without the clean-up. A command that takes
// interrupts itself gets the first Ctrl-C or request to end as a flag instead.
bool TakeEndRequest(platform::TEndRequest request) {
    const bool interrupt =
        request == platform::TEndRequest::Interrupt || request == platform::TEndRequest::Terminate;
    if (interrupt) {
        int none = 0;
        // Keeps the first request's number. It is stored before the flag is raised, so that
        // InterruptSignal() finds it once the flag is set.
        InterruptedBy.compare_exchange_strong(none, static_cast<int>(request));
        if (TakingInterrupts && !Interrupted.exchange(true)) {
            return true;
        }
    }
    ScratchFiles::RemoveAllAndHold();
    return false;
}

} // namespace

TCommandRegistration::TCommandRegistration(const TCommand& command) {
    auto& registry = Registry();
    registry.insert(std::ranges::upper_bound(registry, command.Name, {}, &TCommand::Name), command);
}

std::string DefaultModulePath() {
    char program[4096];
    if (GetModuleFileNameA(nullptr, program, sizeof program) == 0) {
        return std::string(ModuleFileName);
    }
    return std::string(platform::FolderOf(program)) + std::string(ModuleFileName);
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
    platform::WatchEndRequests(TakeEndRequest);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.empty() || IsHelp(arguments[0])) {
        // Asked-for help goes to stdout with exit code 0; a missing command is a usage error, on
        // stderr with 2.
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

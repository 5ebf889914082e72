#pragma once

#include "cli/Arguments.h"

#include <atomic>
#include <string>
#include <string_view>

// A subcommand of quillon. Each command's source file registers itself with a
// TCommandRegistration at namespace scope.
struct TCommand {
    std::string_view Name;
    std::string_view Summary;
    // Argument synopsis and details, printed by "quillon NAME --help".
    std::string_view Usage;
    // Arguments after the command name; returns the process exit code.
    int (*Run)(TArguments arguments);
};

class TCommandRegistration {
public:
    explicit TCommandRegistration(const TCommand& command);
};

// Registered commands, sorted by name.
std::span<const TCommand> Commands();

// The module's file name on this target, as the build names it.
inline constexpr std::string_view ModuleFileName = QUILLON_MODULE_FILE;
// The module file beside the program.
std::string DefaultModulePath();
// Has the first Ctrl-C or request to end (SIGINT, SIGTERM) set the flag instead of ending the
// program (a second one ends it as usual), so that the command can end its work in order. A
// signal the program was started to ignore stays ignored.
const std::atomic<bool>& TakeInterrupts();
// The signal that set that flag (SIGINT or SIGTERM); 0 while it is not set.
int InterruptSignal();

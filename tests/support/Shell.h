#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct TShellRun {
    // The exit code; -1 when the command did not exit by itself.
    int Status = -1;
    // What it wrote to stdout (end the command with 2>&1 to take stderr too).
    std::string Output;
};

// Runs the command through the shell and waits for it.
TShellRun RunShell(const std::string& command);

// The text cut at its line feeds, without them.
std::vector<std::string> Lines(std::string_view text);

} // namespace testsupport

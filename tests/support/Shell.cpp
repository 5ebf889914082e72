/*
 * Runs shell commands through a pipe, collecting their output and exit code, and splits text into
 * lines.
 */
#include "tests/support/Shell.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <sys/wait.h>

namespace testsupport {

TShellRun RunShell(const std::string& command) {
    TShellRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer;
    // Reads to the end before pclose, so the command can finish writing.
    for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        run.Output.append(buffer.data(), got);
    }
    const int status = pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A final line feed adds no empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace testsupport

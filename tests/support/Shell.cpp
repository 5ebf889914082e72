#include "tests/support/Shell.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace testsupport {

TShellRun RunShell(const std::string& command) {
    TShellRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer;
    for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        run.Output.append(buffer.data(), got);
    }
    const int status = pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace testsupport

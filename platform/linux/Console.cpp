#include "platform/Console.h"

#include <unistd.h>

namespace platform {

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

// Streams here have no text mode.
void UseBinaryMode(std::FILE*) {}

} // namespace platform

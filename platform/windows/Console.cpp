#include "platform/Console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform {

// The C runtime's _isatty holds every character device for a terminal, the NUL device too:
// only a console has a console mode.
bool IsTerminal(std::FILE* stream) {
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    DWORD mode = 0;
    return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

void UseBinaryMode(std::FILE* stream) {
    std::fflush(stream);
    _setmode(_fileno(stream), _O_BINARY);
}

} // namespace platform

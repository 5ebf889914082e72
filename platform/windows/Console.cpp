/*
 * Recognises terminals and switches streams to untranslated bytes.
 */
#include "platform/Console.h"

#include <fcntl.h>
#include <io.h>

namespace platform {

bool IsTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

void UseBinaryMode(std::FILE* stream) {
    // Text already buffered must leave under the old mode.
    std::fflush(stream);
    _setmode(_fileno(stream), _O_BINARY);
}

} // namespace platform

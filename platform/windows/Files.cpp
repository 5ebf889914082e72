/*
 * Tells whether a name is an existing file; folders and null give false.
 */
#include "platform/Files.h"

extern "C" {

bool WINAPI FileExists(const char* file) {
    if (file == nullptr) {
        return false;
    }
    const DWORD attributes = GetFileAttributesA(file);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
}

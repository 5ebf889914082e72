#pragma once

#include "platform/PlatformApi.h"

#include <cstdint>

#ifndef _WIN32

// The files services of the system. Paths are zero-terminated texts.

extern "C" {
// The temporary folder with its trailing separator (TMPDIR, else /tmp/). Returns the length
// written without the terminator, or, when the buffer is too small, the size needed with it.
PLATFORM_API uint32_t WINAPI GetTempPathA(uint32_t bufferLength, char* buffer);
// Copies a file; an existing target is replaced unless failIfExists. A failed copy leaves no
// partial target behind.
PLATFORM_API bool WINAPI CopyFileA(const char* existingFile, const char* newFile,
                                   bool failIfExists);
PLATFORM_API bool WINAPI DeleteFileA(const char* file);
// Renames (or moves across file systems); fails when the target exists.
PLATFORM_API bool WINAPI MoveFileA(const char* existingFile, const char* newFile);
}

#endif

extern "C" {
// True for an existing file that is not a folder.
PLATFORM_API bool WINAPI FileExists(const char* file);
}

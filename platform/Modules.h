#pragma once

#include "platform/PlatformApi.h"

#include <cstdint>

#ifndef _WIN32

// Modules (the program and its shared libraries). A module handle is the address at which the
// module is loaded; the null handle stands for the program itself.

using FARPROC = void (*)();

extern "C" {
// The module's full path, cut to the buffer and always terminated. Returns the length written,
// `size` when the path was cut, 0 for an unknown module.
PLATFORM_API uint32_t WINAPI GetModuleFileNameA(HMODULE module, char* buffer, uint32_t size);
// A file name without a folder is searched the system's way; a path is used as it is. Each
// successful call must be matched by a FreeLibrary. Null on failure.
PLATFORM_API HMODULE WINAPI LoadLibraryA(const char* file);
// Null when the module does not export the name.
PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE module, const char* name);
PLATFORM_API bool WINAPI FreeLibrary(HMODULE module);
}

#endif

namespace platform {

// The module that contains the address; the null handle when none does.
PLATFORM_API HMODULE ModuleFromAddress(const void* address);

namespace this_module {
[[maybe_unused]] static const char Anchor = 0;
}

} // namespace platform

// The module that the calling code is linked into.
[[maybe_unused]] static inline HMODULE ThisModule() {
    return platform::ModuleFromAddress(&platform::this_module::Anchor);
}

#pragma once

#include "platform/PlatformApi.h"

#include <cstdint>
#include <span>

#ifndef _WIN32

// Resources embedded in a module at build time. A resource has a type and a name; each is a
// text (compared without regard to case; "#101" is the number 101) or a number given with
// MAKEINTRESOURCEA. A bitmap resource holds a device-independent bitmap without the file
// header: the 40-byte information header, the colour table if any, the pixel rows.

using HRSRC = const struct TResourceItem*;
using HGLOBAL = const void*;

inline const char* MAKEINTRESOURCEA(uint16_t id) {
    return reinterpret_cast<const char*>(uintptr_t(id));
}
inline bool IS_INTRESOURCE(const char* name) {
    return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}
inline const char* const RT_BITMAP = MAKEINTRESOURCEA(2);
inline const char* const RT_VERSION = MAKEINTRESOURCEA(16);

extern "C" {
// Null when the module has no such resource.
PLATFORM_API HRSRC WINAPI FindResourceA(HMODULE module, const char* name, const char* type);
PLATFORM_API uint32_t WINAPI SizeofResource(HMODULE module, HRSRC resource);
PLATFORM_API HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
// The resource's bytes, valid while the module is loaded.
PLATFORM_API const void* WINAPI LockResource(HGLOBAL data);
}

namespace platform {

struct TResourceEntry {
    const char* Type;
    const char* Name;
    const uint8_t* Data;
    uint32_t Size;
};

// A module announces its resources while it loads and withdraws them when it unloads. The
// entries must outlive the registration.
PLATFORM_API void RegisterResources(HMODULE module, std::span<const TResourceEntry> entries);
PLATFORM_API void UnregisterResources(HMODULE module);

class TResourceRegistration {
public:
    TResourceRegistration(HMODULE module, std::span<const TResourceEntry> entries)
        : Module(module) {
        RegisterResources(module, entries);
    }
    ~TResourceRegistration() { UnregisterResources(Module); }
    TResourceRegistration(const TResourceRegistration&) = delete;
    TResourceRegistration& operator=(const TResourceRegistration&) = delete;

private:
    HMODULE Module;
};

} // namespace platform

#endif

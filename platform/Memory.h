#pragma once

#include "platform/PlatformApi.h"

#include <cstddef>
#include <cstdint>

#ifndef _WIN32

// Global memory blocks: what the system's clipboard and media exchanges pass around. A block
// is a handle: it is locked to reach its bytes and freed once. Unknown handles fail.

using HGLOBAL = struct TGlobalBlock*;

inline constexpr uint32_t GMEM_MOVEABLE = 0x2;
inline constexpr uint32_t GMEM_ZEROINIT = 0x40;

extern "C" {
// Null when there is no memory for the size.
PLATFORM_API HGLOBAL WINAPI GlobalAlloc(uint32_t flags, size_t size);
// The block's bytes; null for an unknown handle. Every lock is matched by an unlock.
PLATFORM_API void* WINAPI GlobalLock(HGLOBAL block);
// False once the lock count is back to 0, and for an unknown handle.
PLATFORM_API bool WINAPI GlobalUnlock(HGLOBAL block);
// 0 for an unknown handle.
PLATFORM_API size_t WINAPI GlobalSize(HGLOBAL block);
// Null when freed; the handle back when it is unknown.
PLATFORM_API HGLOBAL WINAPI GlobalFree(HGLOBAL block);
}

namespace platform {

// Global blocks allocated and not freed: what a leak check looks at.
PLATFORM_API int32_t GlobalBlockCount();

} // namespace platform

#endif

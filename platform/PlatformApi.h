#pragma once

#include <cstdint>

#ifdef _WIN32

#include <windows.h>

// On Windows the platform code is a static library linked into each program and module.
#define PLATFORM_API

#else

// Symbols of the platform library that the host and the module call.
#define PLATFORM_API __attribute__((visibility("default")))

// The system's standard calling convention; the default one on this platform.
#define WINAPI

// Opaque handles, compared and passed by value only.
using HWND = struct TWindowHandle*;
using HMODULE = struct TModuleHandle*;

#endif

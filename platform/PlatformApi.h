#pragma once

#include <cstdint>

// Symbols of the platform library that the host and the module call.
#define PLATFORM_API __attribute__((visibility("default")))

// The system's standard calling convention; the default one on this platform.
#define WINAPI

// Opaque handles, compared and passed by value only.
using HWND = struct TWindowHandle*;
using HMODULE = struct TModuleHandle*;

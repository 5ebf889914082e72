#pragma once

#include "platform/PlatformApi.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef _WIN32

#include <winver.h>

// The version information of a file, as the system's functions take its sizes.
inline uint32_t GetFileVersionInfoSizeA(const char* file, uint32_t* handle) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(file, &ignored);
    *handle = uint32_t(ignored);
    return uint32_t(size);
}

#else

// Version information: the version resource (RT_VERSION, number 1) of a loaded module.
// Values are found by path: "\VarFileInfo\Translation" gives the (language, code page) pairs
// as 16-bit words, "\StringFileInfo\LLLLCCCC\Name" (both in four hex digits) a string value.

extern "C" {
// The size of the module file's version information; 0 when the file is not a loaded module
// or has none. `handle` is set to 0.
PLATFORM_API uint32_t WINAPI GetFileVersionInfoSizeA(const char* file, uint32_t* handle);
PLATFORM_API bool WINAPI GetFileVersionInfoA(const char* file, uint32_t handle, uint32_t size,
                                             void* data);
// `buffer` points into the block; `length` counts characters with the terminator for strings,
// bytes otherwise.
PLATFORM_API bool WINAPI VerQueryValueA(const void* block, const char* subBlock, void** buffer,
                                        uint32_t* length);
}

namespace platform {

// The block's layout: entries of (16-bit path length, 16-bit value length, path, value), all
// little-endian, ended by an entry of path length 0. String values keep their terminator.
inline std::vector<uint8_t>
BuildVersionBlock(uint16_t language, uint16_t codePage,
                  const std::vector<std::pair<std::string, std::string>>& strings) {
    std::vector<uint8_t> block;
    auto word = [&block](size_t value) {
        block.push_back(uint8_t(value));
        block.push_back(uint8_t(value >> 8));
    };
    auto entry = [&](std::string_view path, const std::vector<uint8_t>& value) {
        word(path.size());
        word(value.size());
        block.insert(block.end(), path.begin(), path.end());
        block.insert(block.end(), value.begin(), value.end());
    };
    entry("\\VarFileInfo\\Translation",
          {uint8_t(language), uint8_t(language >> 8), uint8_t(codePage), uint8_t(codePage >> 8)});
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\", language, codePage);
    for (const auto& [name, value] : strings) {
        std::vector<uint8_t> text(value.begin(), value.end());
        text.push_back(0);
        entry(prefix + name, text);
    }
    word(0);
    word(0);
    return block;
}

} // namespace platform

#endif

/*
 * Answers version queries from the resources of modules already loaded, without reading the file
 * itself. The size and copy calls each match the file name against the loaded modules and then
 * fetch that module's version resource. The value query needs only the block the caller copied,
 * and hands back pointers into it, so they last as long as that block.
 */
#include "platform/Version.h"

#include "platform/Modules.h"
#include "platform/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>

namespace {

// Carries the wanted file into the dl_iterate_phdr callback and the module found back out, through
// its single data pointer.
struct TFind {
    std::filesystem::path File;
    HMODULE Module = nullptr;
};

// The loaded module whose file is this one; null when none is.
HMODULE LoadedModule(const char* file) {
    if (file == nullptr || *file == '\0')
        return nullptr;
    TFind find{file};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto& wanted = *static_cast<TFind*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                // One address inside the module is enough to identify it, so only the first loaded
                // segment is tried. Returning 0 goes on to the next module, 1 ends the walk.
                if (info->dlpi_phdr[i].p_type != PT_LOAD)
                    continue;
                const void* address =
                    reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                const HMODULE module = platform::ModuleFromAddress(address);
                char path[4096];
                std::error_code error;
                // Compares the files themselves, not the spelling, so a relative path or a
                // symbolic link matches too. With the error argument, a name that is no file
                // counts as no match instead of throwing through the C library's walk.
                if (GetModuleFileNameA(module, path, sizeof path) != 0 &&
                    std::filesystem::equivalent(wanted.File, path, error)) {
                    wanted.Module = module;
                    return 1;
                }
                return 0;
            }
            return 0;
        },
        &find);
    return find.Module;
}

HRSRC VersionResource(const char* file) {
    const HMODULE module = LoadedModule(file);
    return module != nullptr ? FindResourceA(module, MAKEINTRESOURCEA(1), RT_VERSION) : nullptr;
}

// Put together byte by byte because entries follow each other without alignment; 0x34 0x12 gives
// 0x1234.
uint16_t Word(const uint8_t* bytes) {
    return uint16_t(bytes[0] | bytes[1] << 8);
}

bool SamePath(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

} // namespace

extern "C" {

PLATFORM_API uint32_t WINAPI GetFileVersionInfoSizeA(const char* file, uint32_t* handle) {
    if (handle != nullptr)
        *handle = 0;
    const HRSRC resource = VersionResource(file);
    return resource != nullptr ? SizeofResource(nullptr, resource) : 0;
}

PLATFORM_API bool WINAPI GetFileVersionInfoA(const char* file, uint32_t, uint32_t size,
                                             void* data) {
    const HRSRC resource = VersionResource(file);
    if (resource == nullptr || data == nullptr)
        return false;
    const uint32_t length = SizeofResource(nullptr, resource);
    // A buffer that is too small is refused before anything is written to it.
    if (size < length)
        return false;
    std::memcpy(data, LockResource(LoadResource(nullptr, resource)), length);
    return true;
}

// The block is the caller's copy of the version resource, whose size the caller asked for, so
// the walk trusts the lengths it holds.
PLATFORM_API bool WINAPI VerQueryValueA(const void* block, const char* subBlock, void** buffer,
                                        uint32_t* length) {
    if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr)
        return false;
    const auto* at = static_cast<const uint8_t*>(block);
    for (;;) {
        const uint16_t pathLength = Word(at);
        const uint16_t valueLength = Word(at + 2);
        if (pathLength == 0)
            return false;
        const std::string_view path(reinterpret_cast<const char*>(at + 4), pathLength);
        // For "\VarFileInfo\Translation", 24 characters with a 4-byte value, the value starts 28
        // bytes into the entry and the next entry 32 bytes in.
        const uint8_t* value = at + 4 + pathLength;
        if (SamePath(path, subBlock)) {
            *buffer = const_cast<uint8_t*>(value);
            *length = valueLength;
            return true;
        }
        at = value + valueLength;
    }
}
}

/*
 * Implements Windows-style module calls on top of the dynamic loader. A handle is a module's load
 * address, so it can be computed from an address inside the module, or turned back into a path by
 * walking the loaded objects. LoadLibraryA and FreeLibrary share a locked table that keeps one
 * loader reference per module and counts the calls. GetProcAddress looks there first and otherwise
 * reopens a module that is already loaded.
 */
#include "platform/Modules.h"

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

struct TLoaded {
    // The one dlopen reference held for as long as the entry exists.
    void* Library;
    // Successful LoadLibraryA calls not yet matched by FreeLibrary; an entry is erased when this
    // reaches 0.
    int Count;
};

struct TModuleTable {
    std::mutex Lock;
    std::map<HMODULE, TLoaded> Loaded;
};

TModuleTable& Table() {
    static TModuleTable table;
    return table;
}

struct TSearch {
    uintptr_t Base;
    bool Found = false;
    std::string Name;
};

// The address of the module's first loaded byte (its file header).
uintptr_t BaseOf(const dl_phdr_info* info) {
    // Segment addresses are relative to dlpi_addr: with segments at 0x1000 and 0x3000 and
    // dlpi_addr 0x70000000, the base is 0x70001000.
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
            lowest = info->dlpi_phdr[i].p_vaddr;
    }
    return lowest == UINTPTR_MAX ? 0 : info->dlpi_addr + lowest;
}

std::string ProgramPath() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

// The path of the loaded module with this handle; empty when there is none.
std::string ModulePath(HMODULE module) {
    if (module == nullptr)
        return ProgramPath();
    TSearch search{reinterpret_cast<uintptr_t>(module), false, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto& wanted = *static_cast<TSearch*>(data);
            // Returning 0 continues the walk; 1 ends it.
            if (BaseOf(info) != wanted.Base)
                return 0;
            wanted.Found = true;
            wanted.Name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            return 1;
        },
        &search);
    if (!search.Found)
        return {};
    // The loader reports the main program with an empty name.
    if (search.Name.empty())
        return ProgramPath();
    std::error_code error;
    const auto absolute = std::filesystem::absolute(search.Name, error);
    return error ? search.Name : absolute.lexically_normal().string();
}

HMODULE HandleOf(void* library) {
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return nullptr;
    // The dynamic section lies inside the module, so its address leads to the same handle as any
    // other address there.
    return platform::ModuleFromAddress(map->l_ld);
}

} // namespace

namespace platform {

PLATFORM_API HMODULE ModuleFromAddress(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0)
        return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

} // namespace platform

extern "C" {

PLATFORM_API uint32_t WINAPI GetModuleFileNameA(HMODULE module, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0)
        return 0;
    const std::string path = ModulePath(module);
    if (path.empty()) {
        buffer[0] = '\0';
        return 0;
    }
    // One byte is kept for the terminator: a 5-character path with size 4 copies 3 characters and
    // returns 4, the sign of a cut.
    const size_t length = std::min<size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), length);
    buffer[length] = '\0';
    return length < path.size() ? size : uint32_t(length);
}

PLATFORM_API HMODULE WINAPI LoadLibraryA(const char* file) {
    if (file == nullptr || *file == '\0')
        return nullptr;
    std::string name = file;
    // A bare name must stay bare, or dlopen would not search for it.
    if (name.find('/') != std::string::npos) {
        std::error_code error;
        const auto absolute = std::filesystem::absolute(name, error);
        if (!error)
            name = absolute.lexically_normal().string();
    }
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    const HMODULE module = HandleOf(library);
    if (module == nullptr) {
        dlclose(library);
        return nullptr;
    }
    auto& table = Table();
    const std::lock_guard lock(table.Lock);
    // On a repeated load the existing entry stays, the extra dlopen reference is dropped and the
    // count goes from 1 to 2.
    auto [entry, added] = table.Loaded.try_emplace(module, TLoaded{library, 0});
    if (!added)
        dlclose(library);
    ++entry->second.Count;
    return module;
}

PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE module, const char* name) {
    if (name == nullptr)
        return nullptr;
    void* library = nullptr;
    {
        auto& table = Table();
        const std::lock_guard lock(table.Lock);
        if (auto found = table.Loaded.find(module); found != table.Loaded.end())
            library = found->second.Library;
    }
    bool opened = false;
    if (library == nullptr) {
        const std::string path = module == nullptr ? std::string() : ModulePath(module);
        if (module != nullptr && path.empty())
            return nullptr;
        // RTLD_NOLOAD succeeds only for a module already loaded, so a lookup never loads one; a
        // null path means the main program.
        library = dlopen(module == nullptr ? nullptr : path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr)
            return nullptr;
        opened = true;
    }
    void* symbol = dlsym(library, name);
    if (opened)
        dlclose(library);
    return reinterpret_cast<FARPROC>(symbol);
}

PLATFORM_API bool WINAPI FreeLibrary(HMODULE module) {
    void* library = nullptr;
    {
        auto& table = Table();
        const std::lock_guard lock(table.Lock);
        auto found = table.Loaded.find(module);
        if (found == table.Loaded.end())
            return false;
        library = found->second.Library;
        // While calls remain unmatched, clearing the pointer makes the function return true
        // without closing.
        if (--found->second.Count == 0)
            table.Loaded.erase(found);
        else
            library = nullptr;
    }
    // Closing can run the library's destructors, so it happens after the non-recursive lock is
    // released.
    return library == nullptr || dlclose(library) == 0;
}
}

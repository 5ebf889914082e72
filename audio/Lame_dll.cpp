#include "audio/Lame_dll.h"

#include <dlfcn.h>
#include <filesystem>

namespace {

TLameEntryPoints& Table() {
    static TLameEntryPoints table;
    return table;
}

template <typename T>
bool Resolve(void* library, const char* name, T& entry) {
    entry = reinterpret_cast<T>(dlsym(library, name));
    return entry != nullptr;
}

} // namespace

bool LoadLameLibrary(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    TLameEntryPoints table;
    if (!Resolve(library, "beVersion", table.beVersion) ||
        !Resolve(library, "beInitStream", table.beInitStream) ||
        !Resolve(library, "beEncodeChunk", table.beEncodeChunk) ||
        !Resolve(library, "beDeinitStream", table.beDeinitStream) ||
        !Resolve(library, "beCloseStream", table.beCloseStream)) {
        dlclose(library);
        return false;
    }
    Table() = table;
    return true;
}

std::string LameLibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LameLibraryPath), &info) == 0 ||
        info.dli_fname == nullptr) {
        return std::string(LameLibraryName);
    }
    return (std::filesystem::path(info.dli_fname).parent_path() / LameLibraryName).string();
}

bool LameLibraryLoaded() {
    return Table().beVersion != nullptr;
}

const TLameEntryPoints& LameEntryPoints() {
    return Table();
}

#include "audio/DynamicLibrary.h"

#include <dlfcn.h>

bool TDynamicLibrary::Load(const std::string& fileName) {
    Unload();
    Handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    return Handle != nullptr;
}

void TDynamicLibrary::Unload() {
    if (Handle != nullptr) {
        dlclose(Handle);
        Handle = nullptr;
    }
}

void* TDynamicLibrary::Address(const char* name) const {
    return Handle != nullptr ? dlsym(Handle, name) : nullptr;
}

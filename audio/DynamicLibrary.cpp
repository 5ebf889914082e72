/*
 * Keeps one module handle, null while nothing is loaded, so a repeated unload does nothing and a
 * lookup then gives null.
 */
#include "audio/DynamicLibrary.h"

bool TDynamicLibrary::Load(const std::string& fileName) {
    Unload();
    Handle = LoadLibraryA(fileName.c_str());
    return Handle != nullptr;
}

void TDynamicLibrary::Unload() {
    if (Handle != nullptr) {
        FreeLibrary(Handle);
        Handle = nullptr;
    }
}

FARPROC TDynamicLibrary::Address(const char* name) const {
    return Handle != nullptr ? GetProcAddress(Handle, name) : nullptr;
}

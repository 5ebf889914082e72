/*
 * Maps an address to the loaded module that contains it, or null.
 */
#include "platform/Modules.h"

namespace platform {

HMODULE ModuleFromAddress(const void* address) {
    HMODULE module = nullptr;
    // Takes no reference, so callers must not free the handle.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const char*>(address), &module)) {
        return nullptr;
    }
    return module;
}

} // namespace platform

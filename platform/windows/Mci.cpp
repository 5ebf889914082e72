#include "platform/Mci.h"

#include <atomic>

namespace platform {

void CloseAllMciDevices() {
    mciSendStringA("close all", nullptr, 0, nullptr);
}

// The system unloads the driver when its last device closes, but the driver's own recording
// thread may still be closing the input then, and that calls back into the driver's code. So
// once it is loaded the driver stays, pinned for the rest of the process.
void KeepWaveAudioDriverLoaded() {
    static std::atomic<bool> pinned = false;
    HMODULE driver = nullptr;
    if (!pinned && GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, "mciwave.dll", &driver)) {
        pinned = true;
    }
}

} // namespace platform

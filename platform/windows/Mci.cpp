#include "platform/Mci.h"

namespace platform {

void CloseAllMciDevices() {
    mciSendStringA("close all", nullptr, 0, nullptr);
}

} // namespace platform

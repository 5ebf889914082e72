#include "platform/TestSignal.h"

namespace platform {

// The system's wave-audio device records from its input device only.
bool UseTestSignalInput() {
    return false;
}

} // namespace platform

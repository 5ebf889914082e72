/*
 * Counts milliseconds from its own first call, not from system start.
 */
#include "platform/Clock.h"

namespace platform {

int64_t ClockNow() {
    static const ULONGLONG start = GetTickCount64();
    return int64_t(GetTickCount64() - start);
}

} // namespace platform

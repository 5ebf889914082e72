#include "platform/LeakCheck.h"

namespace platform {

// The system's global heap does not say how many blocks are live.
std::optional<int32_t> CountedGlobalBlocks() {
    return std::nullopt;
}

} // namespace platform

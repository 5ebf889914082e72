/*
 * Takes the count of global blocks from the platform's memory code.
 */
#include "platform/LeakCheck.h"

#include "platform/Memory.h"

namespace platform {

std::optional<int32_t> CountedGlobalBlocks() {
    return GlobalBlockCount();
}

} // namespace platform

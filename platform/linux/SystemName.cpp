/*
 * Gives the system's name as a view of a static string.
 */
#include "platform/SystemName.h"

namespace platform {

std::string_view SystemName() {
    return "Linux";
}

} // namespace platform

/*
 * Names the platform with a literal, so the view stays valid.
 */
#include "platform/SystemName.h"

namespace platform {

std::string_view SystemName() {
    return "Windows";
}

} // namespace platform

// Sends arbitrary command strings, one per line, to the wave-audio device on the virtual clock,
// with replies into a buffer that is sometimes too small. Saving is left out so that no input
// writes files.
#include "platform/Clock.h"
#include "platform/Mci.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool Saves(std::string_view command) {
    std::string lower(command);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return lower.find("save") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::UseVirtualClock(true);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string command(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (Saves(command)) {
            continue;
        }
        char reply[255];
        const uint32_t length = command.size() % 2 == 0 ? sizeof reply : 2;
        mciSendStringA(command.c_str(), reply, length, nullptr);
        platform::AdvanceClock(static_cast<int64_t>(command.size() % 64));
    }
    platform::CloseAllMciDevices();
    return 0;
}

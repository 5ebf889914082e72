// The recorder's volumes and input lines: the wave-output volume of device 0 in percent, the
// capture component's lines, and the system's volume control.

#include "platform/Program.h"
#include "recorder/QuillonTaperUnit.h"

#include <algorithm>

namespace {

constexpr uint32_t FullScale = 65535;

} // namespace

void TQuillonTaper::GetVolume(int32_t& left, int32_t& right) const {
    uint32_t volume = 100 | 100u << 16;
    waveOutGetVolume(nullptr, &volume);
    left = static_cast<int32_t>((volume & 0xFFFF) * 100 / FullScale);
    right = static_cast<int32_t>((volume >> 16) * 100 / FullScale);
}

void TQuillonTaper::SetVolume(int32_t left, int32_t right) const {
    auto scale = [](int32_t percent) {
        return static_cast<uint32_t>(std::clamp(percent, 0, 100)) * FullScale / 100;
    };
    waveOutSetVolume(nullptr, scale(right) << 16 | scale(left));
}

void TQuillonTaper::ShowMixerWindow(bool forRecording) const {
    if (WinExec("sndvol.exe -R", SW_SHOW) < 32) {
        WinExec(forRecording ? "sndvol32.exe -R" : "sndvol32.exe", SW_SHOW);
    }
}

std::string TQuillonTaper::GetDevices() const {
    std::string text = "[";
    for (const std::string& name : FCapture->InputLineNames()) {
        text += (text.size() > 1 ? ",\"" : "\"") + name + "\"";
    }
    return text + "]";
}

#pragma once

#include "platform/AudioDevices.h"

#include <string>

// The sound card through ALSA; used only when the environment asks for it.
namespace platform {

// 0, or the MCI error of a device that cannot be opened or cannot take the format.
uint32_t OpenAlsaInput(const std::string& device, const TWaveFormat& format,
                       std::unique_ptr<TAudioInput>& input);
// Null when the device cannot be opened in the format.
std::unique_ptr<TAudioOutput> OpenAlsaOutput(const std::string& device, const TWaveFormat& format,
                                             TPlayback playback);

} // namespace platform

#pragma once

#include "platform/AudioDevices.h"

#include <string>

// The sound card through ALSA; used only when the environment asks for it.
namespace platform {

// Null when the device cannot be opened in the format.
std::unique_ptr<TAudioInput> OpenAlsaInput(const std::string& device, const TWaveFormat& format);
std::unique_ptr<TAudioOutput> OpenAlsaOutput(const std::string& device, const TWaveFormat& format,
                                             std::span<const uint8_t> data);

} // namespace platform

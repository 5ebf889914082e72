#pragma once

#include <cstdint>

#ifdef _WIN32

#include "platform/MmResult.h"

#include <mmreg.h>

#else

// The format tags of wave format blocks: one name for each, shared by the compression manager,
// the wave-audio device and its files.
inline constexpr uint16_t WAVE_FORMAT_PCM = 0x0001;
inline constexpr uint16_t WAVE_FORMAT_ADPCM = 0x0002;
inline constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 0x0003;
inline constexpr uint16_t WAVE_FORMAT_ALAW = 0x0006;
inline constexpr uint16_t WAVE_FORMAT_MULAW = 0x0007;
inline constexpr uint16_t WAVE_FORMAT_IMA_ADPCM = 0x0011;
// A format block followed by the layout: valid bits, channel mask and the subformat's GUID.
inline constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

#endif

#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// WAV files as the wave-audio device reads and writes them: one format block and the sample
// bytes, nothing else.
namespace platform {

inline constexpr uint16_t WaveFormatPcm = 1;

struct TWaveFormat {
    uint16_t FormatTag = WaveFormatPcm;
    uint16_t Channels = 1;
    uint32_t SamplesPerSec = 11025;
    uint32_t AvgBytesPerSec = 11025;
    uint16_t BlockAlign = 1;
    uint16_t BitsPerSample = 8;
    // The bytes after the 16 fixed bytes of the format chunk (its size word included).
    std::vector<uint8_t> Extra;

    bool IsPcm() const { return FormatTag == WaveFormatPcm; }
    bool operator==(const TWaveFormat&) const = default;
};

struct TWaveImage {
    TWaveFormat Format;
    std::vector<uint8_t> Data;
};

enum class TWaveRead { Ok, NotFound, Invalid };

// Reads a RIFF/WAVE file. A data chunk cut short by the end of the file keeps the whole
// blocks it has; a file without format or data chunk is invalid.
TWaveRead ReadWaveFile(const std::filesystem::path& path, TWaveImage& image);

// Writes the file under a temporary name beside it and renames it into place, so a failed write
// leaves no partial file. PCM gets the canonical 44-byte header.
bool WriteWaveFile(const std::filesystem::path& path, const TWaveFormat& format,
                   std::span<const uint8_t> data);

} // namespace platform

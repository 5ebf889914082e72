#pragma once

#include "platform/WaveFormatTags.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <utility>
#include <vector>

// WAV files as the wave-audio device reads and writes them: one format block and the sample
// bytes, nothing else. Samples stay in their files: they are read and written in pieces, so
// memory does not grow with a file.
namespace platform {

struct TWaveFormat {
    uint16_t FormatTag = WAVE_FORMAT_PCM;
    uint16_t Channels = 1;
    uint32_t SamplesPerSec = 11025;
    uint32_t AvgBytesPerSec = 11025;
    uint16_t BlockAlign = 1;
    uint16_t BitsPerSample = 8;
    // The bytes after the 16 fixed bytes of the format chunk (its size word included).
    std::vector<uint8_t> Extra;

    bool IsPcm() const { return FormatTag == WAVE_FORMAT_PCM; }
    bool operator==(const TWaveFormat&) const = default;
};

// A file descriptor, closed with its owner.
class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int fd) : Fd(fd) {}
    TFileDescriptor(TFileDescriptor&& other) noexcept : Fd(std::exchange(other.Fd, -1)) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
    ~TFileDescriptor();

    int Get() const { return Fd; }
    explicit operator bool() const { return Fd >= 0; }

    // Whole reads and writes at an offset (any thread); false when the file ends first or the
    // system fails, errno set.
    bool ReadAt(uint64_t offset, std::span<uint8_t> into) const;
    bool WriteAt(uint64_t offset, std::span<const uint8_t> bytes) const;
    // Closes now; false when the system reports a write it could not finish.
    bool Close();

private:
    int Fd = -1;
};

enum class TWaveRead { Ok, NotFound, Invalid };

// A WAV file open for reading its samples where they lie. A data chunk cut short by the end of
// the file keeps the whole blocks it has; a file without format or data chunk is invalid.
class TWaveFileReader {
public:
    TWaveRead Open(const std::filesystem::path& path);

    const TWaveFormat& Format() const { return FileFormat; }
    // Whole blocks only.
    uint64_t DataSize() const { return Size; }
    // Bytes of the data from `at`; false when the file no longer holds them.
    bool Read(uint64_t at, std::span<uint8_t> into) const;

private:
    TFileDescriptor File;
    TWaveFormat FileFormat;
    uint64_t DataOffset = 0;
    uint64_t Size = 0;
};

// Fills `into` with the data bytes from `at`; false when they cannot be had.
using TWaveDataSource = std::function<bool(uint64_t at, std::span<uint8_t> into)>;

// Writes the file under a temporary name beside it and renames it into place, so a failed write
// (or a source that fails) leaves no partial file. PCM gets the canonical 44-byte header.
bool WriteWaveFile(const std::filesystem::path& path, const TWaveFormat& format, uint64_t dataSize,
                   const TWaveDataSource& source);

} // namespace platform

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

using TBytes = std::vector<uint8_t>;

// Builds RIFF/WAVE files in memory, chunk by chunk, in the order the calls are made. Sizes are
// computed and odd chunks padded unless a test asks for a lying size.
class TWavBuilder {
public:
    // A "fmt " chunk of 16 bytes (18 with extraSize, which writes a cbSize word of 0).
    TWavBuilder& Format(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample,
                        uint16_t formatTag = 1, bool extraSize = false);
    // A "fmt " chunk with the fields given as they are (block align, bytes per second, extra
    // bytes).
    TWavBuilder& FormatRaw(uint16_t formatTag, uint16_t channels, uint32_t sampleRate,
                           uint32_t bytesPerSecond, uint16_t blockAlign, uint16_t bitsPerSample,
                           std::span<const uint8_t> extra = {});
    TWavBuilder& Data(std::span<const uint8_t> bytes);
    // Any chunk; declaredSize replaces the real size in the header (the bytes are still written).
    TWavBuilder& Chunk(std::string_view id, std::span<const uint8_t> bytes,
                       std::optional<uint32_t> declaredSize = std::nullopt);
    // Bytes appended after the last chunk, outside the RIFF size.
    TWavBuilder& Trailing(std::span<const uint8_t> bytes);
    TWavBuilder& RiffSize(uint32_t declaredSize);
    TBytes Build() const;

private:
    TBytes Body;
    TBytes After;
    std::optional<uint32_t> DeclaredRiffSize;
};

// A canonical 44-byte-header PCM file.
TBytes PcmWav(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample,
              std::span<const uint8_t> data);

// Little-endian bytes of 16-bit samples.
TBytes Samples16(std::span<const int16_t> samples);
// A deterministic test signal: `frames` frames of a ramp that differs per channel.
TBytes Ramp(uint32_t frames, uint16_t channels, uint16_t bitsPerSample);

void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);
TBytes ReadFile(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return Root; }
    // Path of a file in the folder, as a string for APIs that take texts.
    std::string File(std::string_view name) const;

private:
    std::filesystem::path Root;
};

} // namespace testsupport

#include "platform/WaveFile.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace platform {
namespace {

constexpr size_t ChunkHeaderSize = 8;
constexpr size_t FormatFixedSize = 16;

uint16_t Get16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t Get32(std::span<const uint8_t> bytes, size_t at) {
    return Get16(bytes, at) | static_cast<uint32_t>(Get16(bytes, at + 2)) << 16;
}

void Put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, static_cast<uint16_t>(value));
    Put16(out, static_cast<uint16_t>(value >> 16));
}

bool IsId(std::span<const uint8_t> bytes, size_t at, const char* id) {
    return std::memcmp(bytes.data() + at, id, 4) == 0;
}

std::optional<TWaveFormat> ParseFormat(std::span<const uint8_t> body) {
    if (body.size() < FormatFixedSize) {
        return std::nullopt;
    }
    TWaveFormat format;
    format.FormatTag = Get16(body, 0);
    format.Channels = Get16(body, 2);
    format.SamplesPerSec = Get32(body, 4);
    format.AvgBytesPerSec = Get32(body, 8);
    format.BlockAlign = Get16(body, 12);
    format.BitsPerSample = Get16(body, 14);
    format.Extra.assign(body.begin() + FormatFixedSize, body.end());
    if (format.Channels == 0 || format.SamplesPerSec == 0 || format.AvgBytesPerSec == 0 ||
        format.BlockAlign == 0) {
        return std::nullopt;
    }
    if (format.IsPcm()) {
        const uint16_t bits = format.BitsPerSample;
        if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
            format.BlockAlign != format.Channels * (bits / 8)) {
            return std::nullopt;
        }
    }
    return format;
}

} // namespace

TWaveRead ReadWaveFile(const std::filesystem::path& path, TWaveImage& image) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return TWaveRead::NotFound;
    }
    const auto fileSize = std::filesystem::file_size(path, error);
    if (error || fileSize > std::numeric_limits<size_t>::max() / 2) {
        return TWaveRead::Invalid;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return TWaveRead::NotFound;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(fileSize));
    if (!in.read(reinterpret_cast<char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()))) {
        return TWaveRead::Invalid;
    }
    const std::span<const uint8_t> file(bytes);
    if (file.size() < 12 || !IsId(file, 0, "RIFF") || !IsId(file, 8, "WAVE")) {
        return TWaveRead::Invalid;
    }

    std::optional<TWaveFormat> format;
    std::optional<std::span<const uint8_t>> data;
    size_t at = 12;
    while (file.size() - at >= ChunkHeaderSize && !(format && data)) {
        const uint32_t declared = Get32(file, at + 4);
        const size_t bodyStart = at + ChunkHeaderSize;
        const size_t left = file.size() - bodyStart;
        if (IsId(file, at, "data")) {
            // A recording cut short still plays what it holds.
            data = file.subspan(bodyStart, std::min<size_t>(declared, left));
        } else if (IsId(file, at, "fmt ")) {
            if (declared > left) {
                return TWaveRead::Invalid;
            }
            format = ParseFormat(file.subspan(bodyStart, declared));
            if (!format) {
                return TWaveRead::Invalid;
            }
        }
        if (declared > left) {
            break;
        }
        at = bodyStart + declared;
        if (declared % 2 != 0 && at < file.size()) {
            ++at;
        }
    }
    if (!format || !data) {
        return TWaveRead::Invalid;
    }
    const size_t whole = data->size() - data->size() % format->BlockAlign;
    image.Format = std::move(*format);
    image.Data.assign(data->begin(), data->begin() + static_cast<std::ptrdiff_t>(whole));
    return TWaveRead::Ok;
}

bool WriteWaveFile(const std::filesystem::path& path, const TWaveFormat& format,
                   std::span<const uint8_t> data) {
    const bool pcm = format.IsPcm();
    const size_t formatSize = FormatFixedSize + (pcm ? 0 : format.Extra.size());
    const size_t padding = data.size() % 2;
    const uint64_t riffSize = 4 + ChunkHeaderSize + formatSize + (formatSize % 2) +
                              ChunkHeaderSize + data.size() + padding;
    if (riffSize > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    Put32(header, static_cast<uint32_t>(riffSize));
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(header, static_cast<uint32_t>(formatSize));
    Put16(header, format.FormatTag);
    Put16(header, format.Channels);
    Put32(header, format.SamplesPerSec);
    Put32(header, format.AvgBytesPerSec);
    Put16(header, format.BlockAlign);
    Put16(header, format.BitsPerSample);
    if (!pcm) {
        header.insert(header.end(), format.Extra.begin(), format.Extra.end());
        if (formatSize % 2 != 0) {
            header.push_back(0);
        }
    }
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    Put32(header, static_cast<uint32_t>(data.size()));

    std::filesystem::path partial = path;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(header.data()),
                  static_cast<std::streamsize>(header.size()));
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
        if (padding != 0) {
            out.put('\0');
        }
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return false;
    }
    return true;
}

} // namespace platform

#include "audio/WaveConverter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

uint32_t Get32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void Put32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

bool IsId(const uint8_t* bytes, std::string_view id) {
    return std::memcmp(bytes, id.data(), 4) == 0;
}

// Reads up to `size` bytes, never more than the stream still holds.
std::vector<uint8_t> ReadUpTo(TStream& stream, uint32_t size) {
    const int64_t left = std::max<int64_t>(stream.Size() - stream.Position(), 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(size, left)));
    bytes.resize(stream.Read(bytes));
    return bytes;
}

} // namespace

TWaveConverter::TWaveConverter() {
    acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &MaxFormatSize);
    MaxFormatSize = std::min<uint32_t>(MaxFormatSize, sizeof(TWaveFormatBuffer));
}

int32_t TWaveConverter::LoadWave(TStream& source) {
    // The scan below reads at every byte offset between chunks: it runs over a copy in memory,
    // not over a file read by read.
    TMemoryStream stream;
    stream.Assign(ReadUpTo(source, UINT32_MAX));
    std::array<uint8_t, 12> riff{};
    int64_t p = static_cast<int64_t>(stream.Read(riff));
    if (p == 12 && IsId(riff.data(), "RIFF") && IsId(riff.data() + 8, "WAVE")) {
        const int64_t size = stream.Size();
        // Chunks are found by moving an 8-byte window one byte at a time; after a chunk's
        // bytes the window starts again just before its end.
        while (p < size - 1) {
            p -= 7;
            stream.SetPosition(p);
            std::array<uint8_t, 8> header{};
            const size_t got = stream.Read(header);
            p += static_cast<int64_t>(got);
            if (got < header.size()) {
                break;
            }
            const uint32_t chunkSize = Get32(header.data() + 4);
            if (IsId(header.data(), "fmt ")) {
                const auto bytes = ReadUpTo(stream, chunkSize);
                p += static_cast<int64_t>(bytes.size());
                SourceFormat = {};
                if (!bytes.empty() && bytes.size() <= sizeof(SourceFormat)) {
                    std::memcpy(&SourceFormat, bytes.data(), bytes.size());
                }
            } else if (IsId(header.data(), "fact")) {
                p += static_cast<int64_t>(ReadUpTo(stream, chunkSize).size());
            } else if (IsId(header.data(), "data") && chunkSize > 0) {
                auto bytes = ReadUpTo(stream, chunkSize);
                p += static_cast<int64_t>(bytes.size());
                Assign(std::move(bytes));
            }
        }
    }
    SetPosition(0);
    return 0;
}

int32_t TWaveConverter::Convert() {
    HACMSTREAM handle = nullptr;
    MMRESULT result = acmStreamOpen(&handle, nullptr, &SourceFormat.Format, &TargetFormat.Format,
                                    nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    if (result != MMSYSERR_NOERROR) {
        return static_cast<int32_t>(result);
    }
    const auto data = Memory();
    uint32_t destinationLength = 0;
    result = acmStreamSize(handle, static_cast<uint32_t>(std::min<size_t>(data.size(), UINT32_MAX)),
                           &destinationLength, ACM_STREAMSIZEF_SOURCE);
    if (result != MMSYSERR_NOERROR) {
        acmStreamClose(handle, 0);
        return static_cast<int32_t>(result);
    }
    std::vector<uint8_t> destination(destinationLength);
    TAcmStreamHeader header{};
    header.StructSize = sizeof header;
    header.Source = data.data();
    header.SourceLength = static_cast<uint32_t>(std::min<size_t>(data.size(), UINT32_MAX));
    header.Destination = destination.data();
    header.DestinationLength = destinationLength;
    result = acmStreamPrepareHeader(handle, &header, 0);
    if (result == MMSYSERR_NOERROR) {
        result = acmStreamConvert(handle, &header, ACM_STREAMCONVERTF_BLOCKALIGN);
        if (result == MMSYSERR_NOERROR) {
            std::memcpy(&SourceFormat, &TargetFormat, MaxFormatSize);
            // The whole buffer, as sized: a tail the conversion did not fill stays zero.
            Assign(std::move(destination));
        }
        acmStreamUnprepareHeader(handle, &header, 0);
    }
    acmStreamClose(handle, 0);
    return static_cast<int32_t>(result);
}

int32_t TWaveConverter::SaveWave(TStream& stream) {
    const int64_t position = Position();
    try {
        const auto data = Memory();
        if (data.size() > UINT32_MAX - 36) {
            return FileNotSaved;
        }
        std::array<uint8_t, 44> header{};
        std::memcpy(header.data(), "RIFF", 4);
        std::memcpy(header.data() + 8, "WAVEfmt ", 8);
        Put32(header.data() + 16, 16);
        std::memcpy(header.data() + 20, &SourceFormat, 16);
        std::memcpy(header.data() + 36, "data", 4);
        Put32(header.data() + 40, static_cast<uint32_t>(data.size()));
        const int64_t start = stream.Position();
        stream.WriteBuffer(header);
        stream.WriteBuffer(data);
        const int64_t end = stream.Position();
        stream.SetPosition(start + 4);
        std::array<uint8_t, 4> riffSize{};
        Put32(riffSize.data(), static_cast<uint32_t>(end - start - 8));
        stream.WriteBuffer(riffSize);
        stream.SetPosition(end);
    } catch (const std::exception&) {
        SetPosition(position);
        return FileNotSaved;
    }
    SetPosition(position);
    return 0;
}

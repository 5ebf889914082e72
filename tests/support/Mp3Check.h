#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace testsupport {

// One MPEG audio Layer III frame header, as a decoder reads it.
struct TMp3Frame {
    int Version = 0; // 10 for MPEG-1, 20 for MPEG-2, 25 for MPEG-2.5
    int Bitrate = 0; // kbit/s
    int SampleRate = 0;
    int Mode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    bool Crc = false;
    bool Private = false;
    bool Copyright = false;
    bool Original = false;
    size_t Offset = 0;
    size_t Length = 0;
};

struct TMp3Scan {
    std::vector<TMp3Frame> Frames;
    // Bytes from the first one that does not start a frame to the end (0: the frames fill the
    // file).
    size_t Unparsed = 0;
};

// Walks the frames from the first byte on.
TMp3Scan ScanMp3(std::span<const uint8_t> bytes);

struct TDecodedAudio {
    int Channels = 0;
    int SampleRate = 0;
    uint64_t Frames = 0; // samples per channel
    // The decoded 16-bit samples, interleaved.
    std::vector<int16_t> Samples;
};

// Decodes with mpg123 into a WAV file beside the source; nothing when the decoder fails.
std::optional<TDecodedAudio> DecodeMp3(const std::filesystem::path& mp3);

} // namespace testsupport

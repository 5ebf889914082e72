/*
 * Gives tests two independent looks at an MP3: ScanMp3 walks the Layer III frame headers and
 * reports their fields, and DecodeMp3 has the mpg123 program turn the file into a WAV and parses
 * that. ScanMp3 relies on ReadHeader for the length of a frame, which is also the way to the next
 * one. DecodeMp3 needs mpg123 installed and writes its WAV beside the input.
 */
#include "tests/support/Mp3Check.h"

#include "tests/support/WavBuilder.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testsupport {

namespace {

// In kbit/s, indexed by the header's four bits. ReadHeader rejects indexes 0 and 15, so the zeros
// at the ends are not used as rates.
constexpr std::array<int, 16> Mpeg1Bitrates{0,   32,  40,  48,  56,  64,  80,  96,
                                            112, 128, 160, 192, 224, 256, 320, 0};
constexpr std::array<int, 16> Mpeg2Bitrates{0,  8,  16, 24,  32,  40,  48,  56,
                                            64, 80, 96, 112, 128, 144, 160, 0};
constexpr std::array<int, 4> Mpeg1Rates{44100, 48000, 32000, 0};

// Needs offset <= bytes.size(), or the unsigned subtraction wraps; the loop in ScanMp3 ensures it.
// The bytes FF FB 90 read as version 10, no CRC, 128 kbit/s and 44100 Hz.
std::optional<TMp3Frame> ReadHeader(std::span<const uint8_t> bytes, size_t offset) {
    if (bytes.size() - offset < 4) {
        return std::nullopt;
    }
    const uint8_t* h = bytes.data() + offset;
    const int versionBits = (h[1] >> 3) & 3;
    const int layerBits = (h[1] >> 1) & 3;
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || versionBits == 1 || layerBits != 1 ||
        bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return std::nullopt;
    }
    TMp3Frame frame;
    frame.Version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    frame.Bitrate = (frame.Version == 10 ? Mpeg1Bitrates : Mpeg2Bitrates)[bitrateIndex];
    frame.SampleRate = Mpeg1Rates[rateIndex] / (frame.Version == 10   ? 1
                                                : frame.Version == 20 ? 2
                                                                      : 4);
    frame.Crc = (h[1] & 1) == 0;
    frame.Private = (h[2] & 1) != 0;
    frame.Mode = h[3] >> 6;
    frame.Copyright = (h[3] & 8) != 0;
    frame.Original = (h[3] & 4) != 0;
    const int padding = (h[2] >> 1) & 1;
    const int factor = frame.Version == 10 ? 144000 : 72000;
    frame.Offset = offset;
    // Integer division drops the fraction, which padding makes up for: 144000 * 128 / 44100 gives
    // 417, or 418 with padding.
    frame.Length = static_cast<size_t>(factor * frame.Bitrate / frame.SampleRate + padding);
    return frame;
}

uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

TMp3Scan ScanMp3(std::span<const uint8_t> bytes) {
    TMp3Scan scan;
    size_t offset = 0;
    while (offset < bytes.size()) {
        auto frame = ReadHeader(bytes, offset);
        // There is no search for a later frame: a tag, stray bytes or a frame cut short ends the
        // scan, and the rest counts as Unparsed.
        if (!frame || frame->Length > bytes.size() - offset) {
            break;
        }
        scan.Frames.push_back(*frame);
        offset += frame->Length;
    }
    scan.Unparsed = bytes.size() - offset;
    return scan;
}

std::optional<TDecodedAudio> DecodeMp3(const std::filesystem::path& mp3) {
    const auto wav = std::filesystem::path(mp3).replace_extension(".decoded.wav");
    const std::string command =
        "mpg123 -q -w '" + wav.string() + "' '" + mp3.string() + "' 2>/dev/null";
    // A missing mpg123 also ends here, as the shell then returns a non-zero status.
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    const TBytes bytes = ReadFile(wav);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) {
        return std::nullopt;
    }
    TDecodedAudio decoded;
    int blockAlign = 0;
    int bits = 0;
    for (size_t offset = 12; offset + 8 <= bytes.size();) {
        const uint32_t size = Le32(&bytes[offset + 4]);
        const uint8_t* body = bytes.data() + offset + 8;
        const size_t available = bytes.size() - offset - 8;
        if (std::memcmp(&bytes[offset], "fmt ", 4) == 0 && size >= 16 && available >= 16) {
            decoded.Channels = body[2] | (body[3] << 8);
            decoded.SampleRate = static_cast<int>(Le32(body + 4));
            blockAlign = body[12] | (body[13] << 8);
            bits = body[14] | (body[15] << 8);
        } else if (std::memcmp(&bytes[offset], "data", 4) == 0 && blockAlign > 0) {
            // The stated size is capped by the bytes present, so a cut-off or overstated data
            // chunk is not read past its end.
            decoded.Frames = std::min<size_t>(size, available) / blockAlign;
            // For other widths Frames is still set, but Samples stays empty.
            if (bits == 16 && blockAlign == 2 * decoded.Channels) {
                for (size_t at = 0; at < decoded.Frames * blockAlign; at += 2) {
                    decoded.Samples.push_back(static_cast<int16_t>(body[at] | body[at + 1] << 8));
                }
            }
            return decoded;
        }
        offset += 8 + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace testsupport

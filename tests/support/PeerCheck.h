#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// What independent tools say about an encoded file. Each answers nothing when the tool refuses
// the file or prints no answer.
namespace testsupport {

// The first audio stream as ffprobe reports it.
struct TProbedStream {
    std::string Codec;
    int SampleRate = 0;
    int Channels = 0;
    double Duration = 0; // seconds
    int64_t BitRate = 0; // bit/s
};
std::optional<TProbedStream> FfProbe(const std::filesystem::path& file);

// The stream line of mpg123 while it decodes the whole file, such as "MPEG 1.0 L III cbr128
// 44100 stereo".
struct TMpegStream {
    std::string Version; // "1.0", "2.0" or "2.5"
    std::string Bitrate; // "cbr128", "vbr", ...
    int SampleRate = 0;
    std::string Mode; // "stereo", "joint-stereo", "dual-channel", "mono"
};
std::optional<TMpegStream> Mpg123Stream(const std::filesystem::path& mp3);

// The length ffprobe gives the same WAV file encoded by the lame tool at a constant bitrate in
// plain stereo or mono with CRC and no tag (the encoder's delay and the padding of the last
// frame included); nothing when either tool fails.
std::optional<double> LameReferenceDuration(const std::filesystem::path& wav, int sampleRate,
                                            int channels, int bitrate);

// The single Vorbis stream as ogginfo reports it, when ogginfo finds no error in the file.
struct TOggStream {
    uint32_t Serial = 0;
    int SampleRate = 0;
    int Channels = 0;
    double Length = 0; // seconds
};
std::optional<TOggStream> OggInfo(const std::filesystem::path& ogg);

} // namespace testsupport

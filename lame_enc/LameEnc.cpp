/*
 * Encodes 16-bit samples to MP3 by putting the LAME engine behind a small C interface with
 * numbered streams. beInitStream checks a configuration record, sets up an engine and enters it in
 * a locked table. beEncodeChunk then takes samples as often as needed, beDeinitStream writes what
 * the engine still holds, and beCloseStream frees the stream. The lock guards only the table, so
 * calls on one stream must not overlap, while different streams can run side by side.
 */
#include "lame_enc/LameEnc.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <lame/lame.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#define LAME_ENC_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint8_t DllMajorVersion = 1;
constexpr uint8_t DllMinorVersion = 0;

// The engine's own worst case for one call: 1.25 bytes per frame plus 7200.
constexpr uint32_t OutputBufferSize = BE_MAX_CHUNK_FRAMES * 5 / 4 + 7200;

// Algorithm qualities of the presets (0 best, 9 fastest); the normal preset keeps the engine's
// default. The voice preset narrows the band to what speech needs.
constexpr int LowQuality = 7;
constexpr int HighQuality = 2;
constexpr int VoiceLowpassHz = 12000;

constexpr std::array Mp3SampleRates{8000u,  11025u, 12000u, 16000u, 22050u,
                                    24000u, 32000u, 44100u, 48000u};

struct TLameDeleter {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

// One encoder and what it must remember between chunks. Once Flushed is set the stream takes no
// more samples, yet it stays in the table until beCloseStream.
struct TStream {
    std::unique_ptr<lame_global_flags, TLameDeleter> Flags;
    int Channels = 0;
    bool Flushed = false;
    // A stereo chunk of odd length leaves its last sample for the next chunk.
    std::optional<int16_t> Carry;
    std::vector<int16_t> Joined;
};

// Open streams by handle. Shared ownership lets an encode call finish with its stream even when
// beCloseStream removes the entry meanwhile.
struct TStreams {
    std::mutex Lock;
    std::map<HBE_STREAM, std::shared_ptr<TStream>> Open;
    HBE_STREAM Next = 1;
};

TStreams& Streams() {
    static TStreams streams;
    return streams;
}

// Returns a shared reference rather than a plain pointer, so the stream outlives the lock; an
// unknown handle gives null.
std::shared_ptr<TStream> FindStream(HBE_STREAM handle) {
    auto& streams = Streams();
    std::lock_guard guard(streams.Lock);
    auto it = streams.Open.find(handle);
    return it == streams.Open.end() ? nullptr : it->second;
}

void Quiet(const char*, va_list) {}

bool IsMp3Rate(uint32_t rate) {
    return std::ranges::find(Mp3SampleRates, rate) != Mp3SampleRates.end();
}

std::optional<MPEG_mode> EngineMode(int32_t mode) {
    switch (mode) {
    case BE_MP3_MODE_STEREO:
        return STEREO;
    case BE_MP3_MODE_JSTEREO:
        return JOINT_STEREO;
    case BE_MP3_MODE_DUALCHANNEL:
        return DUAL_CHANNEL;
    case BE_MP3_MODE_MONO:
        return MONO;
    default:
        return std::nullopt;
    }
}

// Must run before lame_init_params, which puts the settings into effect. An unknown preset fails,
// and with it the whole setup.
bool ApplyPreset(lame_global_flags* flags, int32_t preset) {
    switch (preset) {
    case BE_PRESET_NONE:
    case BE_PRESET_NORMAL_QUALITY:
        return true;
    case BE_PRESET_LOW_QUALITY:
        return lame_set_quality(flags, LowQuality) == 0;
    case BE_PRESET_HIGH_QUALITY:
        return lame_set_quality(flags, HighQuality) == 0;
    case BE_PRESET_VOICE_QUALITY:
        return lame_set_lowpassfreq(flags, VoiceLowpassHz) == 0;
    default:
        return false;
    }
}

// Sets the engine up from the record; false for a value it cannot honour.
bool Configure(lame_global_flags* flags, const TBeConfig& config, int channels) {
    const auto mode = EngineMode(config.Mode);
    if (!mode || config.Emphasis > 3) {
        return false;
    }
    lame_set_errorf(flags, Quiet);
    lame_set_debugf(flags, Quiet);
    lame_set_msgf(flags, Quiet);
    bool ok = lame_set_in_samplerate(flags, static_cast<int>(config.SampleRate)) == 0 &&
              lame_set_num_channels(flags, channels) == 0 && lame_set_mode(flags, *mode) == 0;
    // Without a resampling rate the input keeps its rate where MP3 can carry it; the engine
    // would otherwise lower the rate of low bitrates on its own.
    const uint32_t outputRate = config.ReSampleRate != 0       ? config.ReSampleRate
                                : IsMp3Rate(config.SampleRate) ? config.SampleRate
                                                               : 0;
    // A rate of 0 leaves the choice to the engine: 44100 in stays 44100, while 96000 in without a
    // resampling rate gives 0 here.
    ok = ok && lame_set_out_samplerate(flags, static_cast<int>(outputRate)) == 0;
    if (config.EnableVBR != 0) {
        if (config.VBRQuality < 0 || config.VBRQuality > 9) {
            return false;
        }
        // Bitrate is the floor in this mode. The hard minimum makes the engine keep to it even for
        // silence, which it may otherwise encode with less.
        ok = ok && lame_set_VBR(flags, vbr_default) == 0 &&
             lame_set_VBR_q(flags, config.VBRQuality) == 0 &&
             lame_set_VBR_min_bitrate_kbps(flags, static_cast<int>(config.Bitrate)) == 0 &&
             lame_set_VBR_hard_min(flags, 1) == 0 &&
             lame_set_VBR_max_bitrate_kbps(flags, static_cast<int>(config.MaxBitrate)) == 0;
    } else {
        ok = ok && lame_set_VBR(flags, vbr_off) == 0 &&
             lame_set_brate(flags, static_cast<int>(config.Bitrate)) == 0;
    }
    // lame_init_params has to come last, since it works from the settings made above; a negative
    // result means it refused them.
    return ok && ApplyPreset(flags, config.Preset) &&
           lame_set_emphasis(flags, static_cast<int>(config.Emphasis)) == 0 &&
           lame_set_extension(flags, config.Private != 0) == 0 &&
           lame_set_error_protection(flags, config.CRC != 0) == 0 &&
           lame_set_copyright(flags, config.Copyright != 0) == 0 &&
           lame_set_original(flags, config.Original != 0) == 0 &&
           lame_set_bWriteVbrTag(flags, config.WriteVBRHeader != 0) == 0 &&
           lame_init_params(flags) >= 0;
}

uint32_t InitStream(const TBeConfig* config, uint32_t* samplesPerChunk, uint32_t* outputBufferSize,
                    HBE_STREAM* handle) {
    if (config == nullptr || samplesPerChunk == nullptr || outputBufferSize == nullptr ||
        handle == nullptr) {
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    // Kind, version and size come before the other fields, whose layout is only certain once these
    // match.
    if (config->Config != BE_CONFIG_LAME) {
        return BE_ERR_INVALID_FORMAT;
    }
    if (config->StructVersion != BE_CONFIG_VERSION || config->StructSize != BE_CONFIG_SIZE) {
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    if (config->SampleRate == 0 ||
        (config->ReSampleRate != 0 && !IsMp3Rate(config->ReSampleRate))) {
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    auto stream = std::make_shared<TStream>();
    stream->Flags.reset(lame_init());
    if (!stream->Flags) {
        return BE_ERR_NO_MORE_HANDLES;
    }
    stream->Channels = config->Mode == BE_MP3_MODE_MONO ? 1 : 2;
    if (!Configure(stream->Flags.get(), *config, stream->Channels)) {
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    // Counts samples over all channels: a frame of 1152 in stereo gives 2304. The frame size is
    // known only after Configure has succeeded.
    const auto chunk =
        static_cast<uint32_t>(lame_get_framesize(stream->Flags.get()) * stream->Channels);
    auto& streams = Streams();
    std::lock_guard guard(streams.Lock);
    // Next wraps around after the last 32-bit value, so 0 and handles still in use are skipped.
    while (streams.Next == 0 || streams.Open.contains(streams.Next)) {
        ++streams.Next;
    }
    *handle = streams.Next++;
    streams.Open.emplace(*handle, std::move(stream));
    *samplesPerChunk = chunk;
    *outputBufferSize = OutputBufferSize;
    return BE_ERR_SUCCESSFUL;
}

// Encodes one chunk of stereo pairs or mono samples. A stereo chunk may end in the middle of a
// pair: of 5 samples, 4 are encoded as 2 frames and the fifth waits; if 3 more follow, they join
// it to make another 2 frames.
uint32_t EncodeChunk(TStream& stream, std::span<const int16_t> samples, uint8_t* output,
                     uint32_t* outputBytes) {
    const size_t total = samples.size() + (stream.Carry ? 1 : 0);
    // Checked before Carry is touched, so a refused chunk leaves the stream as it was and can be
    // sent again in smaller pieces.
    if (total / static_cast<size_t>(stream.Channels) > BE_MAX_CHUNK_FRAMES) {
        return BE_ERR_BUFFER_TOO_SMALL;
    }
    if (stream.Channels == 2 && total % 2 != samples.size() % 2) {
        stream.Joined.assign(1, *stream.Carry);
        stream.Joined.insert(stream.Joined.end(), samples.begin(), samples.end());
        stream.Carry.reset();
        samples = stream.Joined;
    }
    // Joining can itself leave an odd count: a carried sample plus 4 new ones is 5, so the last
    // one is carried again.
    if (stream.Channels == 2 && samples.size() % 2 != 0) {
        stream.Carry = samples.back();
        samples = samples.first(samples.size() - 1);
    }
    const int frames = static_cast<int>(samples.size()) / stream.Channels;
    // The engine reads the samples only; its interface just lacks the const.
    auto* pcm = const_cast<int16_t*>(samples.data());
    // The call brings no buffer length, so the engine is told the size that beInitStream reported.
    // The planar function used for mono wants a left and a right buffer and gets the same one
    // twice.
    const int produced =
        stream.Channels == 2
            ? lame_encode_buffer_interleaved(stream.Flags.get(), pcm, frames, output,
                                             static_cast<int>(OutputBufferSize))
            : lame_encode_buffer(stream.Flags.get(), pcm, pcm, frames, output,
                                 static_cast<int>(OutputBufferSize));
    if (produced < 0) {
        return produced == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT;
    }
    *outputBytes = static_cast<uint32_t>(produced);
    return BE_ERR_SUCCESSFUL;
}

} // namespace

LAME_ENC_API void beVersion(TBeVersion* version) {
    if (version == nullptr) {
        return;
    }
    *version = TBeVersion{};
    lame_version_t engine{};
    get_lame_version_numerical(&engine);
    version->DLLMajorVersion = DllMajorVersion;
    version->DLLMinorVersion = DllMinorVersion;
    version->MajorVersion = static_cast<uint8_t>(engine.major);
    version->MinorVersion = static_cast<uint8_t>(engine.minor);
    version->AlphaLevel = static_cast<uint8_t>(engine.alpha);
    version->BetaLevel = static_cast<uint8_t>(engine.beta);
    // The record was zeroed above and the last byte is left alone, so even a cut address ends in a
    // zero.
    std::strncpy(version->HomePage, get_lame_url(), sizeof(version->HomePage) - 1);
}

LAME_ENC_API uint32_t beInitStream(const TBeConfig* config, uint32_t* samplesPerChunk,
                                   uint32_t* outputBufferSize, HBE_STREAM* stream) {
    try {
        return InitStream(config, samplesPerChunk, outputBufferSize, stream);
    } catch (...) {
        return BE_ERR_NO_MORE_HANDLES;
    }
}

LAME_ENC_API uint32_t beEncodeChunk(HBE_STREAM handle, uint32_t sampleCount, const int16_t* samples,
                                    uint8_t* output, uint32_t* outputBytes) {
    if ((samples == nullptr && sampleCount != 0) || output == nullptr || outputBytes == nullptr) {
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    try {
        auto stream = FindStream(handle);
        if (!stream || stream->Flushed) {
            return BE_ERR_INVALID_HANDLE;
        }
        return EncodeChunk(*stream, std::span(samples, sampleCount), output, outputBytes);
    } catch (...) {
        return BE_ERR_BUFFER_TOO_SMALL;
    }
}

// Ends the encoding by having the engine write the frames it still buffers. The handle remains in
// the table, but further chunks and a second flush get BE_ERR_INVALID_HANDLE.
LAME_ENC_API uint32_t beDeinitStream(HBE_STREAM handle, uint8_t* output, uint32_t* outputBytes) {
    if (output == nullptr || outputBytes == nullptr) {
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    auto stream = FindStream(handle);
    if (!stream || stream->Flushed) {
        return BE_ERR_INVALID_HANDLE;
    }
    // Set before the flush, so even a failed one cannot be repeated.
    stream->Flushed = true;
    const int produced =
        lame_encode_flush(stream->Flags.get(), output, static_cast<int>(OutputBufferSize));
    if (produced < 0) {
        return produced == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT;
    }
    *outputBytes = static_cast<uint32_t>(produced);
    return BE_ERR_SUCCESSFUL;
}

LAME_ENC_API uint32_t beCloseStream(HBE_STREAM handle) {
    // Declared before the guard and so destroyed after the lock is released; closing the engine
    // does not hold up other streams.
    std::shared_ptr<TStream> closed;
    auto& streams = Streams();
    std::lock_guard guard(streams.Lock);
    auto it = streams.Open.find(handle);
    if (it == streams.Open.end()) {
        return BE_ERR_INVALID_HANDLE;
    }
    closed = std::move(it->second);
    streams.Open.erase(it);
    return BE_ERR_SUCCESSFUL;
}

// These break the build when an entry point drifts from the pointer type that loading code calls
// it through.
static_assert(std::is_same_v<decltype(&beVersion), TBeVersionProc>);
static_assert(std::is_same_v<decltype(&beInitStream), TBeInitStream>);
static_assert(std::is_same_v<decltype(&beEncodeChunk), TBeEncodeChunk>);
static_assert(std::is_same_v<decltype(&beDeinitStream), TBeDeinitStream>);
static_assert(std::is_same_v<decltype(&beCloseStream), TBeCloseStream>);

/*
 * Converts wave audio to PCM in software behind the Windows ACM functions. Describe turns a source
 * format into a TCodec or refuses it, and the later steps rely on the block sizes it has checked.
 * acmFormatSuggest names the PCM format a source converts to, acmStreamOpen accepts just that pair
 * and keeps the TCodec, and acmStreamConvert decodes whole blocks from prepared headers. Blocks do
 * not depend on each other, so a stream holds no audio state between calls. A locked set of open
 * streams decides which handles are valid.
 */
#include "platform/Acm.h"

#include "platform/LittleEndian.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <vector>

namespace {

// The largest format the drivers take: Microsoft ADPCM with its seven coefficient pairs.
constexpr uint32_t MaxFormatSize = sizeof(TWaveFormatEx) + 4 + 7 * 4;

constexpr std::array<int16_t, 89> ImaSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// How a code moves the step index. Bit 3 is only the sign, so both halves are equal: small codes
// lower the index by 1, large ones raise it by up to 8.
constexpr std::array<int8_t, 16> ImaIndexSteps = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                  -1, -1, -1, -1, 2, 4, 6, 8};
// Largest MS ADPCM step, 2796202: times 768, the biggest factor below, it still fits in 32 bits.
constexpr int64_t MaxMsDelta = INT32_MAX / 768;
// Step factors in 1/256: 230 shrinks the step to about 0.9 of its size, 768 triples it. The index
// is the raw code, where 8 to 15 stand for -8 to -1.
constexpr std::array<int32_t, 16> MsAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                                  768, 614, 512, 409, 307, 230, 230, 230};

// What one stream converts: whole source blocks of SamplesPerBlock frames each.
struct TCodec {
    uint16_t Tag = 0;
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint16_t BlockAlign = 0;
    uint16_t SourceBits = 0;
    uint16_t TargetBits = 16;
    uint32_t SamplesPerBlock = 1;
    std::vector<std::pair<int32_t, int32_t>> Coefficients;

    // Not 0 for a codec from Describe, so callers can divide by it. Mono IMA blocks of 256 bytes
    // hold 505 frames, hence 1010 bytes.
    uint32_t TargetBlockBytes() const { return SamplesPerBlock * Channels * (TargetBits / 8); }
};

// Writes the sample's low 16 bits and moves past them.
void Put16(uint8_t*& out, int32_t sample) {
    LittleEndian::Put(out, static_cast<uint16_t>(sample));
    out += sizeof(uint16_t);
}

// The source formats the drivers decode, with their block geometry; none for the others.
std::optional<TCodec> Describe(const TWaveFormatEx& format) {
    TCodec codec;
    codec.Tag = format.FormatTag;
    codec.Channels = format.Channels;
    codec.SampleRate = format.SamplesPerSec;
    codec.BlockAlign = format.BlockAlign;
    codec.SourceBits = format.BitsPerSample;
    const uint32_t channels = format.Channels;
    // A zero BlockAlign is refused because acmStreamSize and acmStreamConvert divide by it. The
    // ADPCM decoders have room for two channels.
    if (channels < 1 || channels > 2 || format.SamplesPerSec == 0 || format.BlockAlign == 0) {
        return std::nullopt;
    }
    switch (format.FormatTag) {
    case WAVE_FORMAT_PCM:
        if ((format.BitsPerSample != 8 && format.BitsPerSample != 16) ||
            format.BlockAlign != channels * format.BitsPerSample / 8) {
            return std::nullopt;
        }
        // PCM is copied as it stands, so 8-bit input stays 8-bit; the other formats become 16-bit.
        codec.TargetBits = format.BitsPerSample;
        return codec;
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
        if (format.BitsPerSample != 8 || format.BlockAlign != channels) {
            return std::nullopt;
        }
        return codec;
    case WAVE_FORMAT_IEEE_FLOAT:
        if (format.BitsPerSample != 32 || format.BlockAlign != channels * 4) {
            return std::nullopt;
        }
        return codec;
    case WAVE_FORMAT_IMA_ADPCM:
        // A 4-byte header per channel, then channels' nibbles in groups of 4 bytes.
        if (format.BitsPerSample != 4 || format.BlockAlign <= 4 * channels ||
            (format.BlockAlign - 4 * channels) % (4 * channels) != 0) {
            return std::nullopt;
        }
        // Two samples per data byte, shared among the channels, plus the one in the header. Mono
        // with 256 bytes: 252 * 2 + 1 = 505; stereo with 2048 bytes: 2040 * 2 / 2 + 1 = 2041.
        codec.SamplesPerBlock = (format.BlockAlign - 4 * channels) * 2 / channels + 1;
        return codec;
    case WAVE_FORMAT_ADPCM: {
        // A 7-byte header per channel, then interleaved nibbles; the extra bytes hold the
        // samples per block, the coefficient count and the coefficient pairs.
        if (format.BitsPerSample != 4 || format.BlockAlign < 7 * channels || format.ExtraSize < 4 ||
            sizeof(TWaveFormatEx) + format.ExtraSize > MaxFormatSize) {
            return std::nullopt;
        }
        // The extra bytes directly follow the fixed structure, so the caller's memory must really
        // reach ExtraSize bytes past it.
        const auto* extra = reinterpret_cast<const uint8_t*>(&format) + sizeof(TWaveFormatEx);
        const uint32_t count = LittleEndian::Get<uint16_t>(extra + 2);
        // DecodeMsAdpcm falls back to pair 0, so one pair must exist. Seven pairs need 4 + 28 = 32
        // extra bytes, just what MaxFormatSize allows.
        if (count < 1 || 4 + 4 * count > format.ExtraSize) {
            return std::nullopt;
        }
        for (uint32_t i = 0; i < count; ++i) {
            codec.Coefficients.emplace_back(
                static_cast<int16_t>(LittleEndian::Get<uint16_t>(extra + 4 + 4 * i)),
                static_cast<int16_t>(LittleEndian::Get<uint16_t>(extra + 6 + 4 * i)));
        }
        // The header carries two samples per channel. Mono with 256 bytes: 249 * 2 + 2 = 500. The
        // count is derived from BlockAlign, not from the field in the extra bytes.
        codec.SamplesPerBlock = (format.BlockAlign - 7 * channels) * 2 / channels + 2;
        return codec;
    }
    default:
        return std::nullopt;
    }
}

// Expands one A-law byte. The XOR undoes the inversion of every other bit; then the low 4 bits
// give the position in a segment, the next 3 the segment, and a set top bit means positive.
// Example: 0x80 becomes 0xD5, so 80 + 264 = 344, shifted left by 4 for segment 5, gives 5504.
int32_t ALawToLinear(uint8_t value) {
    value ^= 0x55;
    int32_t magnitude = (value & 0x0F) << 4;
    const int segment = (value & 0x70) >> 4;
    magnitude += segment == 0 ? 8 : 0x108;
    if (segment > 1) {
        magnitude <<= segment - 1;
    }
    return (value & 0x80) != 0 ? magnitude : -magnitude;
}

// Expands one mu-law byte, which is stored with its bits inverted. The bias is part of the coded
// value and comes off after the shift: 0x80 inverts to 0x7F, (120 + 132) << 7 is 32256, and less
// 132 that is 32124.
int32_t MuLawToLinear(uint8_t value) {
    constexpr int32_t Bias = 0x84;
    value = static_cast<uint8_t>(~value);
    const int32_t magnitude = (((value & 0x0F) << 3) + Bias) << ((value & 0x70) >> 4);
    return (value & 0x80) != 0 ? Bias - magnitude : magnitude - Bias;
}

int32_t FloatToLinear(const uint8_t* bytes) {
    const uint32_t bits = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                          (static_cast<uint32_t>(bytes[2]) << 16) |
                          (static_cast<uint32_t>(bytes[3]) << 24);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // NaN would pass through the clamp, and converting it to an integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // Rounds to the nearest integer, halves upward: 0.5 gives 16384, while 1.0 gives 32768 and is
    // clamped to 32767. The clamp has to come before the conversion, which is undefined for values
    // out of range.
    const double scaled = std::floor(static_cast<double>(value) * 32768.0 + 0.5);
    return static_cast<int32_t>(std::clamp(scaled, -32768.0, 32767.0));
}

int32_t Clamp16(int32_t value) {
    return std::clamp(value, -32768, 32767);
}

struct TImaChannel {
    int32_t Predictor;
    int32_t Index;

    // Moves the predictor by about (2 * magnitude + 1) / 8 of the step. Each part is truncated on
    // its own, so a single multiplication would give other samples. At index 0 the step is 7: code
    // 7 adds 0 + 7 + 3 + 1 = 11 and moves the index to 8.
    int32_t Decode(uint8_t nibble) {
        const int32_t step = ImaSteps[static_cast<size_t>(Index)];
        int32_t difference = step >> 3;
        if ((nibble & 4) != 0) {
            difference += step;
        }
        if ((nibble & 2) != 0) {
            difference += step >> 1;
        }
        if ((nibble & 1) != 0) {
            difference += step >> 2;
        }
        Predictor = Clamp16((nibble & 8) != 0 ? Predictor - difference : Predictor + difference);
        Index = std::clamp(Index + ImaIndexSteps[nibble], 0, 88);
        return Predictor;
    }
};

void DecodeIma(const TCodec& codec, const uint8_t* block, uint8_t* out) {
    const uint32_t channels = codec.Channels;
    std::array<TImaChannel, 2> state{};
    for (uint32_t c = 0; c < channels; ++c) {
        state[c].Predictor = static_cast<int16_t>(LittleEndian::Get<uint16_t>(block + 4 * c));
        const int32_t index = block[4 * c + 2];
        // An index past 88 would read outside ImaSteps, so such a block starts at the smallest
        // step.
        state[c].Index = index > 88 ? 0 : index;
        // The header's sample is itself the first output frame, not just a starting value.
        Put16(out, state[c].Predictor);
    }
    // Every channel's samples after the first come in groups of 8 (4 bytes), channel after
    // channel; the output interleaves them again.
    std::array<int32_t, 16> group{};
    const uint8_t* data = block + 4 * channels;
    const uint32_t groups = (codec.SamplesPerBlock - 1) / 8;
    for (uint32_t g = 0; g < groups; ++g) {
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t i = 0; i < 4; ++i) {
                const uint8_t byte = *data++;
                // The low nibble is the earlier sample. In stereo, the second channel's first byte
                // fills places 1 and 3 of the group.
                group[(2 * i) * channels + c] = state[c].Decode(byte & 0x0F);
                group[(2 * i + 1) * channels + c] = state[c].Decode(byte >> 4);
            }
        }
        for (uint32_t i = 0; i < 8 * channels; ++i) {
            Put16(out, group[i]);
        }
    }
}

// Predicts each sample from the two before it in the same channel, then corrects it by the signed
// code times the step. The header groups its fields by kind, not by channel: in stereo the
// predictors start at byte 0, the steps at 2, Sample1 at 6 and Sample2 at 10.
void DecodeMsAdpcm(const TCodec& codec, const uint8_t* block, uint8_t* out) {
    const uint32_t channels = codec.Channels;
    struct TChannel {
        int32_t First, Second, Delta, Sample1, Sample2;
    };
    std::array<TChannel, 2> state{};
    for (uint32_t c = 0; c < channels; ++c) {
        const uint32_t predictor = block[c];
        const auto& pair =
            codec.Coefficients[predictor < codec.Coefficients.size() ? predictor : 0];
        state[c].First = pair.first;
        state[c].Second = pair.second;
        state[c].Delta =
            static_cast<int16_t>(LittleEndian::Get<uint16_t>(block + channels + 2 * c));
        state[c].Sample1 =
            static_cast<int16_t>(LittleEndian::Get<uint16_t>(block + 3 * channels + 2 * c));
        state[c].Sample2 =
            static_cast<int16_t>(LittleEndian::Get<uint16_t>(block + 5 * channels + 2 * c));
    }
    // Sample2 is the older of the two, so it goes out first.
    for (uint32_t c = 0; c < channels; ++c) {
        Put16(out, state[c].Sample2);
    }
    for (uint32_t c = 0; c < channels; ++c) {
        Put16(out, state[c].Sample1);
    }
    const uint8_t* data = block + 7 * channels;
    const uint32_t nibbles = (codec.SamplesPerBlock - 2) * channels;
    for (uint32_t n = 0; n < nibbles; ++n) {
        // Codes alternate between the channels, high nibble first, so in stereo each byte holds
        // one left and one right sample.
        TChannel& ch = state[n % channels];
        const uint8_t byte = data[n / 2];
        const int32_t code = (n % 2 == 0) ? byte >> 4 : byte & 0x0F;
        // Divided, not shifted: the prediction rounds toward zero, as the system's codec does.
        const int64_t predicted =
            (int64_t{ch.Sample1} * ch.First + int64_t{ch.Sample2} * ch.Second) / 256;
        // Example: with the pair 256 and 0, Sample1 100, Delta 16 and code 15, which means -1, the
        // prediction is 100 and the sample 84. The step then becomes 230 * 16 / 256 = 14 and is
        // raised to the minimum of 16.
        const int32_t sample = static_cast<int32_t>(std::clamp<int64_t>(
            predicted + int64_t{code >= 8 ? code - 16 : code} * ch.Delta, -32768, 32767));
        // A lying block can make the step grow without bound; real audio never comes near.
        ch.Delta = static_cast<int32_t>(std::clamp<int64_t>(
            (int64_t{MsAdaptation[static_cast<size_t>(code)]} * ch.Delta) >> 8, 16, MaxMsDelta));
        ch.Sample2 = ch.Sample1;
        ch.Sample1 = sample;
        Put16(out, sample);
    }
}

// Reads BlockAlign bytes and writes TargetBlockBytes() bytes without checking either buffer;
// acmStreamConvert picks the block count so that both fit.
void DecodeBlock(const TCodec& codec, const uint8_t* block, uint8_t* out) {
    switch (codec.Tag) {
    case WAVE_FORMAT_PCM:
        std::memcpy(out, block, codec.BlockAlign);
        return;
    case WAVE_FORMAT_ALAW:
        for (uint32_t c = 0; c < codec.Channels; ++c) {
            Put16(out, ALawToLinear(block[c]));
        }
        return;
    case WAVE_FORMAT_MULAW:
        for (uint32_t c = 0; c < codec.Channels; ++c) {
            Put16(out, MuLawToLinear(block[c]));
        }
        return;
    case WAVE_FORMAT_IEEE_FLOAT:
        for (uint32_t c = 0; c < codec.Channels; ++c) {
            Put16(out, FloatToLinear(block + 4 * c));
        }
        return;
    case WAVE_FORMAT_IMA_ADPCM:
        DecodeIma(codec, block, out);
        return;
    case WAVE_FORMAT_ADPCM:
        DecodeMsAdpcm(codec, block, out);
        return;
    default:
        return;
    }
}

// The PCM format a decodable source converts to.
TWaveFormatEx TargetOf(const TCodec& codec) {
    TWaveFormatEx target{};
    target.FormatTag = WAVE_FORMAT_PCM;
    target.Channels = codec.Channels;
    target.SamplesPerSec = codec.SampleRate;
    target.BitsPerSample = codec.TargetBits;
    target.BlockAlign = static_cast<uint16_t>(codec.Channels * codec.TargetBits / 8);
    target.AvgBytesPerSec = target.BlockAlign * codec.SampleRate;
    return target;
}

// AvgBytesPerSec and the extra size are left out, so a difference there does not make
// acmStreamOpen refuse the pair.
bool SameFormat(const TWaveFormatEx& a, const TWaveFormatEx& b) {
    return a.FormatTag == b.FormatTag && a.Channels == b.Channels &&
           a.SamplesPerSec == b.SamplesPerSec && a.BlockAlign == b.BlockAlign &&
           a.BitsPerSample == b.BitsPerSample;
}

struct TStreams {
    std::mutex Lock;
    std::set<const void*> Open;
};

TStreams& Streams() {
    static TStreams streams;
    return streams;
}

struct TAcmStream {
    TCodec Codec;
};

// The stream behind a handle, or none for a handle that is not open.
TAcmStream* Find(HACMSTREAM handle) {
    auto& streams = Streams();
    std::lock_guard guard(streams.Lock);
    return streams.Open.contains(handle) ? reinterpret_cast<TAcmStream*>(handle) : nullptr;
}

bool ValidHeader(const TAcmStreamHeader* header) {
    return header != nullptr && header->StructSize >= sizeof(TAcmStreamHeader) &&
           (header->Source != nullptr || header->SourceLength == 0) &&
           (header->Destination != nullptr || header->DestinationLength == 0);
}

} // namespace

extern "C" {

MMRESULT WINAPI acmMetrics(HACMOBJ, uint32_t metric, void* value) {
    if (value == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    if (metric != ACM_METRIC_MAX_SIZE_FORMAT) {
        return MMSYSERR_NOTSUPPORTED;
    }
    const uint32_t size = MaxFormatSize;
    std::memcpy(value, &size, sizeof size);
    return MMSYSERR_NOERROR;
}

// destination is both input and output: its flagged fields are demands compared with the target,
// then the target is copied over it. Each source has just one target, so a demand that differs,
// such as 8 bits from an IMA source, gives ACMERR_NOTPOSSIBLE.
MMRESULT WINAPI acmFormatSuggest(HACMDRIVER, const TWaveFormatEx* source,
                                 TWaveFormatEx* destination, uint32_t destinationSize,
                                 uint32_t flags) {
    constexpr uint32_t Known = ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NCHANNELS |
                               ACM_FORMATSUGGESTF_NSAMPLESPERSEC |
                               ACM_FORMATSUGGESTF_WBITSPERSAMPLE;
    if ((flags & ~Known) != 0) {
        return MMSYSERR_INVALFLAG;
    }
    if (source == nullptr || destination == nullptr || destinationSize < 16) {
        return MMSYSERR_INVALPARAM;
    }
    const auto codec = Describe(*source);
    if (!codec) {
        return ACMERR_NOTPOSSIBLE;
    }
    const TWaveFormatEx target = TargetOf(*codec);
    if (((flags & ACM_FORMATSUGGESTF_WFORMATTAG) != 0 &&
         destination->FormatTag != target.FormatTag) ||
        ((flags & ACM_FORMATSUGGESTF_NCHANNELS) != 0 && destination->Channels != target.Channels) ||
        ((flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) != 0 &&
         destination->SamplesPerSec != target.SamplesPerSec) ||
        ((flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) != 0 &&
         destination->BitsPerSample != target.BitsPerSample)) {
        return ACMERR_NOTPOSSIBLE;
    }
    // Cut to the caller's size, since a buffer of 16 bytes is accepted too.
    std::memcpy(destination, &target, std::min<size_t>(destinationSize, sizeof target));
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamOpen(HACMSTREAM* stream, HACMDRIVER, const TWaveFormatEx* source,
                              const TWaveFormatEx* destination, const void* filter, uintptr_t,
                              uintptr_t, uint32_t flags) {
    constexpr uint32_t Known =
        ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_ASYNC | ACM_STREAMOPENF_NONREALTIME;
    if ((flags & ~Known) != 0) {
        return MMSYSERR_INVALFLAG;
    }
    // The conversion runs entirely inside acmStreamConvert and no callback is kept, so
    // asynchronous streams are refused, as are filters.
    if ((flags & ACM_STREAMOPENF_ASYNC) != 0 || filter != nullptr) {
        return MMSYSERR_NOTSUPPORTED;
    }
    if (source == nullptr || destination == nullptr ||
        ((flags & ACM_STREAMOPENF_QUERY) == 0 && stream == nullptr)) {
        return MMSYSERR_INVALPARAM;
    }
    if (stream != nullptr) {
        *stream = nullptr;
    }
    auto codec = Describe(*source);
    // Only the sample encoding can change; rate and channel count must stay those of the source.
    if (!codec || !SameFormat(*destination, TargetOf(*codec))) {
        return ACMERR_NOTPOSSIBLE;
    }
    // A query ends here, after the same format checks as a real open but with no stream created.
    if ((flags & ACM_STREAMOPENF_QUERY) != 0) {
        return MMSYSERR_NOERROR;
    }
    auto* opened = new (std::nothrow) TAcmStream{std::move(*codec)};
    if (opened == nullptr) {
        return MMSYSERR_NOMEM;
    }
    auto& streams = Streams();
    std::lock_guard guard(streams.Lock);
    streams.Open.insert(opened);
    *stream = reinterpret_cast<HACMSTREAM>(opened);
    return MMSYSERR_NOERROR;
}

// Rounds down to whole blocks in both directions. With mono IMA blocks of 256 bytes, 1000 source
// bytes are 3 blocks and give 3030; a destination of 3000 bytes has room for 2 blocks and gives
// 512.
MMRESULT WINAPI acmStreamSize(HACMSTREAM stream, uint32_t input, uint32_t* output, uint32_t flags) {
    const TAcmStream* opened = Find(stream);
    if (opened == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (output == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    const TCodec& codec = opened->Codec;
    uint64_t size;
    if (flags == ACM_STREAMSIZEF_SOURCE) {
        size = uint64_t{input / codec.BlockAlign} * codec.TargetBlockBytes();
    } else if (flags == ACM_STREAMSIZEF_DESTINATION) {
        size = uint64_t{input / codec.TargetBlockBytes()} * codec.BlockAlign;
    } else {
        return MMSYSERR_INVALFLAG;
    }
    // ADPCM grows nearly fourfold, so a large 32-bit input can give a size that no longer fits in
    // 32 bits.
    if (size > UINT32_MAX) {
        return ACMERR_NOTPOSSIBLE;
    }
    *output = static_cast<uint32_t>(size);
    return MMSYSERR_NOERROR;
}

// Only sets the mark that acmStreamConvert insists on; no memory is copied or locked.
MMRESULT WINAPI acmStreamPrepareHeader(HACMSTREAM stream, TAcmStreamHeader* header,
                                       uint32_t flags) {
    if (Find(stream) == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (flags != 0) {
        return MMSYSERR_INVALFLAG;
    }
    if (!ValidHeader(header)) {
        return MMSYSERR_INVALPARAM;
    }
    header->Status |= ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamConvert(HACMSTREAM stream, TAcmStreamHeader* header, uint32_t flags) {
    const TAcmStream* opened = Find(stream);
    if (opened == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    constexpr uint32_t Known =
        ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;
    if ((flags & ~Known) != 0) {
        return MMSYSERR_INVALFLAG;
    }
    if (!ValidHeader(header)) {
        return MMSYSERR_INVALPARAM;
    }
    if ((header->Status & ACMSTREAMHEADER_STATUSF_PREPARED) == 0) {
        return ACMERR_UNPREPARED;
    }
    // Every block starts afresh, so only whole blocks convert, with or without the flag.
    const TCodec& codec = opened->Codec;
    // The smaller side decides. With mono IMA blocks of 256 bytes, a source of 700 and a
    // destination of 1500 allow 2 and 1 blocks, so one is converted and 256 and 1010 bytes are
    // reported as used. The caller has to pass the rest again; no block at all still counts as
    // success.
    const uint32_t blocks = std::min(header->SourceLength / codec.BlockAlign,
                                     header->DestinationLength / codec.TargetBlockBytes());
    for (uint32_t b = 0; b < blocks; ++b) {
        DecodeBlock(codec, header->Source + size_t{b} * codec.BlockAlign,
                    header->Destination + size_t{b} * codec.TargetBlockBytes());
    }
    header->SourceLengthUsed = blocks * codec.BlockAlign;
    header->DestinationLengthUsed = blocks * codec.TargetBlockBytes();
    header->Status |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamUnprepareHeader(HACMSTREAM stream, TAcmStreamHeader* header,
                                         uint32_t flags) {
    if (Find(stream) == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (flags != 0) {
        return MMSYSERR_INVALFLAG;
    }
    // The buffers are not checked here, as taking the mark off does not touch them.
    if (header == nullptr || header->StructSize < sizeof(TAcmStreamHeader)) {
        return MMSYSERR_INVALPARAM;
    }
    if ((header->Status & ACMSTREAMHEADER_STATUSF_PREPARED) == 0) {
        return ACMERR_UNPREPARED;
    }
    header->Status &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamClose(HACMSTREAM stream, uint32_t flags) {
    if (flags != 0) {
        return MMSYSERR_INVALFLAG;
    }
    auto& streams = Streams();
    std::lock_guard guard(streams.Lock);
    // Erasing under the lock also tells whether the handle was open, so of two closes only one
    // reaches the delete.
    if (streams.Open.erase(stream) == 0) {
        return MMSYSERR_INVALHANDLE;
    }
    delete reinterpret_cast<TAcmStream*>(stream);
    return MMSYSERR_NOERROR;
}
}

#pragma once

#include <cstddef>
#include <cstdint>

// The classic MP3 encoder library interface: records, error codes and entry points, shared by
// the library (Lame_enc) and the code that loads it at run time. All records are packed and
// little-endian; none holds a pointer, so their sizes are the same on every build.

// Error codes of the entry points.
inline constexpr uint32_t BE_ERR_SUCCESSFUL = 0;
inline constexpr uint32_t BE_ERR_INVALID_FORMAT = 1;
inline constexpr uint32_t BE_ERR_INVALID_FORMAT_PARAMETERS = 2;
inline constexpr uint32_t BE_ERR_NO_MORE_HANDLES = 3;
inline constexpr uint32_t BE_ERR_INVALID_HANDLE = 4;
inline constexpr uint32_t BE_ERR_BUFFER_TOO_SMALL = 5;

// Configuration kind of the only record layout the library reads.
inline constexpr uint32_t BE_CONFIG_LAME = 256;
inline constexpr uint32_t BE_CONFIG_VERSION = 1;
inline constexpr uint32_t BE_CONFIG_SIZE = 331;

// Channel modes (TBeConfig::Mode).
inline constexpr int32_t BE_MP3_MODE_STEREO = 0;
inline constexpr int32_t BE_MP3_MODE_JSTEREO = 1;
inline constexpr int32_t BE_MP3_MODE_DUALCHANNEL = 2;
inline constexpr int32_t BE_MP3_MODE_MONO = 3;

// Quality presets (TBeConfig::Preset); BE_PRESET_NONE keeps the library's defaults.
inline constexpr int32_t BE_PRESET_NONE = -1;
inline constexpr int32_t BE_PRESET_NORMAL_QUALITY = 0;
inline constexpr int32_t BE_PRESET_LOW_QUALITY = 1;
inline constexpr int32_t BE_PRESET_HIGH_QUALITY = 2;
inline constexpr int32_t BE_PRESET_VOICE_QUALITY = 3;

// Most frames (samples per channel) one beEncodeChunk call takes: the output buffer size that
// beInitStream reports is the worst case for this many. Any 16-bit chunk of bytes fits.
inline constexpr uint32_t BE_MAX_CHUNK_FRAMES = 32768;

// Stream handles are small numbers; 0 is never a stream.
using HBE_STREAM = uint32_t;

#pragma pack(push, 1)

// Version 1 of the configuration record. Booleans are 32-bit, non-zero for true. Bytes after
// the listed fields are reserved and must be zero.
struct TBeConfig {
    uint32_t Config;        // BE_CONFIG_LAME
    uint32_t StructVersion; // BE_CONFIG_VERSION
    uint32_t StructSize;    // BE_CONFIG_SIZE
    uint32_t SampleRate;
    uint32_t ReSampleRate; // 0: the library chooses the output rate
    int32_t Mode;
    uint32_t Bitrate;    // CBR rate, or the lowest rate with VBR (kbit/s)
    uint32_t MaxBitrate; // highest rate with VBR
    int32_t Preset;
    uint32_t MpegVersion;
    uint32_t PsyModel;
    uint32_t Emphasis;
    int32_t Private;
    int32_t CRC;
    int32_t Copyright;
    int32_t Original;
    int32_t WriteVBRHeader;
    int32_t EnableVBR;
    int32_t VBRQuality; // 0 (best) to 9
    uint8_t Reserved[BE_CONFIG_SIZE - 76];
};

struct TBeVersion {
    uint8_t DLLMajorVersion;
    uint8_t DLLMinorVersion;
    uint8_t MajorVersion; // of the encoder engine
    uint8_t MinorVersion;
    uint8_t Day; // release date of the engine, 0 when unknown
    uint8_t Month;
    uint16_t Year;
    char HomePage[129]; // zero-terminated
    uint8_t AlphaLevel;
    uint8_t BetaLevel;
    uint8_t MMXEnabled;
    uint8_t Reserved[125];
};

#pragma pack(pop)

static_assert(sizeof(TBeConfig) == 331);
static_assert(offsetof(TBeConfig, SampleRate) == 12);
static_assert(offsetof(TBeConfig, Mode) == 20);
static_assert(offsetof(TBeConfig, Preset) == 32);
static_assert(offsetof(TBeConfig, Private) == 48);
static_assert(offsetof(TBeConfig, WriteVBRHeader) == 64);
static_assert(offsetof(TBeConfig, VBRQuality) == 72);
static_assert(sizeof(TBeVersion) == 265);
static_assert(offsetof(TBeVersion, HomePage) == 8);

// The entry points, with the C calling convention. Sample counts are 16-bit samples over all
// channels (interleaved left first); byte counts are bytes of MP3 data. The output buffer of
// beEncodeChunk and beDeinitStream must hold the size that beInitStream reported.
extern "C" {
using TBeInitStream = uint32_t (*)(const TBeConfig* config, uint32_t* samplesPerChunk,
                                   uint32_t* outputBufferSize, HBE_STREAM* stream);
using TBeEncodeChunk = uint32_t (*)(HBE_STREAM stream, uint32_t sampleCount, const int16_t* samples,
                                    uint8_t* output, uint32_t* outputBytes);
using TBeDeinitStream = uint32_t (*)(HBE_STREAM stream, uint8_t* output, uint32_t* outputBytes);
using TBeCloseStream = uint32_t (*)(HBE_STREAM stream);
using TBeVersionProc = void (*)(TBeVersion* version);
}

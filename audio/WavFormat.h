#pragma once

#include "audio/AudioMessages.h"
#include "platform/LittleEndian.h"
#include "platform/WaveFormatTags.h"

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What every WAV reader and writer of the audio layer shares: little-endian byte helpers, the
// chunk identifiers, the format block, the canonical 44-byte header and the one gate that decides
// which formats an operation can read.

// A WAV file operation that cannot go on: a file that cannot be created or opened, a read that
// runs past what a file or a model holds, a format its arithmetic cannot use.
class EWavError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TWavBytes = std::vector<uint8_t>;

inline uint16_t GetUInt16(const uint8_t* bytes) {
    return LittleEndian::Get<uint16_t>(bytes);
}
inline uint32_t GetUInt32(const uint8_t* bytes) {
    return LittleEndian::Get<uint32_t>(bytes);
}
inline void PutUInt32(uint8_t* bytes, uint32_t value) {
    LittleEndian::Put(bytes, value);
}
inline void AppendUInt16(TWavBytes& out, uint16_t value) {
    LittleEndian::Append(out, value);
}
inline void AppendUInt32(TWavBytes& out, uint32_t value) {
    LittleEndian::Append(out, value);
}
void AppendId(TWavBytes& out, std::string_view id);

// The identifiers as files spell them.
namespace ChunkId {
inline constexpr std::string_view Riff = "RIFF";
inline constexpr std::string_view Wave = "WAVE";
inline constexpr std::string_view Format = "fmt ";
inline constexpr std::string_view Data = "data";
inline constexpr std::string_view Fact = "fact";
inline constexpr std::string_view Cue = "cue ";
inline constexpr std::string_view Plst = "plst";
inline constexpr std::string_view List = "LIST";
inline constexpr std::string_view Adtl = "adtl";
inline constexpr std::string_view Label = "labl";
inline constexpr std::string_view LabeledText = "ltxt";
inline constexpr std::string_view Note = "note";
inline constexpr std::string_view Smpl = "smpl";
inline constexpr std::string_view Inst = "inst";
} // namespace ChunkId

// The chunks the model knows, numbered as the model's chunk index counts them.
enum class TChunkKind : int32_t {
    Other = -1,
    Riff = 0,
    Wave,
    Format,
    Data,
    Fact,
    Cue,
    Plst,
    List,
    Label,
    LabeledText,
    Note,
    Smpl,
    Inst,
};

// Compared without regard to letter case; Other for anything else.
TChunkKind ChunkKindOf(std::string_view identifier);
// The four bytes as they stand, exactly.
bool IsId(const uint8_t* bytes, std::string_view identifier);

// The first 16 bytes of a "fmt " chunk.
struct TWavFormat {
    uint16_t FormatTag = 0;
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;

    bool operator==(const TWavFormat&) const = default;
};
static_assert(sizeof(TWavFormat) == 16);

inline constexpr size_t FormatBlockSize = 16;

TWavFormat ReadFormatBlock(std::span<const uint8_t, FormatBlockSize> bytes);
void AppendFormatBlock(TWavBytes& out, const TWavFormat& format);
// Tag 1 with block align and bytes per second worked out from the three values; values too
// large for their fields are held at the field's largest value.
TWavFormat PcmFormat(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample);

// The format as the readers treat it, given the fmt chunk's bytes after the format block: an
// extensible block of 8- or 16-bit PCM in one or two channels is plain PCM (tag 1); any other
// extensible layout keeps its tag, which the format gate refuses by what it holds.
TWavFormat ResolveExtensible(const TWavFormat& format, std::span<const uint8_t> extra);

inline constexpr size_t CanonicalHeaderSize = 44;

// "RIFF", 36 + dataSize, "WAVE", a 16-byte "fmt " chunk holding format, "data", dataSize.
std::array<uint8_t, CanonicalHeaderSize> CanonicalHeader(const TWavFormat& format,
                                                         uint32_t dataSize);

// What an operation needs of a format, each level including the ones before it.
enum class TFormatNeed {
    // Its values can be described and timed: channels, rate, block align and bytes per second
    // are not 0, and PCM samples have a width.
    Described,
    // Whole sample frames can be cut and joined under a canonical header: uncompressed samples
    // whose block align is a frame of the stated width.
    Frames,
    // The samples can be read as values and their channels converted: 8- or 16-bit mono or
    // stereo.
    Samples,
};

// Why a format was refused; None when it passes.
enum class TFormatFault {
    None,
    NoChannels,
    NoSampleRate,
    NoBlockAlign,
    NoByteRate,
    NoSampleWidth,
    Compressed,
    OddSampleWidth,
    BlockAlignMismatch,
    NotEightOrSixteenBits,
    NotMonoOrStereo,
    // An extensible layout other than 8- or 16-bit PCM in one or two channels.
    ExtensibleLayout,
};

TFormatFault CheckFormat(const TWavFormat& format, TFormatNeed need);
// The one text of each reason, for messages.
std::string_view FormatFaultText(TFormatFault fault);
// The same, naming what the format holds where the reason depends on it.
std::string FormatFaultText(TFormatFault fault, const TWavFormat& format);
// EWavError "<what>: <reason>" when the format does not pass.
void RequireFormat(const TWavFormat& format, TFormatNeed need, std::string_view what);

// EWavError when an existing file at `fileName` may not be replaced: it is read-only, or it is
// a folder.
void CheckReplaceable(const std::string& fileName);

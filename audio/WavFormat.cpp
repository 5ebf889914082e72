/*
 * Turns the raw bytes of a WAV header into a TWavFormat and back, and decides whether an operation
 * may use that format. ReadFormatBlock parses the 16 bytes, ResolveExtensible then rewrites the
 * tag of simple extensible PCM, and CheckFormat judges the result. A format has to be resolved
 * before it is checked, because the gate refuses any tag that is still extensible. RequireFormat
 * turns a fault into an EWavError worded by FormatFaultText. No state is kept between calls, and
 * CheckReplaceable is the one function that asks the file system.
 */
#include "audio/WavFormat.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

void AppendId(TWavBytes& out, std::string_view id) {
    out.insert(out.end(), id.begin(), id.end());
}

namespace {

// Identifiers are ASCII; the resynchronising walk asks for every byte of a file, so this stays
// clear of the locale.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// An extensible tag counts as neither, so CheckFormat skips the sample width test for it and goes
// on to report the layout instead.
bool Uncompressed(const TWavFormat& format) {
    return format.FormatTag == WAVE_FORMAT_PCM || format.FormatTag == WAVE_FORMAT_IEEE_FLOAT;
}

} // namespace

TChunkKind ChunkKindOf(std::string_view identifier) {
    // The order must match TChunkKind from Riff = 0 on, because the index found is cast straight
    // to the enum: "fmt " is at index 2, which is Format. Entries are lower case, as the input is
    // lowered before the search.
    static constexpr std::array<std::string_view, 13> Ids = {"riff", "wave", "fmt ", "data", "fact",
                                                             "cue ", "plst", "list", "labl", "ltxt",
                                                             "note", "smpl", "inst"};
    // Also keeps the transform below inside its four-byte buffer.
    if (identifier.size() != 4) {
        return TChunkKind::Other;
    }
    std::array<char, 4> lower;
    std::ranges::transform(identifier, lower.begin(), LowerAscii);
    const auto found = std::ranges::find(Ids, std::string_view(lower.data(), lower.size()));
    return found == Ids.end() ? TChunkKind::Other : static_cast<TChunkKind>(found - Ids.begin());
}

// Both sides must hold at least four bytes, since neither length is tested here.
bool IsId(const uint8_t* bytes, std::string_view identifier) {
    return std::memcmp(bytes, identifier.data(), 4) == 0;
}

TWavFormat ReadFormatBlock(std::span<const uint8_t, FormatBlockSize> bytes) {
    const uint8_t* at = bytes.data();
    return {GetUInt16(at),     GetUInt16(at + 2),  GetUInt32(at + 4),
            GetUInt32(at + 8), GetUInt16(at + 12), GetUInt16(at + 14)};
}

void AppendFormatBlock(TWavBytes& out, const TWavFormat& format) {
    AppendUInt16(out, format.FormatTag);
    AppendUInt16(out, format.Channels);
    AppendUInt32(out, format.SamplesPerSec);
    AppendUInt32(out, format.AvgBytesPerSec);
    AppendUInt16(out, format.BlockAlign);
    AppendUInt16(out, format.BitsPerSample);
}

TWavFormat PcmFormat(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample) {
    // The product is taken in 64 bits and limited before narrowing, so large values stop at 65535
    // instead of wrapping: 32 bits * 20000 channels / 8 is 80000 and becomes 65535. 16-bit stereo
    // gives 4. The division rounds down, so 12-bit mono gives 1.
    const auto blockAlign = static_cast<uint16_t>(
        std::min<uint64_t>(uint64_t{bitsPerSample} * channels / 8, UINT16_MAX));
    // Builds on the block align already limited above: 4 * 44100 is 176400.
    const auto byteRate =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t{blockAlign} * sampleRate, UINT32_MAX));
    return {WAVE_FORMAT_PCM, channels, sampleRate, byteRate, blockAlign, bitsPerSample};
}

TWavFormat ResolveExtensible(const TWavFormat& format, std::span<const uint8_t> extra) {
    // The size of the extension, valid bits, channel mask, then a GUID whose first four bytes
    // are the plain format tag and whose last twelve are the same for every tag.
    static constexpr std::array<uint8_t, 12> GuidTail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                         0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    constexpr size_t LayoutSize = 24;
    // The length test has to come first, as the later reads reach up to byte 24 of extra. The
    // stored extension size does not count its own two bytes, hence 22 as its minimum. The GUID
    // starts at offset 8, so its constant tail starts at 12.
    if (format.FormatTag != WAVE_FORMAT_EXTENSIBLE || extra.size() < LayoutSize ||
        GetUInt16(extra.data()) < LayoutSize - 2 ||
        !std::ranges::equal(extra.subspan(12, GuidTail.size()), GuidTail)) {
        return format;
    }
    const uint32_t subformat = GetUInt32(extra.data() + 8);
    const uint16_t validBits = GetUInt16(extra.data() + 2);
    // Valid bits may be fewer than the container width, or 0, but not more. 24-bit samples or six
    // channels keep the extensible tag.
    const bool plain =
        subformat == WAVE_FORMAT_PCM && (format.BitsPerSample == 8 || format.BitsPerSample == 16) &&
        (format.Channels == 1 || format.Channels == 2) && validBits <= format.BitsPerSample;
    if (!plain) {
        return format;
    }
    // Only the tag changes. A block align that does not fit the width is carried over, for
    // CheckFormat to find.
    TWavFormat resolved = format;
    resolved.FormatTag = WAVE_FORMAT_PCM;
    return resolved;
}

std::array<uint8_t, CanonicalHeaderSize> CanonicalHeader(const TWavFormat& format,
                                                         uint32_t dataSize) {
    TWavBytes bytes;
    bytes.reserve(CanonicalHeaderSize);
    AppendId(bytes, ChunkId::Riff);
    // The RIFF size leaves out its own eight-byte head: 4 for "WAVE", 24 for the fmt chunk and 8
    // for the data chunk's head make 36, so 1000 data bytes give 1036. The sum is 32-bit, so
    // dataSize must not exceed UINT32_MAX - 36.
    AppendUInt32(bytes, 36 + dataSize);
    AppendId(bytes, ChunkId::Wave);
    AppendId(bytes, ChunkId::Format);
    AppendUInt32(bytes, FormatBlockSize);
    AppendFormatBlock(bytes, format);
    AppendId(bytes, ChunkId::Data);
    AppendUInt32(bytes, dataSize);
    std::array<uint8_t, CanonicalHeaderSize> header;
    // The appends above must add up to exactly 44 bytes (12 + 8 + 16 + 8), because the copy is
    // bounded by the vector and not by the array.
    std::ranges::copy(bytes, header.begin());
    return header;
}

// Tests run from the weakest need to the strongest and the first fault found is the one reported.
// Each level returns as soon as its own tests pass, so a new test must stand above the return of
// the lowest level that needs it.
TFormatFault CheckFormat(const TWavFormat& format, TFormatNeed need) {
    if (format.Channels == 0) {
        return TFormatFault::NoChannels;
    }
    if (format.SamplesPerSec == 0) {
        return TFormatFault::NoSampleRate;
    }
    if (format.BlockAlign == 0) {
        return TFormatFault::NoBlockAlign;
    }
    if (format.AvgBytesPerSec == 0) {
        return TFormatFault::NoByteRate;
    }
    // A compressed format may state a width of 0 and still be described.
    if (Uncompressed(format) && format.BitsPerSample == 0) {
        return TFormatFault::NoSampleWidth;
    }
    // What resolving left extensible is refused by every operation, by its layout.
    if (format.FormatTag == WAVE_FORMAT_EXTENSIBLE) {
        return TFormatFault::ExtensibleLayout;
    }
    // Compressed formats pass at this level; the levels below do arithmetic on samples and cannot
    // take them.
    if (need == TFormatNeed::Described) {
        return TFormatFault::None;
    }
    if (!Uncompressed(format)) {
        return TFormatFault::Compressed;
    }
    if (format.BitsPerSample % 8 != 0) {
        return TFormatFault::OddSampleWidth;
    }
    // Relies on the width being a multiple of 8, tested just above. 16-bit stereo needs 2 * (16 /
    // 8) = 4.
    if (format.BlockAlign != format.Channels * (format.BitsPerSample / 8)) {
        return TFormatFault::BlockAlignMismatch;
    }
    if (need == TFormatNeed::Frames) {
        return TFormatFault::None;
    }
    // Float samples passed the Frames level but stop here.
    if (format.FormatTag != WAVE_FORMAT_PCM ||
        (format.BitsPerSample != 8 && format.BitsPerSample != 16)) {
        return TFormatFault::NotEightOrSixteenBits;
    }
    if (format.Channels > 2) {
        return TFormatFault::NotMonoOrStereo;
    }
    return TFormatFault::None;
}

std::string_view FormatFaultText(TFormatFault fault) {
    switch (fault) {
    case TFormatFault::None:
        return AudioMessages::FormatReadable;
    case TFormatFault::NoChannels:
        return AudioMessages::FormatNoChannels;
    case TFormatFault::NoSampleRate:
        return AudioMessages::FormatNoSampleRate;
    case TFormatFault::NoBlockAlign:
        return AudioMessages::FormatNoBlockAlign;
    case TFormatFault::NoByteRate:
        return AudioMessages::FormatNoByteRate;
    case TFormatFault::NoSampleWidth:
        return AudioMessages::FormatNoSampleWidth;
    case TFormatFault::Compressed:
        return AudioMessages::FormatCompressed;
    case TFormatFault::OddSampleWidth:
        return AudioMessages::FormatOddSampleWidth;
    case TFormatFault::BlockAlignMismatch:
        return AudioMessages::FormatBlockAlignMismatch;
    case TFormatFault::NotEightOrSixteenBits:
        return AudioMessages::FormatNotEightOrSixteenBits;
    case TFormatFault::NotMonoOrStereo:
        return AudioMessages::FormatNotMonoOrStereo;
    case TFormatFault::ExtensibleLayout:
        return AudioMessages::FormatExtensibleLayout;
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // about an enumerator without a case.
    return AudioMessages::FormatReadable;
}

std::string FormatFaultText(TFormatFault fault, const TWavFormat& format) {
    if (fault != TFormatFault::ExtensibleLayout) {
        return std::string(FormatFaultText(fault));
    }
    // Names whichever property kept the layout from resolving. 24 bits in six channels gives "6
    // channels of 24-bit samples", 24-bit stereo gives "24-bit samples", and 16 bits in six
    // channels gives "6 channels". When both width and channels would do, the general text is
    // used.
    const bool width = format.BitsPerSample != 8 && format.BitsPerSample != 16;
    const std::string bits = std::to_string(format.BitsPerSample) + "-bit samples";
    const std::string channels = std::to_string(format.Channels) + " channels";
    const std::string holds = format.Channels > 2 ? (width ? channels + " of " + bits : channels)
                              : width             ? bits
                                                  : std::string(AudioMessages::SamplesNotPcm);
    return std::string(AudioMessages::FormatExtensibleLayout) + holds;
}

void RequireFormat(const TWavFormat& format, TFormatNeed need, std::string_view what) {
    const TFormatFault fault = CheckFormat(format, need);
    if (fault != TFormatFault::None) {
        throw EWavError(std::string(what) + ": " + FormatFaultText(fault, format));
    }
}

void CheckReplaceable(const std::string& fileName) {
    struct stat status {};
    // A failed stat is taken as nothing to replace; a path that cannot be used then fails when the
    // output is created.
    if (::stat(fileName.c_str(), &status) != 0) {
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        throw EWavError(std::string(AudioMessages::CannotWrite) + fileName +
                        AudioMessages::IsAFolder);
    }
    // Write permission as the mode bits tell it, so that a privileged user does not replace a
    // file its owner protected either.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::access(fileName.c_str(), W_OK) != 0) {
        // Either test is enough: mode 0444 is refused for every user, while access covers bits
        // that are set but not for this user.
        throw EWavError(fileName + std::string(AudioMessages::ReadOnlyDestination));
    }
}

#pragma once

#include "audio/Streams.h"
#include "platform/Acm.h"

#include <cstdint>

// A format record with room for the extra bytes of any format the converter handles.
#pragma pack(push, 1)
struct TWaveFormatBuffer {
    TWaveFormatEx Format;
    uint8_t Extra[129 - sizeof(TWaveFormatEx)];
};
#pragma pack(pop)
static_assert(sizeof(TWaveFormatBuffer) == 129);

// Decodes a compressed WAV file into PCM with the compression manager. Its contents are the
// sample bytes of the wave being converted, in SourceFormat.
class TWaveConverter : public TMemoryStream {
public:
    // The multimedia code meaning that a file was not saved.
    static constexpr int32_t FileNotSaved = 286;

    TWaveConverter();

    // Reads a WAV file from the stream (its offsets counted from the stream's start); always 0. A
    // stream that is not RIFF/WAVE, or whose format does not fit SourceFormat, leaves the format
    // empty.
    int32_t LoadWave(TStream& stream);
    // 0, or the code of the first compression-manager call that failed.
    int32_t Convert();
    // Writes a canonical PCM WAV image of the contents; 0 or FileNotSaved.
    int32_t SaveWave(TStream& stream);

    uint32_t MaxFormatSize = 0;
    TWaveFormatBuffer SourceFormat{};
    TWaveFormatBuffer TargetFormat{};
};

/*
 * Declares one set of record types and calls for wave format conversion that callers can use on
 * every platform. On Windows the inline overloads recast the project's records to the system's and
 * forward to the real API; elsewhere the same names are exported functions with C linkage, and the
 * types and constants are defined here. A conversion runs in a fixed order: open a stream between
 * two formats, ask for the buffer size, prepare a header, convert as often as needed, unprepare
 * the header, close the stream.
 */
#pragma once

#include "platform/PlatformApi.h"
#include "platform/WaveFormatTags.h"

#include <cstddef>
#include <cstdint>

// The audio compression manager: converts between wave formats. Its built-in drivers decode
// IMA ADPCM, Microsoft ADPCM, A-law, mu-law and 32-bit float to 16-bit PCM, and pass PCM
// through unchanged. Safe to call from any thread.

#ifdef _WIN32

#include <mmreg.h>
#include <msacm.h>

#else

using MMRESULT = uint32_t;
using HACMDRIVER = struct TAcmDriverHandle*;
using HACMSTREAM = struct TAcmStreamHandle*;
using HACMOBJ = void*;

// Results carry the numeric values of the Windows headers, so code comparing them behaves the same
// in both builds. General multimedia errors are small numbers; the compression manager's own start
// at 512.
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
inline constexpr MMRESULT ACMERR_BUSY = 513;
inline constexpr MMRESULT ACMERR_UNPREPARED = 514;

// An index handed to acmMetrics to ask for the largest format size, not a size in bytes itself.
inline constexpr uint32_t ACM_METRIC_MAX_SIZE_FORMAT = 50;
// Each bit says that the caller has already filled that destination field and the suggestion must
// keep it. They combine: tag plus channels is 0x00030000.
inline constexpr uint32_t ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
inline constexpr uint32_t ACM_FORMATSUGGESTF_NCHANNELS = 0x00020000;
inline constexpr uint32_t ACM_FORMATSUGGESTF_NSAMPLESPERSEC = 0x00040000;
inline constexpr uint32_t ACM_FORMATSUGGESTF_WBITSPERSAMPLE = 0x00080000;
// With this flag acmStreamOpen only tests whether the conversion is possible and opens no stream,
// so there is nothing to close afterwards.
inline constexpr uint32_t ACM_STREAMOPENF_QUERY = 0x00000001;
inline constexpr uint32_t ACM_STREAMOPENF_ASYNC = 0x00000002;
inline constexpr uint32_t ACM_STREAMOPENF_NONREALTIME = 0x00000004;
// This is zero, so it cannot be tested with a mask; it is simply the absence of
// ACM_STREAMSIZEF_DESTINATION. The pair tells acmStreamSize which side the given length belongs
// to, and the answer is for the other side.
inline constexpr uint32_t ACM_STREAMSIZEF_SOURCE = 0x00000000;
inline constexpr uint32_t ACM_STREAMSIZEF_DESTINATION = 0x00000001;
inline constexpr uint32_t ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
inline constexpr uint32_t ACM_STREAMCONVERTF_START = 0x00000010;
inline constexpr uint32_t ACM_STREAMCONVERTF_END = 0x00000020;
// These are bits of TAcmStreamHeader::Status, not results of a call.
inline constexpr uint32_t ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
inline constexpr uint32_t ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

#endif

// A format record followed by ExtraSize bytes of the format's own.
#pragma pack(push, 1)
struct TWaveFormatEx {
    uint16_t FormatTag;
    uint16_t Channels;
    uint32_t SamplesPerSec;
    uint32_t AvgBytesPerSec;
    uint16_t BlockAlign;
    uint16_t BitsPerSample;
    // Counts only the bytes after this 18-byte record, so a format with 32 extra bytes needs an
    // allocation of 50.
    uint16_t ExtraSize;
};
#pragma pack(pop)
// Without the packing the 4-byte fields would round the size up to 20, and format-specific data,
// which begins at byte 18, would be looked for in the wrong place.
static_assert(sizeof(TWaveFormatEx) == 18);

// Describes the buffers of one conversion. The lengths say what is available and the Used fields
// what was consumed and produced, so a caller must keep the source bytes beyond SourceLengthUsed
// for its next call.
struct TAcmStreamHeader {
    uint32_t StructSize;
    uint32_t Status;
    uintptr_t User;
    uint8_t* Source;
    uint32_t SourceLength;
    uint32_t SourceLengthUsed;
    uintptr_t SourceUser;
    uint8_t* Destination;
    uint32_t DestinationLength;
    uint32_t DestinationLengthUsed;
    uintptr_t DestinationUser;
    uint32_t ReservedDriver[10];
};
// 84 bytes on a 32-bit build; the five pointer-sized fields widen on 64-bit.
static_assert(sizeof(TAcmStreamHeader) == 64 + 5 * sizeof(void*));
// That is byte 44 on a 32-bit build and 64 on a 64-bit one. The 32-bit fields come in pairs, so no
// padding appears before a pointer.
static_assert(offsetof(TAcmStreamHeader, ReservedDriver) == 24 + 5 * sizeof(void*));

#ifdef _WIN32

// The system's records under their own field names; the calls below take ours.
static_assert(sizeof(TWaveFormatEx) == sizeof(WAVEFORMATEX));
static_assert(sizeof(TAcmStreamHeader) == sizeof(ACMSTREAMHEADER));
// Equal sizes alone would not reveal two swapped fields, so an offset inside the record is
// compared too.
static_assert(offsetof(TAcmStreamHeader, Destination) == offsetof(ACMSTREAMHEADER, pbDst));

// The system's parameters are not const even for a source format, hence the const_cast. The cast
// is valid only while the layouts match, which the assertions above check in part.
inline WAVEFORMATEX* SystemFormat(const TWaveFormatEx* format) {
    return reinterpret_cast<WAVEFORMATEX*>(const_cast<TWaveFormatEx*>(format));
}
inline ACMSTREAMHEADER* SystemHeader(TAcmStreamHeader* header) {
    return reinterpret_cast<ACMSTREAMHEADER*>(header);
}

inline MMRESULT acmFormatSuggest(HACMDRIVER driver, const TWaveFormatEx* source,
                                 TWaveFormatEx* destination, uint32_t destinationSize,
                                 uint32_t flags) {
    return ::acmFormatSuggest(driver, SystemFormat(source), SystemFormat(destination),
                              destinationSize, flags);
}
inline MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const TWaveFormatEx* source,
                              const TWaveFormatEx* destination, const void* filter,
                              uintptr_t callback, uintptr_t instance, uint32_t flags) {
    return ::acmStreamOpen(stream, driver, SystemFormat(source), SystemFormat(destination),
                           static_cast<WAVEFILTER*>(const_cast<void*>(filter)), callback, instance,
                           flags);
}
// DWORD and uint32_t are distinct types of the same width, so the result goes through a local. The
// output is written even when the call fails, and must not be null.
inline MMRESULT acmStreamSize(HACMSTREAM stream, uint32_t input, uint32_t* output, uint32_t flags) {
    DWORD size = 0;
    const MMRESULT result = ::acmStreamSize(stream, input, &size, flags);
    *output = uint32_t(size);
    return result;
}
inline MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, TAcmStreamHeader* header,
                                       uint32_t flags) {
    return ::acmStreamPrepareHeader(stream, SystemHeader(header), flags);
}
inline MMRESULT acmStreamConvert(HACMSTREAM stream, TAcmStreamHeader* header, uint32_t flags) {
    return ::acmStreamConvert(stream, SystemHeader(header), flags);
}
inline MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, TAcmStreamHeader* header,
                                         uint32_t flags) {
    return ::acmStreamUnprepareHeader(stream, SystemHeader(header), flags);
}

#else

extern "C" {
PLATFORM_API MMRESULT WINAPI acmMetrics(HACMOBJ object, uint32_t metric, void* value);
// Fills `destination` (destinationSize bytes) with a format `source` converts to.
PLATFORM_API MMRESULT WINAPI acmFormatSuggest(HACMDRIVER driver, const TWaveFormatEx* source,
                                              TWaveFormatEx* destination, uint32_t destinationSize,
                                              uint32_t flags);
PLATFORM_API MMRESULT WINAPI acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver,
                                           const TWaveFormatEx* source,
                                           const TWaveFormatEx* destination, const void* filter,
                                           uintptr_t callback, uintptr_t instance, uint32_t flags);
PLATFORM_API MMRESULT WINAPI acmStreamSize(HACMSTREAM stream, uint32_t input, uint32_t* output,
                                           uint32_t flags);
PLATFORM_API MMRESULT WINAPI acmStreamPrepareHeader(HACMSTREAM stream, TAcmStreamHeader* header,
                                                    uint32_t flags);
PLATFORM_API MMRESULT WINAPI acmStreamConvert(HACMSTREAM stream, TAcmStreamHeader* header,
                                              uint32_t flags);
PLATFORM_API MMRESULT WINAPI acmStreamUnprepareHeader(HACMSTREAM stream, TAcmStreamHeader* header,
                                                      uint32_t flags);
PLATFORM_API MMRESULT WINAPI acmStreamClose(HACMSTREAM stream, uint32_t flags);
}

#endif

#pragma once

#include "audio/UWav.h"
#include "recorder/TaperMessages.h"
#include "recorder/TaperResult.h"

#include <cstdint>
#include <string>
#include <string_view>

// The recorder's WAV file utilities, each answering exactly what the script call gets. Where the
// script call would fail as not handled (a format whose arithmetic cannot work, a file that
// cannot be read), they throw EWavError; the 1/0 calls turn every failure into 0 themselves.
// The calls that write decide by the toolkit's format gate which formats they can read; the
// others describe and sample what a file states. Where a call answers a failure, `reason` (when
// given) receives why, for the command line.

// "[#SampleRate:44100,#BitsPerSample:16,#ChannelNumber:1,#Duration:5000]" or one of the three
// texts above.
TTaperResult GetFileFormat(std::string_view path, std::string* reason = nullptr);
// "[[#SampleOffSet:s,#TimeOffset:ms,#Name:"label",#Description:"note"],...]"; "[]" for a
// missing file.
TTaperResult GetCuePointList(std::string_view path);
// Empty text when destination was written, else TaperMessages::FileNotFound or
// TaperMessages::InvalidFormat.
TTaperResult ConcatFiles(std::string_view first, std::string_view second,
                         std::string_view destination, std::string* reason = nullptr);
// Cuts startMs..endMs of source into destination: 1, or 0 when source is missing or the cut
// failed.
TTaperResult TruncateFile(std::string_view source, std::string_view destination, int32_t startMs,
                          int32_t endMs, std::string* reason = nullptr);
// Loads path with its data into SelectedWav, or forgets SelectedWav's data for an empty path.
// No value.
TTaperResult TruncateFile(std::string_view path);
// Cuts startMs..endMs of SelectedWav into destination: 1, or 0 when nothing could be written.
TTaperResult TruncateFile(std::string_view destination, int32_t startMs, int32_t endMs,
                          std::string* reason = nullptr);
// The longest text a list result may be: the longest string the host's scripts hold.
inline constexpr size_t MaxListText = size_t{16} << 20;

// A result that would be longer than MaxListText, refused before it is made.
class EListTooLong : public EWavError {
public:
    using EWavError::EWavError;
};

// "[v,v,...]" of `count` points (left and right alternately for stereo); no value for a missing
// file. EListTooLong when the values could make a text longer than MaxListText.
TTaperResult ExtractSamples(std::string_view path, int32_t startMs, int32_t endMs, int32_t count);

// The model the one-argument TruncateFile fills and the three-argument one cuts from; it lives
// as long as the program.
TWav& SelectedWav();

// Milliseconds to a byte offset aligned down to a whole frame: round(bytesPerSecond / 1000 * ms),
// then truncated to a multiple of the block align. EWavError for a block align of 0 or an
// offset beyond 32 bits.
int32_t MsToByteOffset(const TWavFormat& format, int32_t ms);

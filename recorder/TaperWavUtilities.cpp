/*
 * Answers the recorder's script calls on WAV files: it describes a format, lists cue points, joins
 * two files, cuts out a piece by time and lists sample values. Cuts and sample lists first turn
 * milliseconds into frame-aligned byte offsets with MsToByteOffset. An expected failure goes
 * through Refuse, which pairs the script's answer with a fuller reason, while other failures leave
 * as exceptions unless the call catches them. One TWav, held by SelectedWav, outlives the calls:
 * the one-argument TruncateFile fills it and the three-argument one cuts from it, so they must run
 * in that order.
 */
#include "recorder/TaperWavUtilities.h"

#include "platform/FileIo.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace {

bool FileExists(const std::string& fileName) {
    // With an error_code the lookup reports a failure as false instead of throwing, so a folder, a
    // missing file and a path that cannot be examined all count as no file.
    std::error_code error;
    return std::filesystem::is_regular_file(platform::SystemPath(fileName), error);
}

TTaperResult Text(std::string_view text) {
    return TTaperResult::Text(std::string(text));
}

// The answer to a failure, with why it failed for a caller that asks.
TTaperResult Refuse(TTaperResult answer, std::string* reason, std::string why) {
    // A null reason means the caller wants only the answer, which is the same either way.
    if (reason != nullptr) {
        *reason = std::move(why);
    }
    return answer;
}

std::string NotFound(const std::string& fileName) {
    return std::string(TaperMessages::FileNotFound) + ": " + fileName;
}

std::string Invalid(const std::string& fileName, std::string_view why) {
    return std::string(TaperMessages::InvalidFormat) + ": " + fileName + ": " + std::string(why);
}

} // namespace

int32_t MsToByteOffset(const TWavFormat& format, int32_t ms) {
    if (format.BlockAlign == 0) {
        throw EWavError(std::string(TaperMessages::NoTimeToOffset) +
                        std::string(FormatFaultText(TFormatFault::NoBlockAlign)));
    }
    // Bytes per second times ms is exact in a double, so only the one division rounds and a
    // half is a true half.
    const double offset = std::nearbyint(static_cast<double>(format.AvgBytesPerSec) * ms / 1000.0);
    constexpr double Limit = std::numeric_limits<int32_t>::max();
    // The limit is symmetric, so -2147483648 is refused although an int32_t could hold it. The
    // check has to come before the narrowing to 32 bits, which would lose the high part of a
    // larger offset.
    if (std::abs(offset) > Limit) {
        throw EWavError(std::string(TaperMessages::CannotConvert) + std::to_string(ms) +
                        std::string(TaperMessages::MsTooFar));
    }
    // Integer division drops the part of a frame, toward zero. At 88200 bytes per second and a
    // block align of 2, 5 ms gives 441 and then 440, and -5 ms gives -440.
    const auto bytes = static_cast<int64_t>(offset);
    return static_cast<int32_t>(bytes / format.BlockAlign * format.BlockAlign);
}

TWav& SelectedWav() {
    // Built on the first call and handed out by reference, so a load or a Clear through it changes
    // what later cuts read.
    static TWav selected;
    return selected;
}

TTaperResult GetFileFormat(std::string_view path, std::string* reason) {
    const std::string fileName(path);
    if (!FileExists(fileName)) {
        return Refuse(Text(TaperMessages::FileNotFound), reason, NotFound(fileName));
    }
    // The optional lets the reader be built inside the try and still be used after it. Only a
    // failure to open becomes UnableToOpen; an EWavError from the later reads goes to the caller.
    std::optional<TWavReader> file;
    try {
        file.emplace(fileName);
    } catch (const EWavError& error) {
        return Refuse(Text(TaperMessages::UnableToOpen), reason, error.what());
    }
    // Any RIFF file is walked for its format.
    TChunkCursor cursor(*file, TChunkScan::Strict);
    if (!cursor.RiffSize()) {
        return Refuse(Text(TaperMessages::InvalidFormat), reason,
                      Invalid(fileName, TaperMessages::NotRiffWave));
    }
    std::optional<TWavFormat> format;
    // The first format chunk that is long enough wins. Running out of chunks before that gives the
    // invalid-format answer.
    while (!format) {
        const auto chunk = cursor.Next();
        if (!chunk) {
            return Refuse(Text(TaperMessages::InvalidFormat), reason,
                          Invalid(fileName, AudioMessages::NoFormatChunk));
        }
        // A format chunk shorter than the block is passed over like any other chunk, because
        // ReadExact wants the full FormatBlockSize bytes.
        if (chunk->Kind == TChunkKind::Format && chunk->Size >= int64_t{FormatBlockSize}) {
            std::array<uint8_t, FormatBlockSize> block;
            file->ReadExact(block);
            format = ReadFormatBlock(block);
        }
    }
    // The values are described as the file states them; only a duration needs bytes per second.
    if (format->AvgBytesPerSec == 0) {
        throw EWavError(std::string(TaperMessages::NoDuration) + fileName + ": " +
                        std::string(FormatFaultText(TFormatFault::NoByteRate)));
    }
    // The division is in integers, so the duration is whole seconds written as milliseconds. It
    // starts from the RIFF size, not the size of the sample data: 520416 bytes at 88200 per second
    // is 5.9 seconds and gives 5000.
    const int64_t duration = int64_t{*cursor.RiffSize() / format->AvgBytesPerSec} * 1000;
    return TTaperResult::Text("[#SampleRate:" + std::to_string(format->SamplesPerSec) +
                              ",#BitsPerSample:" + std::to_string(format->BitsPerSample) +
                              ",#ChannelNumber:" + std::to_string(format->Channels) +
                              ",#Duration:" + std::to_string(duration) + "]");
}

TTaperResult GetCuePointList(std::string_view path) {
    // The sample data plays no part in the list, so it stays on disk.
    TWav wav;
    wav.LoadFromFile(std::string(path), false);
    std::string list = "[";
    // LastCueIndex is the last index itself, not a count, hence the <=. When it is below 0 the
    // loop is skipped and the answer is "[]".
    for (int32_t index = 0; index <= wav.LastCueIndex(); ++index) {
        // Checked inside the loop, so a file without cue points still gets its empty list when its
        // sample rate is 0. Only the time of a cue point needs the division.
        if (wav.Format.SamplesPerSec == 0) {
            throw EWavError(std::string(TaperMessages::NoCueTimes) + std::string(path) + ": " +
                            std::string(FormatFaultText(TFormatFault::NoSampleRate)));
        }
        TCuePointInfo info;
        wav.GetCuePoint(index, info);
        // At 44100 Hz a sample offset of 22050 gives 500 ms, and an offset of 100 gives 2.27,
        // rounded to 2.
        const auto time = static_cast<int64_t>(std::nearbyint(
            static_cast<double>(info.SampleOffset) / wav.Format.SamplesPerSec * 1000));
        if (index > 0) {
            list += ',';
        }
        list += "[#SampleOffSet:" + std::to_string(info.SampleOffset) +
                ",#TimeOffset:" + std::to_string(time) + ",#Name:" + QuotedListText(info.Label) +
                ",#Description:" + QuotedListText(info.Note) + "]";
    }
    return TTaperResult::Text(list + "]");
}

TTaperResult ConcatFiles(std::string_view first, std::string_view second,
                         std::string_view destination, std::string* reason) {
    const std::string firstName(first);
    const std::string secondName(second);
    // Both names are checked before either file is loaded, so a missing file is answered as text
    // and the reason names the first one that is absent.
    for (const std::string* name : {&firstName, &secondName}) {
        if (!FileExists(*name)) {
            return Refuse(Text(TaperMessages::FileNotFound), reason, NotFound(*name));
        }
    }
    // No try surrounds the loads and the save: an exception from them reaches the caller, unlike
    // in the cuts below.
    TWav a;
    TWav b;
    a.LoadFromFile(firstName, false);
    b.LoadFromFile(secondName, false);
    for (const TWav* wav : {&a, &b}) {
        // A file without a format goes on to the join, which fails on it as it always has.
        const TFormatFault fault = wav->Format == TWavFormat{}
                                       ? TFormatFault::None
                                       : CheckFormat(wav->Format, TFormatNeed::Frames);
        if (fault != TFormatFault::None) {
            return Refuse(Text(TaperMessages::InvalidFormat), reason,
                          Invalid(wav->FileName, FormatFaultText(fault, wav->Format)));
        }
    }
    // Sample width and rate have to match, as neither is converted for the join. A different
    // channel count is allowed and is handled next.
    if (a.Format.BitsPerSample != b.Format.BitsPerSample ||
        a.Format.SamplesPerSec != b.Format.SamplesPerSec) {
        return Refuse(Text(TaperMessages::InvalidFormat), reason,
                      std::string(TaperMessages::InvalidFormat) + ": " + firstName +
                          std::string(TaperMessages::And) + secondName +
                          std::string(TaperMessages::SourceFormatsDiffer));
    }
    // Equal channel counts skip this stricter gate, since nothing has to be converted for them.
    if (a.Format.Channels != b.Format.Channels) {
        // Channels are converted as 8- or 16-bit mono or stereo samples.
        for (const TWav* wav : {&a, &b}) {
            const TFormatFault fault = CheckFormat(wav->Format, TFormatNeed::Samples);
            if (fault != TFormatFault::None) {
                return Refuse(Text(TaperMessages::InvalidFormat), reason,
                              Invalid(wav->FileName, FormatFaultText(fault, wav->Format)));
            }
        }
    }
    a.SaveConcatenated(std::string(destination), b);
    return Text("");
}

TTaperResult TruncateFile(std::string_view source, std::string_view destination, int32_t startMs,
                          int32_t endMs, std::string* reason) {
    const std::string sourceName(source);
    if (!FileExists(sourceName)) {
        return Refuse(TTaperResult::Boolean(false), reason, NotFound(sourceName));
    }
    // The try spans the whole cut, so a failure to load, convert a time or write becomes false,
    // with the exception's text as the reason.
    try {
        TWav wav;
        wav.LoadFromFile(sourceName, false);
        RequireFormat(wav.Format, TFormatNeed::Frames, AudioMessages::CannotCut + sourceName);
        const int32_t start = MsToByteOffset(wav.Format, startMs);
        const int32_t end = MsToByteOffset(wav.Format, endMs);
        wav.ExtractToFile(std::string(destination), start, end);
        return TTaperResult::Boolean(true);
    } catch (const std::exception& error) {
        return Refuse(TTaperResult::Boolean(false), reason, error.what());
    }
}

TTaperResult TruncateFile(std::string_view path) {
    const std::string fileName(path);
    // A name that is not empty but has no file behind it changes nothing: the earlier selection
    // stays and later cuts still use it. A failed load is not caught here.
    if (FileExists(fileName)) {
        SelectedWav().LoadFromFile(fileName, true);
    } else if (fileName.empty()) {
        SelectedWav().Clear();
    }
    return {};
}

TTaperResult TruncateFile(std::string_view destination, int32_t startMs, int32_t endMs,
                          std::string* reason) {
    try {
        const TWav& selected = SelectedWav();
        RequireFormat(selected.Format, TFormatNeed::Frames,
                      AudioMessages::CannotCut + selected.FileName);
        // This model lends only its format to the new file. The samples come from the selected
        // model, which must not be reloaded or cleared until SaveToFile returns.
        TWav wav;
        wav.Format = selected.Format;
        const int32_t start = MsToByteOffset(wav.Format, startMs);
        const int32_t end = MsToByteOffset(wav.Format, endMs);
        // The piece is written straight from the loaded data: a copy would double the memory a
        // long piece takes. An empty cut writes no file, and that is no success.
        if (!wav.SaveToFile(std::string(destination), selected.DataRange(start, end))) {
            return Refuse(TTaperResult::Boolean(false), reason,
                          AudioMessages::CannotCut + std::string(destination) +
                              std::string(TaperMessages::NoPieceSamples));
        }
        return TTaperResult::Boolean(true);
    } catch (const std::exception& error) {
        return Refuse(TTaperResult::Boolean(false), reason, error.what());
    }
}

TTaperResult ExtractSamples(std::string_view path, int32_t startMs, int32_t endMs, int32_t count) {
    const std::string fileName(path);
    if (!FileExists(fileName)) {
        return {};
    }
    TWav wav;
    wav.LoadFromFile(fileName, false);
    const int32_t start = MsToByteOffset(wav.Format, startMs);
    const int32_t end = MsToByteOffset(wav.Format, endMs);
    // Each value with its comma: at most "255," for bytes, "-32768," for 16-bit samples.
    const int64_t valueCount = wav.SampleValueCount(start, end, count);
    // The bound takes two brackets plus the widest text for each value, so 1000 16-bit values
    // count as 7002 characters. It is worked out in 64 bits before any sample is read.
    const uint64_t longest =
        2 + static_cast<uint64_t>(valueCount) * (wav.Format.BitsPerSample == 8 ? 4 : 7);
    // The test uses the bound, not the real length, so a list of short numbers can be refused too.
    // With a limit of 16777216, up to 2396744 16-bit values or 4194303 bytes pass.
    if (longest > MaxListText) {
        throw EListTooLong(
            std::string(TaperMessages::CannotListSamples) + fileName + ": " +
            std::to_string(valueCount) + std::string(TaperMessages::ValuesMakeAListOf) +
            std::to_string(longest) + std::string(TaperMessages::LongerThanAString) +
            std::to_string(MaxListText) + std::string(TaperMessages::AskForFewerPoints));
    }
    TIntArray values;
    wav.ReadSamplePoints(start, end, count, values);
    std::string list = "[";
    // The bound is never less than the finished text, so the string does not have to grow while
    // values are added.
    list.reserve(static_cast<size_t>(longest));
    for (size_t index = 0; index < values.size(); ++index) {
        if (index > 0) {
            list += ',';
        }
        list += std::to_string(values[index]);
    }
    return TTaperResult::Text(list + "]");
}

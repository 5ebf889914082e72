#include "recorder/TaperWavUtilities.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace {

bool FileExists(const std::string& fileName) {
    std::error_code error;
    return std::filesystem::is_regular_file(fileName, error);
}

TTaperResult Text(std::string_view text) {
    return TTaperResult::Text(std::string(text));
}

} // namespace

int32_t MsToByteOffset(const TWavFormat& format, int32_t ms) {
    if (format.BlockAlign == 0) {
        throw EWavError("cannot convert a time to a byte offset: the block align is 0");
    }
    // Bytes per second times ms is exact in a double, so only the one division rounds and a
    // half is a true half.
    const double offset = std::nearbyint(static_cast<double>(format.AvgBytesPerSec) * ms / 1000.0);
    constexpr double Limit = std::numeric_limits<int32_t>::max();
    if (std::abs(offset) > Limit) {
        throw EWavError("cannot convert " + std::to_string(ms) + " ms to a byte offset: too far");
    }
    const auto bytes = static_cast<int64_t>(offset);
    return static_cast<int32_t>(bytes / format.BlockAlign * format.BlockAlign);
}

TWav& SelectedWav() {
    static TWav selected;
    return selected;
}

TTaperResult GetFileFormat(std::string_view path) {
    const std::string fileName(path);
    if (!FileExists(fileName)) {
        return Text(MsgFileNotFound);
    }
    std::optional<TWavReader> file;
    try {
        file.emplace(fileName);
    } catch (const EWavError&) {
        return Text(MsgUnableToOpen);
    }
    std::array<uint8_t, 12> head;
    if (file->Read(head) != head.size() ||
        std::string_view(reinterpret_cast<char*>(head.data()), 4) != "RIFF") {
        return Text(MsgInvalidFormat);
    }
    TWavReader header(head);
    header.Seek(4);
    const uint32_t riffSize = header.ReadUInt32();

    bool found = false;
    std::array<uint8_t, 4> id;
    while (!found && file->Remaining() >= 4) {
        file->ReadExact(id);
        found = std::string_view(reinterpret_cast<char*>(id.data()), 4) == "fmt ";
        if (!found && file->Remaining() >= 4) {
            const int64_t size = file->ReadUInt32();
            file->Seek(file->Position() + size);
        }
    }
    if (!found || file->Remaining() < 20) {
        return Text(MsgInvalidFormat);
    }
    file->ReadUInt32();
    std::array<uint8_t, 16> block;
    file->ReadExact(block);
    TWavReader fields(block);
    TWavFormat format;
    format.FormatTag = fields.ReadUInt16();
    format.Channels = fields.ReadUInt16();
    format.SamplesPerSec = fields.ReadUInt32();
    format.AvgBytesPerSec = fields.ReadUInt32();
    format.BlockAlign = fields.ReadUInt16();
    format.BitsPerSample = fields.ReadUInt16();
    if (format.AvgBytesPerSec == 0) {
        throw EWavError("cannot give the duration of " + fileName + ": 0 bytes per second");
    }
    const int64_t duration = int64_t{riffSize / format.AvgBytesPerSec} * 1000;
    return TTaperResult::Text("[#SampleRate:" + std::to_string(format.SamplesPerSec) +
                              ",#BitsPerSample:" + std::to_string(format.BitsPerSample) +
                              ",#ChannelNumber:" + std::to_string(format.Channels) +
                              ",#Duration:" + std::to_string(duration) + "]");
}

TTaperResult GetCuePointList(std::string_view path) {
    // The sample data plays no part in the list, so it stays on disk.
    TWav wav;
    wav.LoadFromFile(std::string(path), false);
    std::string list = "[";
    for (int32_t index = 0; index <= wav.LastCueIndex(); ++index) {
        TCuePointInfo info;
        wav.GetCuePoint(index, info);
        if (wav.Format.SamplesPerSec == 0) {
            throw EWavError("cannot give the time of cue points in " + std::string(path) +
                            ": the sample rate is 0");
        }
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
                         std::string_view destination) {
    const std::string firstName(first);
    const std::string secondName(second);
    if (!FileExists(firstName) || !FileExists(secondName)) {
        return Text(MsgFileNotFound);
    }
    TWav a;
    TWav b;
    a.LoadFromFile(firstName, false);
    b.LoadFromFile(secondName, false);
    if (a.Format.BitsPerSample != b.Format.BitsPerSample ||
        a.Format.SamplesPerSec != b.Format.SamplesPerSec) {
        return Text(MsgInvalidFormat);
    }
    a.SaveConcatenated(std::string(destination), b);
    return Text("");
}

TTaperResult TruncateFile(std::string_view source, std::string_view destination, int32_t startMs,
                          int32_t endMs) {
    const std::string sourceName(source);
    if (!FileExists(sourceName)) {
        return TTaperResult::Boolean(false);
    }
    try {
        TWav wav;
        wav.LoadFromFile(sourceName, false);
        const int32_t start = MsToByteOffset(wav.Format, startMs);
        const int32_t end = MsToByteOffset(wav.Format, endMs);
        wav.ExtractToFile(std::string(destination), start, end);
        return TTaperResult::Boolean(true);
    } catch (const std::exception&) {
        return TTaperResult::Boolean(false);
    }
}

TTaperResult TruncateFile(std::string_view path) {
    const std::string fileName(path);
    if (FileExists(fileName)) {
        SelectedWav().LoadFromFile(fileName, true);
    } else if (fileName.empty()) {
        SelectedWav().Clear();
    }
    return {};
}

TTaperResult TruncateFile(std::string_view destination, int32_t startMs, int32_t endMs) {
    try {
        const TWav& selected = SelectedWav();
        TWav wav;
        wav.Format = selected.Format;
        const int32_t start = MsToByteOffset(wav.Format, startMs);
        const int32_t end = MsToByteOffset(wav.Format, endMs);
        wav.CopyDataFrom(selected, start, end);
        // An empty cut writes no file, and that is no success.
        return TTaperResult::Boolean(wav.SaveToFile(std::string(destination)));
    } catch (const std::exception&) {
        return TTaperResult::Boolean(false);
    }
}

TTaperResult ExtractSamples(std::string_view path, int32_t startMs, int32_t endMs, int32_t count) {
    const std::string fileName(path);
    if (!FileExists(fileName)) {
        return {};
    }
    TWav wav;
    wav.LoadFromFile(fileName, false);
    TIntArray values;
    wav.ReadSamplePoints(MsToByteOffset(wav.Format, startMs), MsToByteOffset(wav.Format, endMs),
                         count, values);
    std::string list = "[";
    for (size_t index = 0; index < values.size(); ++index) {
        if (index > 0) {
            list += ',';
        }
        list += std::to_string(values[index]);
    }
    return TTaperResult::Text(list + "]");
}

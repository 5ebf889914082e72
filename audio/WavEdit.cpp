#include "audio/UWav.h"
#include "audio/WavOutputFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

// The file operations of the model: joining, cutting and sampling.

namespace {

constexpr int64_t MaxSize = std::numeric_limits<int32_t>::max();
constexpr size_t CopyBlock = 1 << 20;

// Copies `count` source bytes, writing `width` of every `step` bytes `repeat` times: the channel
// conversions of a concatenation.
void CopyConverted(TWavReader& source, TOutputFile& out, int64_t count, size_t step, size_t width,
                   size_t repeat) {
    const size_t frames = CopyBlock / step;
    TWavBytes in(frames * step);
    TWavBytes converted(frames * width * repeat);
    for (int64_t left = count - count % static_cast<int64_t>(step); left > 0;) {
        const size_t bytes =
            static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(in.size())));
        source.ReadExact(std::span(in).first(bytes));
        uint8_t* to = converted.data();
        for (size_t from = 0; from < bytes; from += step) {
            for (size_t copy = 0; copy < repeat; ++copy, to += width) {
                std::memcpy(to, in.data() + from, width);
            }
        }
        out.Write(std::span(converted.data(), to));
        left -= static_cast<int64_t>(bytes);
    }
}

int64_t Span(int32_t startByte, int32_t endByte) {
    return std::abs(int64_t{endByte} - startByte);
}

std::string Cannot(std::string_view what, const std::string& fileName, std::string_view why) {
    return std::string(what) + fileName + ": " + std::string(why);
}

std::string TooLarge(const std::string& fileName) {
    return std::string(AudioMessages::CannotWrite) + fileName +
           std::string(AudioMessages::TooLarge);
}

} // namespace

void TWav::SaveConcatenated(const std::string& fileName, const TWav& other) {
    for (const TWav* source : {static_cast<const TWav*>(this), &other}) {
        if (source->FileName.empty() || source->DataOffset < 0 || source->DataSize < 0) {
            throw EWavError(
                Cannot(AudioMessages::CannotJoin, source->FileName, AudioMessages::NoDataChunk));
        }
        // The joined file has a canonical header: whole uncompressed frames only.
        RequireFormat(source->Format, TFormatNeed::Frames,
                      std::string(AudioMessages::CannotJoin) + source->FileName);
    }
    const bool sameChannels = Format.Channels == other.Format.Channels;
    const bool mono = Format.Channels == 1;
    if (!sameChannels && !(mono && other.Format.Channels == 2) &&
        !(Format.Channels == 2 && other.Format.Channels == 1)) {
        throw EWavError(std::string(AudioMessages::CannotJoin) +
                        std::to_string(other.Format.Channels) + " channels onto " +
                        std::to_string(Format.Channels) + ": " +
                        std::string(AudioMessages::ChannelsCannotJoin));
    }
    // The sample width follows this model's block align; both files have the same one.
    const size_t width = Format.BlockAlign == (mono ? 1 : 2) ? 1 : 2;
    const int64_t otherSize = other.DataSize;
    int64_t added = otherSize;
    if (!sameChannels) {
        added = mono ? otherSize / (2 * width) * width : otherSize / width * 2 * width;
    }
    const int64_t dataSize = DataSize + added;
    if (36 + dataSize > MaxSize) {
        throw EWavError(TooLarge(fileName));
    }

    std::optional<TWavReader> second(std::in_place, other.FileName);
    second->Seek(other.DataOffset);
    TOutputFile out(fileName);
    out.Write(CanonicalHeader(Format, static_cast<uint32_t>(dataSize)));
    out.CopyFrom(FileName, DataOffset, DataSize);
    if (sameChannels) {
        out.CopyFrom(other.FileName, other.DataOffset, otherSize);
    } else if (mono) {
        CopyConverted(*second, out, otherSize, 2 * width, width, 1);
    } else {
        CopyConverted(*second, out, otherSize, width, width, 2);
    }
    // The system may refuse to replace an open file, and the result may take a source's name.
    second.reset();
    out.Commit();
}

void TWav::ExtractToFile(const std::string& fileName, int32_t startByte, int32_t endByte) {
    if (DataOffset < 0 || FileName.empty()) {
        throw EWavError(Cannot(AudioMessages::CannotCut, FileName, AudioMessages::NoDataChunk));
    }
    // The piece gets a canonical header: whole uncompressed frames only.
    RequireFormat(Format, TFormatNeed::Frames, std::string(AudioMessages::CannotCut) + FileName);
    // Only the data chunk's bytes are samples: a range that starts before it is refused, one
    // that runs past it ends with it, as a cut of the loaded data does.
    if (startByte < 0) {
        throw EWavError(
            Cannot(AudioMessages::CannotCut, FileName, AudioMessages::RangeBeforeStart));
    }
    const int64_t dataSize = std::max(DataSize, 0);
    const int64_t count =
        std::min(Span(startByte, endByte), std::max<int64_t>(dataSize - startByte, 0));
    const int64_t from = int64_t{DataOffset} + std::min<int64_t>(startByte, dataSize);
    if (36 + count > MaxSize) {
        throw EWavError(TooLarge(fileName));
    }
    // Not kept open: the piece may replace the source (see SaveConcatenated).
    if (from + count > TWavReader(FileName).Size()) {
        throw EWavError(Cannot(AudioMessages::CannotCut, FileName, AudioMessages::RangePastEnd));
    }
    TOutputFile out(fileName);
    out.Write(CanonicalHeader(Format, static_cast<uint32_t>(count)));
    out.CopyFrom(FileName, from, count);
    out.Commit();
    RiffSize = static_cast<int32_t>(count + 36);
}

void TWav::CopyDataFrom(const TWav& source, int32_t startByte, int32_t endByte) {
    Data.clear();
    const auto range = source.DataRange(startByte, endByte);
    Data.assign(range.begin(), range.end());
}

std::span<const uint8_t> TWav::DataRange(int32_t startByte, int32_t endByte) const {
    if (startByte < 0) {
        throw EWavError(Cannot(AudioMessages::CannotCopyData, "", AudioMessages::RangeBeforeStart));
    }
    const int64_t available = static_cast<int64_t>(Data.size()) - startByte;
    const int64_t count = std::min(Span(startByte, endByte), available);
    if (count <= 0) {
        return {};
    }
    return std::span(Data).subspan(static_cast<size_t>(startByte), static_cast<size_t>(count));
}

TWav::TSamplePoints TWav::SamplePoints(int32_t startByte, int32_t endByte, int32_t count,
                                       int64_t dataBytes) const {
    TSamplePoints points;
    points.Stereo = Format.Channels == 2;
    points.Width = Format.BitsPerSample == 8 ? 1 : 2;
    const int64_t frame = points.Width * (points.Stereo ? 2 : 1);
    // Every point is a whole frame inside the data, the step a whole number of frames: a step
    // that split a frame would read the bytes of two samples as one.
    const int64_t dataEnd = std::max<int64_t>(dataBytes, 0) / frame * frame;
    const int64_t end = std::min<int64_t>(endByte, dataEnd);
    int64_t start = std::max<int32_t>(startByte, 0) / frame * frame;
    if (start > end) {
        start = 0;
    }
    const int64_t frames = std::max<int64_t>((end - start) / frame, 0);
    points.Count = std::clamp<int64_t>(count, 1, std::max<int64_t>(frames, 1));
    points.Step = frames / points.Count * frame;
    // A range without a whole frame still has its point: at its start, or at the data's last
    // frame where it starts past that; data without a whole frame reads as 0.
    points.First = std::min(start, dataEnd - frame);
    points.Empty = dataEnd == 0;
    return points;
}

int64_t TWav::SampleValueCount(int32_t startByte, int32_t endByte, int32_t count) const {
    const TSamplePoints points =
        SamplePoints(startByte, endByte, count, Data.empty() ? DataSize : std::ssize(Data));
    return points.Count * (points.Stereo ? 2 : 1);
}

void TWav::ReadSamplePoints(int32_t startByte, int32_t endByte, int32_t count,
                            TIntArray& samples) const {
    // A layout the readers cannot take would otherwise read as 16-bit values.
    if (Format.FormatTag == WAVE_FORMAT_EXTENSIBLE) {
        RequireFormat(Format, TFormatNeed::Samples, AudioMessages::CannotReadSamples + FileName);
    }
    const bool fromData = !Data.empty();
    std::optional<TWavReader> file;
    int64_t dataBytes = std::ssize(Data);
    if (!fromData) {
        if (FileName.empty() || DataOffset < 0) {
            throw EWavError(
                Cannot(AudioMessages::CannotReadSamples, FileName, AudioMessages::NoDataChunk));
        }
        file.emplace(FileName, 4096);
        dataBytes = std::min<int64_t>(DataSize, file->Size() - DataOffset);
    }
    const TSamplePoints points = SamplePoints(startByte, endByte, count, dataBytes);
    const int64_t base = fromData ? 0 : DataOffset;
    const size_t channels = points.Stereo ? 2 : 1;
    const size_t frame = points.Width * channels;

    TIntArray values;
    values.reserve(static_cast<size_t>(std::min<int64_t>(points.Count, 1 << 20)) * channels);
    std::array<uint8_t, 4> bytes{};
    for (int64_t i = 0; i < points.Count; ++i) {
        const int64_t at = base + points.First + i * points.Step;
        if (points.Empty) {
            bytes.fill(0);
        } else if (fromData) {
            std::memcpy(bytes.data(), Data.data() + at, frame);
        } else {
            file->Seek(at);
            file->ReadExact(std::span(bytes).first(frame));
        }
        for (size_t channel = 0; channel < channels; ++channel) {
            const uint8_t* sample = bytes.data() + channel * points.Width;
            values.push_back(points.Width == 1 ? int32_t{sample[0]}
                                               : int32_t{static_cast<int16_t>(GetUInt16(sample))});
        }
    }
    samples = std::move(values);
}

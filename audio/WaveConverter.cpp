/*
 * Loads a WAV file, converts its sample bytes through the audio compression manager and writes the
 * result as a new WAV image. The inherited memory stream holds the samples and SourceFormat
 * describes them, so the two must change together. The expected order is LoadWave, then a
 * TargetFormat set by the caller, then Convert, then SaveWave. Convert replaces both samples and
 * format, which is why SaveWave can build its header from SourceFormat alone.
 */
#include "audio/WaveConverter.h"

#include "audio/WavReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

TWaveConverter::TWaveConverter() {
    acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &MaxFormatSize);
    // Convert copies this many bytes between two format records, so a larger size reported by the
    // manager is cut to the record's 129 bytes.
    MaxFormatSize = std::min<uint32_t>(MaxFormatSize, sizeof(TWaveFormatBuffer));
}

int32_t TWaveConverter::LoadWave(TStream& source) {
    // Chunks are found by the strict walk: bytes inside another chunk never pass for one.
    TWavReader reader(source);
    const TWavLayout layout = ReadLayout(reader);
    SourceFormat = {};
    const size_t formatSize = FormatBlockSize + layout.FormatExtra.size();
    // The extra bytes count towards the limit too, as the memcpy below copies the fixed block and
    // the extras in one piece. The record was zeroed first, so whatever the copy does not reach
    // stays zero.
    if (layout.HasFormat && formatSize <= sizeof(SourceFormat)) {
        TWavBytes block;
        AppendFormatBlock(block, layout.Format);
        block.insert(block.end(), layout.FormatExtra.begin(), layout.FormatExtra.end());
        std::memcpy(&SourceFormat, block.data(), block.size());
    }
    if (layout.HasData && layout.DataSize > 0) {
        reader.Seek(layout.DataStart);
        Assign(reader.ReadUpTo(layout.DataSize));
    }
    SetPosition(0);
    return 0;
}

int32_t TWaveConverter::Convert() {
    HACMSTREAM handle = nullptr;
    MMRESULT result = acmStreamOpen(&handle, nullptr, &SourceFormat.Format, &TargetFormat.Format,
                                    nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    if (result != MMSYSERR_NOERROR) {
        return static_cast<int32_t>(result);
    }
    const auto data = Memory();
    uint32_t destinationLength = 0;
    // The manager takes 32-bit lengths, so the size is clamped here and again for the header; both
    // must give the same value, since the destination is sized from this one.
    result = acmStreamSize(handle, static_cast<uint32_t>(std::min<size_t>(data.size(), UINT32_MAX)),
                           &destinationLength, ACM_STREAMSIZEF_SOURCE);
    if (result != MMSYSERR_NOERROR) {
        acmStreamClose(handle, 0);
        return static_cast<int32_t>(result);
    }
    std::vector<uint8_t> destination(destinationLength);
    TAcmStreamHeader header{};
    header.StructSize = sizeof header;
    header.Source = data.data();
    header.SourceLength = static_cast<uint32_t>(std::min<size_t>(data.size(), UINT32_MAX));
    header.Destination = destination.data();
    header.DestinationLength = destinationLength;
    result = acmStreamPrepareHeader(handle, &header, 0);
    if (result == MMSYSERR_NOERROR) {
        result = acmStreamConvert(handle, &header, ACM_STREAMCONVERTF_BLOCKALIGN);
        if (result == MMSYSERR_NOERROR) {
            // Done only after a successful conversion: a failure leaves the old samples with their
            // old format.
            std::memcpy(&SourceFormat, &TargetFormat, MaxFormatSize);
            // The whole buffer, as sized: a tail the conversion did not fill stays zero.
            Assign(std::move(destination));
        }
        acmStreamUnprepareHeader(handle, &header, 0);
    }
    acmStreamClose(handle, 0);
    return static_cast<int32_t>(result);
}

int32_t TWaveConverter::SaveWave(TStream& stream) {
    const int64_t position = Position();
    try {
        const auto data = Memory();
        // The RIFF size field is 32 bits wide and counts 36 header bytes besides the samples.
        if (data.size() > UINT32_MAX - 36) {
            return FileNotSaved;
        }
        std::array<uint8_t, FormatBlockSize> block{};
        std::memcpy(block.data(), &SourceFormat, block.size());
        const auto header =
            CanonicalHeader(ReadFormatBlock(block), static_cast<uint32_t>(data.size()));
        const int64_t start = stream.Position();
        stream.WriteBuffer(header);
        stream.WriteBuffer(data);
        const int64_t end = stream.Position();
        // The size field sits 4 bytes into the image and leaves out the first 8 bytes: 1000 sample
        // bytes behind a 44-byte header give 1036. Counting from start lets the image begin
        // anywhere in the stream.
        stream.SetPosition(start + 4);
        std::array<uint8_t, 4> riffSize{};
        PutUInt32(riffSize.data(), static_cast<uint32_t>(end - start - 8));
        stream.WriteBuffer(riffSize);
        stream.SetPosition(end);
    } catch (const std::exception&) {
        SetPosition(position);
        return FileNotSaved;
    }
    SetPosition(position);
    return 0;
}

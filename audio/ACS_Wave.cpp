#include "audio/ACS_Wave.h"

#include "audio/WaveConverter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr int64_t CanonicalHeaderSize = 44;

uint16_t Get16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t Get32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void Put16(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* bytes, uint32_t value) {
    Put16(bytes, value);
    Put16(bytes + 2, value >> 16);
}

bool IsId(const uint8_t* bytes, std::string_view id) {
    return std::memcmp(bytes, id.data(), 4) == 0;
}

// The format tag of a RIFF/WAVE stream longer than the canonical header, read where the
// canonical header has it; 0 for anything else.
int32_t HeaderCheck(TStream& stream) {
    if (stream.Size() <= CanonicalHeaderSize) {
        return 0;
    }
    std::array<uint8_t, CanonicalHeaderSize> header{};
    stream.SetPosition(0);
    if (stream.Read(header) != header.size() || !IsId(header.data(), "RIFF") ||
        !IsId(header.data() + 8, "WAVE")) {
        return 0;
    }
    return Get16(header.data() + 20);
}

struct TPcmLayout {
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint16_t BitsPerSample = 0;
    int64_t DataStart = 0;
    uint32_t DataSize = 0;
};

// Walks the chunks for "fmt " and "data", checking every size against what the stream holds.
// A file without both falls back to the canonical offsets.
TPcmLayout ReadLayout(TStream& stream) {
    const int64_t size = stream.Size();
    TPcmLayout layout;
    bool haveFormat = false;
    int64_t at = 12;
    while (at + 8 <= size) {
        std::array<uint8_t, 8> chunk{};
        stream.SetPosition(at);
        stream.ReadBuffer(chunk);
        const uint32_t chunkSize = Get32(chunk.data() + 4);
        const int64_t body = at + 8;
        if (IsId(chunk.data(), "fmt ") && chunkSize >= 16 && body + 16 <= size) {
            std::array<uint8_t, 16> format{};
            stream.ReadBuffer(format);
            layout.Channels = Get16(format.data() + 2);
            layout.SampleRate = Get32(format.data() + 4);
            layout.BitsPerSample = Get16(format.data() + 14);
            haveFormat = true;
        } else if (IsId(chunk.data(), "data") && haveFormat) {
            layout.DataStart = body;
            layout.DataSize = chunkSize;
            return layout;
        }
        at = body + chunkSize + (chunkSize & 1);
    }
    std::array<uint8_t, CanonicalHeaderSize> header{};
    stream.SetPosition(0);
    stream.ReadBuffer(header);
    layout.Channels = Get16(header.data() + 22);
    layout.SampleRate = Get32(header.data() + 24);
    layout.BitsPerSample = Get16(header.data() + 34);
    layout.DataStart = CanonicalHeaderSize;
    layout.DataSize = Get32(header.data() + 40);
    return layout;
}

} // namespace

void TWaveIn::OpenFile() {
    if (OpenCount > 0) {
        ++OpenCount;
        return;
    }
    FSize = 0;
    FSampleRate = 0;
    FBitsPerSample = 0;
    FChannels = 0;
    if (!FStreamAssigned) {
        OwnStream = std::make_unique<TFileStream>(FFileName, TFileMode::OpenRead);
        FStream = OwnStream.get();
    }
    FFormatTag = HeaderCheck(*FStream);
    if (FFormatTag != WAVE_FORMAT_PCM && !Decode()) {
        // Nothing to read: the input stays closed and delivers no data.
        if (!FStreamAssigned) {
            OwnStream.reset();
            FStream = nullptr;
        }
        return;
    }
    ReadPcmHeader();
    ++OpenCount;
}

bool TWaveIn::Decode() {
    try {
        TWaveConverter converter;
        FStream->SetPosition(0);
        converter.LoadWave(*FStream);
        converter.TargetFormat.Format.FormatTag = WAVE_FORMAT_PCM;
        if (acmFormatSuggest(nullptr, &converter.SourceFormat.Format,
                             &converter.TargetFormat.Format, sizeof converter.TargetFormat,
                             ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR ||
            converter.Convert() != 0) {
            return false;
        }
        auto image = std::make_unique<TMemoryStream>();
        if (converter.SaveWave(*image) != 0) {
            return false;
        }
        Converted = std::move(image);
        SetAside = FStream;
        SetAsideAssigned = FStreamAssigned;
        FStream = Converted.get();
        FStreamAssigned = true;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TWaveIn::ReadPcmHeader() {
    const TPcmLayout layout = ReadLayout(*FStream);
    const int64_t available = std::max<int64_t>(FStream->Size() - layout.DataStart, 0);
    // A data size larger than the file is what the file holds.
    FSize =
        static_cast<int32_t>(std::min<int64_t>({layout.DataSize, available, int64_t{INT32_MAX}}));
    FSampleRate = static_cast<int32_t>(std::min<uint32_t>(layout.SampleRate, INT32_MAX));
    FBitsPerSample = layout.BitsPerSample;
    FChannels = layout.Channels;
    DataStart = layout.DataStart;
    FStream->SetPosition(DataStart);
}

void TWaveIn::CloseFile() {
    if (OpenCount == 1) {
        if (Converted) {
            FStream = SetAside;
            FStreamAssigned = SetAsideAssigned;
            Converted.reset();
        }
        if (!FStreamAssigned) {
            OwnStream.reset();
            FStream = nullptr;
        }
    }
    if (OpenCount > 0) {
        --OpenCount;
    }
}

int32_t TWaveIn::FillBlock(int32_t wanted) {
    if (wanted <= 0 || FStream == nullptr || OpenCount == 0) {
        return 0;
    }
    const size_t got = FStream->Read(std::span(Block).first(static_cast<size_t>(wanted)));
    if (got == 0) {
        // The file holds less than it did when it was opened.
        throw EACSException(ACSMessages::FileEndedEarly);
    }
    return static_cast<int32_t>(got);
}

int32_t TWaveIn::ReadData(std::span<uint8_t> buffer) {
    if (!FBusy) {
        throw EACSException(ACSMessages::StreamNotOpened);
    }
    if (BufStart > BufEnd) {
        BufStart = 1;
        if (FPosition >= FSize) {
            if (!Loop) {
                return 0;
            }
            EndRead();
            BeginRead();
        }
        BufEnd = FillBlock(std::min(ACSBlockSize, FSize - FPosition));
    }
    const int32_t count = TakeFromBlock(Block, buffer);
    FPosition += count;
    return count;
}

void TWaveOut::PrepareOutput() {
    if (!FStreamAssigned) {
        if (FFileName.empty()) {
            throw EACSException(ACSMessages::OutputFileNameNotAssigned);
        }
        OwnStream = std::make_unique<TFileStream>(FFileName, TFileMode::Create);
        FStream = OwnStream.get();
    }
    try {
        TACSInput& input = *Input();
        input.BeginRead();
        Reading = true;
        const uint32_t channels = static_cast<uint32_t>(input.Channels());
        const uint32_t rate = static_cast<uint32_t>(input.SampleRate());
        const uint32_t bits = static_cast<uint32_t>(input.BitsPerSample());
        const uint32_t blockAlign = bits * channels / 8;
        DeclaredSize = input.Size();
        std::array<uint8_t, CanonicalHeaderSize> header{};
        std::memcpy(header.data(), "RIFF", 4);
        Put32(header.data() + 4, 36 + static_cast<uint32_t>(DeclaredSize));
        std::memcpy(header.data() + 8, "WAVEfmt ", 8);
        Put32(header.data() + 16, 16);
        Put16(header.data() + 20, 1);
        Put16(header.data() + 22, channels);
        Put32(header.data() + 24, rate);
        Put32(header.data() + 28, blockAlign * rate);
        Put16(header.data() + 32, blockAlign);
        Put16(header.data() + 34, bits);
        std::memcpy(header.data() + 36, "data", 4);
        Put32(header.data() + 40, static_cast<uint32_t>(DeclaredSize));
        HeaderStart = FStream->Position();
        FStream->WriteBuffer(header);
        DataWritten = 0;
    } catch (...) {
        if (Reading) {
            Reading = false;
            Input()->Reset();
        }
        ReleaseStream();
        throw;
    }
}

bool TWaveOut::OutputChunk(bool abort) {
    if (!CanOutput()) {
        return true;
    }
    ReportProgress();
    if (abort) {
        return false;
    }
    int32_t count = 0;
    try {
        count = Input()->ReadData(Block);
    } catch (const std::exception&) {
        // A failed read ends the output like the end of the input.
        return false;
    }
    if (count > 0) {
        // A failed write ends the run through the exception routine: a hole in the data
        // would pass for a whole file.
        FStream->WriteBuffer(std::span(Block).first(static_cast<size_t>(count)));
        DataWritten += count;
    }
    return count > 0;
}

void TWaveOut::FinishOutput() {
    std::exception_ptr failure;
    if (FStream != nullptr && DataWritten != DeclaredSize) {
        // The header tells the bytes that were written, whatever the input had announced.
        try {
            std::array<uint8_t, 4> field{};
            const int64_t end = FStream->Position();
            FStream->SetPosition(HeaderStart + 40);
            Put32(field.data(), static_cast<uint32_t>(DataWritten));
            FStream->WriteBuffer(field);
            FStream->SetPosition(HeaderStart + 4);
            Put32(field.data(), static_cast<uint32_t>(36 + DataWritten));
            FStream->WriteBuffer(field);
            FStream->SetPosition(end);
            DeclaredSize = static_cast<int32_t>(DataWritten);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    ReleaseStream();
    if (Reading) {
        Reading = false;
        if (Input() != nullptr) {
            Input()->EndRead();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TWaveOut::ReleaseStream() {
    if (!FStreamAssigned) {
        OwnStream.reset();
        FStream = nullptr;
    }
}

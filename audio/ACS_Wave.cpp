/*
 * Reads WAV data block by block as PCM, and writes an input's samples behind a 44-byte header. For
 * reading, OpenFile checks the format tag, swaps in a decoded memory image when the tag is not
 * PCM, and leaves the stream at the first sample, from where ReadData takes the bytes in order.
 * For writing, PrepareOutput has to come first because it opens the input and notes where the
 * header starts; OutputChunk then copies one block per call and FinishOutput corrects the header
 * sizes. In both classes FStreamAssigned decides whether the stream is the object's own to close.
 */
#include "audio/ACS_Wave.h"

#include "audio/WavReader.h"
#include "audio/WaveConverter.h"

#include <algorithm>

namespace {

// The format tag of a RIFF/WAVE stream longer than the canonical header, read where the
// canonical header has it; 0 for anything else.
int32_t HeaderCheck(TStream& stream) {
    if (stream.Size() <= static_cast<int64_t>(CanonicalHeaderSize)) {
        return 0;
    }
    std::array<uint8_t, CanonicalHeaderSize> header{};
    stream.SetPosition(0);
    if (stream.Read(header) != header.size() || !IsId(header.data(), ChunkId::Riff) ||
        !IsId(header.data() + 8, ChunkId::Wave)) {
        return 0;
    }
    // With the fmt chunk in first place the tag lies at 20: 12 bytes of RIFF header, then 8 bytes
    // of chunk id and size.
    const uint16_t tag = GetUInt16(header.data() + 20);
    if (tag != WAVE_FORMAT_EXTENSIBLE) {
        return tag;
    }
    // The extensible tag only says that the real format stands further on in the fmt chunk, so the
    // layout has to be parsed for it.
    TWavReader reader(stream);
    return ReadLayout(reader).Format.FormatTag;
}

} // namespace

void TWaveIn::OpenFile() {
    // Opens nest: only the first one touches the stream, and only the matching last CloseFile lets
    // it go.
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
    // FFormatTag keeps the file's own tag even after decoding. A tag of 0 goes through Decode too.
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
        // Only the tag is fixed here; the compression manager fills in the rate, channels and
        // sample width.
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
        // Members change only after every step has worked, so a failed decode leaves FStream and
        // its flag as they were. OwnStream, if used, stays alive behind SetAside until CloseFile.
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
    TWavReader reader(*FStream);
    const TWavLayout layout = ReadLayout(reader);
    // A data size larger than the file is what the file holds; a file without a data chunk
    // holds no samples.
    FSize = static_cast<int32_t>(std::min<int64_t>(layout.DataSize, INT32_MAX));
    FSampleRate = static_cast<int32_t>(std::min<uint32_t>(layout.Format.SamplesPerSec, INT32_MAX));
    FBitsPerSample = layout.Format.BitsPerSample;
    FChannels = layout.Format.Channels;
    DataStart = layout.DataStart;
    // FillBlock reads on from the current position without seeking, so the stream has to stand at
    // the first sample.
    FStream->SetPosition(DataStart);
}

void TWaveIn::CloseFile() {
    if (OpenCount == 1) {
        // The original stream and flag must be back before the flag is tested: Decode set it to
        // true, which would keep a file opened here from being closed.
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
    // The block bounds the read, so wanted must not exceed ACSBlockSize; ReadData caps it. A short
    // read is accepted, and only an empty one throws.
    const size_t got = FStream->Read(std::span(Block).first(static_cast<size_t>(wanted)));
    if (got == 0) {
        // The file holds less than it did when it was opened.
        throw EACSException(AudioMessages::FileEndedEarly);
    }
    return static_cast<int32_t>(got);
}

int32_t TWaveIn::ReadData(std::span<uint8_t> buffer) {
    if (!FBusy) {
        throw EACSException(AudioMessages::StreamNotOpened);
    }
    // BufStart and BufEnd count from 1, so a start beyond the end means the block is used up.
    if (BufStart > BufEnd) {
        BufStart = 1;
        if (FPosition >= FSize) {
            if (!Loop) {
                return 0;
            }
            EndRead();
            BeginRead();
        }
        // Capping at the bytes left keeps chunks that follow the data from being delivered as
        // samples.
        BufEnd = FillBlock(std::min(ACSBlockSize, FSize - FPosition));
    }
    const int32_t count = TakeFromBlock(Block, buffer);
    FPosition += count;
    return count;
}

void TWaveOut::PrepareOutput() {
    if (!FStreamAssigned) {
        if (FFileName.empty()) {
            throw EACSException(AudioMessages::OutputFileNameNotAssigned);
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
        // For 16-bit stereo at 44100 Hz this gives 16 * 2 / 8 = 4 bytes per frame, and 176400
        // bytes per second below.
        const uint32_t blockAlign = bits * channels / 8;
        DeclaredSize = input.Size();
        const TWavFormat format{
            WAVE_FORMAT_PCM,   static_cast<uint16_t>(channels),   rate,
            blockAlign * rate, static_cast<uint16_t>(blockAlign), static_cast<uint16_t>(bits)};
        const auto header = CanonicalHeader(format, static_cast<uint32_t>(DeclaredSize));
        // An assigned stream may not start at 0, so FinishOutput finds the size fields relative to
        // this position.
        HeaderStart = FStream->Position();
        FStream->WriteBuffer(header);
        DataWritten = 0;
    } catch (...) {
        // Reading is set only once BeginRead has returned, so an input that failed to open is not
        // reset.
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
    // A failed header update is held back until the stream is released and the input closed, then
    // thrown on.
    std::exception_ptr failure;
    if (FStream != nullptr && DataWritten != DeclaredSize) {
        // The header tells the bytes that were written, whatever the input had announced.
        try {
            std::array<uint8_t, 4> field{};
            const int64_t end = FStream->Position();
            // The data size lies at 40 and the RIFF size at 4. With 1000 bytes written they become
            // 1000 and 1036, as 36 bytes of header follow the RIFF size field.
            FStream->SetPosition(HeaderStart + 40);
            PutUInt32(field.data(), static_cast<uint32_t>(DataWritten));
            FStream->WriteBuffer(field);
            FStream->SetPosition(HeaderStart + 4);
            PutUInt32(field.data(), static_cast<uint32_t>(36 + DataWritten));
            FStream->WriteBuffer(field);
            // Puts an assigned stream back behind the data, where its owner would expect to go on.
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

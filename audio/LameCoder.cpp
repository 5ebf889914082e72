/*
 * Encodes a list of PCM files into MP3 files one after another on the calling thread. For each
 * file the settings become one configuration record, a stream is opened with it, and the encoder's
 * answer sizes the buffers of the read, encode and write loop. A guard closes the stream on every
 * way out, and an exception ends the whole list. The encoder library must be loaded before a coder
 * is made.
 */
#include "audio/LameCoder.h"

#include "audio/Lame_dll.h"
#include "audio/Streams.h"
#include "platform/FileIo.h"
#include "platform/MessageQueue.h"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

// A RIFF header whose format chunk has 16 bytes and is followed at once by the data chunk: 12 + 24
// + 8 bytes.
constexpr size_t WavHeaderSize = 44;
// Where that header keeps the size in bytes of one sample for all channels together, 4 for 16-bit
// stereo.
constexpr size_t BlockAlignOffset = 32;

// Booleans of the record are 32-bit, -1 for true.
int32_t RecordBool(bool value) {
    return value ? -1 : 0;
}

// Releases the encoder stream when the file's encoding ends, by success or by an error.
class TStreamGuard {
public:
    explicit TStreamGuard(HBE_STREAM stream) : Stream(stream) {}
    ~TStreamGuard() { LameEntryPoints().beCloseStream(Stream); }
    TStreamGuard(const TStreamGuard&) = delete;
    TStreamGuard& operator=(const TStreamGuard&) = delete;

private:
    HBE_STREAM Stream;
};

} // namespace

// A coder holds one of these as a member, so this check also keeps a coder from being made without
// the library.
TLameVersion::TLameVersion() {
    if (!LameLibraryLoaded()) {
        throw ELameError(AudioMessages::LameNotLoaded);
    }
    LameEntryPoints().beVersion(&Version);
}

void TLameVersion::Assign(const TLameVersion& source) {
    Version.DLLMajorVersion = source.Version.DLLMajorVersion;
    Version.DLLMinorVersion = source.Version.DLLMinorVersion;
    Version.MajorVersion = source.Version.MajorVersion;
    Version.MinorVersion = source.Version.MinorVersion;
}

TLameCoder::TLameCoder(TComponent* owner) : TComponent(owner) {}

// Fields are copied directly, not through the setters, which would rebuild the output names and
// overwrite WriteVBRHeader.
void TLameCoder::Assign(const TLameCoder& source) {
    FSampleRate = source.FSampleRate;
    FBitrate = source.FBitrate;
    FMaxBitrate = source.FMaxBitrate;
    FQuality = source.FQuality;
    FPrivate = source.FPrivate;
    FCRC = source.FCRC;
    FMode = source.FMode;
    FCopyright = source.FCopyright;
    FOriginal = source.FOriginal;
    FWriteVBRHeader = source.FWriteVBRHeader;
    FEnableVBR = source.FEnableVBR;
    FVBRQuality = source.FVBRQuality;
    FInputFiles = source.FInputFiles;
    FOutputFiles = source.FOutputFiles;
    FLameVersion.Assign(source.FLameVersion);
    FDefaultExt = source.FDefaultExt;
    FMp3FileName = source.FMp3FileName;
}

TLameMode TLameCoder::Mode() const {
    return FMode >= 0 && FMode <= 2 ? static_cast<TLameMode>(FMode) : TLameMode::MONO;
}

void TLameCoder::SetEnableVBR(bool value) {
    FEnableVBR = value;
    FWriteVBRHeader = value;
}

// Rebuilds the outputs from the current extension, so SetDefaultExt has to come before this call
// and SetOutputFiles after it. With ".mp3", "a.wav" gives "a.mp3".
void TLameCoder::SetInputFiles(const std::vector<std::string>& value) {
    FInputFiles = value;
    FOutputFiles.clear();
    for (const std::string& name : FInputFiles) {
        FOutputFiles.push_back(platform::ReplaceExtension(name, FDefaultExt));
    }
}

TBeConfig TLameCoder::Config() const {
    TBeConfig config{};
    config.Config = BE_CONFIG_LAME;
    config.StructVersion = BE_CONFIG_VERSION;
    config.StructSize = BE_CONFIG_SIZE;
    config.SampleRate = FSampleRate;
    config.Mode = FMode;
    config.Bitrate = FBitrate;
    config.MaxBitrate = FMaxBitrate;
    config.Preset = static_cast<int32_t>(FQuality);
    config.MpegVersion = 1;
    config.Private = RecordBool(FPrivate);
    config.CRC = RecordBool(FCRC);
    config.Copyright = RecordBool(FCopyright);
    config.Original = RecordBool(FOriginal);
    config.WriteVBRHeader = RecordBool(FWriteVBRHeader);
    config.EnableVBR = RecordBool(FEnableVBR);
    config.VBRQuality = FVBRQuality;
    return config;
}

void TLameCoder::EncodeFiles() {
    if (OnBeginProcess) {
        OnBeginProcess(*this);
    }
    for (size_t i = 0; i < FInputFiles.size(); ++i) {
        // Checked as each file comes up, so the files before the first one without an output are
        // already encoded when this raises.
        if (i >= FOutputFiles.size()) {
            throw ELameError(std::string(AudioMessages::LameNoOutput) + FInputFiles[i]);
        }
        const auto num = static_cast<int16_t>(i);
        EncodeFile(num, FInputFiles[i], FOutputFiles[i]);
        if (OnEndFile) {
            OnEndFile(*this, num, FOutputFiles[i]);
        }
    }
    if (OnEndProcess) {
        OnEndProcess(*this);
    }
}

void TLameCoder::EncodeFile(int16_t num, const std::string& input, const std::string& output) {
    const auto& library = LameEntryPoints();
    const TBeConfig config = Config();
    uint32_t samplesPerChunk = 0;
    uint32_t bufferSize = 0;
    HBE_STREAM stream = 0;
    const uint32_t started = library.beInitStream(&config, &samplesPerChunk, &bufferSize, &stream);
    if (started != BE_ERR_SUCCESSFUL) {
        throw ELameError(AudioMessages::LameInitError + std::to_string(started));
    }
    // Made only once the stream exists, and before the buffers and files, so it is destroyed after
    // them.
    const TStreamGuard streamGuard(stream);
    std::vector<uint8_t> outputBuffer(bufferSize);
    if (OnBeginFile) {
        OnBeginFile(*this, num, input);
    }

    // Opened before the output is created, so a missing input raises without leaving an empty
    // output behind.
    TFileStream in(input, TFileMode::OpenRead);
    // Creating the output over the input would destroy what is to be encoded.
    std::error_code notSame;
    // An output that does not exist yet gives false here, with the error only stored, and the
    // encoding goes on.
    if (std::filesystem::equivalent(platform::SystemPath(input), platform::SystemPath(output),
                                    notSame)) {
        throw ELameError(AudioMessages::OutputIsInput + input);
    }
    TFileStream out(output, TFileMode::Create);
    const int64_t fileSize = in.Size();
    uint8_t header[WavHeaderSize] = {};
    const size_t headerRead = in.Read(header);
    // Bytes 8 to 11 carry the form type, so 12 bytes must have been read; shorter input counts as
    // raw samples.
    const bool isWav = headerRead >= 12 && std::memcmp(header + 8, "WAVE", 4) == 0;
    uint16_t chunkSize = 0;
    uint64_t total = 0;
    if (isWav) {
        if (headerRead < WavHeaderSize) {
            throw ELameError(AudioMessages::LameReadError);
        }
        // Stored low byte first: bytes 4 and 0 give 4.
        const uint16_t blockAlign = header[BlockAlignOffset] | (header[BlockAlignOffset + 1] << 8);
        // With 1152 samples per chunk and a block alignment of 4, a chunk is 4608 bytes.
        chunkSize = static_cast<uint16_t>(samplesPerChunk * blockAlign);
        total = static_cast<uint64_t>(fileSize) - WavHeaderSize;
    } else {
        chunkSize = static_cast<uint16_t>(Mode() == TLameMode::MONO ? samplesPerChunk
                                                                    : samplesPerChunk * 2);
        total = static_cast<uint64_t>(fileSize);
        // Without a header the bytes just read are samples, so reading starts over from the
        // beginning.
        in.SetPosition(0);
    }
    // A block alignment of zero ends up here; with an empty chunk the loop below would never
    // advance.
    if (chunkSize == 0) {
        throw ELameError(AudioMessages::LameBlockAlign + input);
    }

    // 16-bit samples, read as bytes.
    std::vector<int16_t> inputBuffer((chunkSize + 1) / 2);
    uint64_t done = 0;
    // The last chunk is cut to what is left, so done meets total exactly: 10000 bytes in chunks of
    // 4608 go as 4608, 4608 and 784, with progress 46, 92 and 100. Empty data skips the loop, and
    // with it the division by total.
    while (done != total) {
        const auto count =
            static_cast<uint32_t>(done + chunkSize < total ? chunkSize : total - done);
        if (in.Read(std::span(reinterpret_cast<uint8_t*>(inputBuffer.data()), count)) != count) {
            throw ELameError(AudioMessages::LameReadError);
        }
        uint32_t produced = 0;
        // The encoder counts 16-bit samples over all channels, not bytes: 4608 bytes are 2304
        // samples.
        const uint32_t result = library.beEncodeChunk(stream, count / 2, inputBuffer.data(),
                                                      outputBuffer.data(), &produced);
        if (result != BE_ERR_SUCCESSFUL) {
            throw ELameError(AudioMessages::LameEncodeError + std::to_string(result));
        }
        if (out.Write(std::span(outputBuffer).first(produced)) != produced) {
            throw ELameError(AudioMessages::LameWriteError);
        }
        done += count;
        if (OnProgress) {
            OnProgress(*this, static_cast<int16_t>(std::trunc(static_cast<double>(done) /
                                                              static_cast<double>(total) * 100)));
        }
        platform::DispatchPendingMessages();
    }

    uint32_t produced = 0;
    // The encoder may still hold back data from earlier chunks; this hands it over and has to come
    // before the guard closes the stream.
    library.beDeinitStream(stream, outputBuffer.data(), &produced);
    if (out.Write(std::span(outputBuffer).first(produced)) != produced) {
        throw ELameError(AudioMessages::LameFlushWriteError);
    }
}

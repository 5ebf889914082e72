#include "recorder/TaperConvert.h"

#include "audio/ACS_Converters.h"
#include "audio/ACS_Wave.h"
#include "audio/WavOutputFile.h"
#include "audio/WavReader.h"
#include "platform/Acm.h"
#include "platform/FileIo.h"
#include "platform/MessageQueue.h"
#include "platform/ScratchFiles.h"
#include "recorder/TaperMessages.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A conversion that cannot go on, with the reason the command line prints.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::array<std::string_view, 3> ScratchExtensions = {".tmp", ".tm2", ".tm3"};

std::string RandomPart() {
    std::random_device random;
    char part[16];
    std::snprintf(part, sizeof part, ".%08x", static_cast<unsigned>(random()));
    return part;
}

// The intermediate files of one conversion. Each is created empty and exclusively before a pass
// writes it, so a file this conversion did not make is never written over or removed: the
// usual name beside the source where it is free, else a name of its own beside the source,
// else (a folder that cannot be written) one in the temporary folder. What is left is removed
// with the object.
class TIntermediateFiles {
public:
    explicit TIntermediateFiles(std::string source) : Source(std::move(source)) {}

    // The file for the pass after `passes` passes.
    const std::string& Reserve(size_t passes) {
        const std::string extension(ScratchExtensions.at(passes));
        const std::string inTemp =
            ScratchFiles::TempFolder() + "quillon-" + fs::path(Source).filename().string();
        int error = 0;
        for (const std::string& stem : {Source, inTemp}) {
            for (int attempt = 0; attempt < 8; ++attempt) {
                // The usual name first, where it is free.
                const bool usual = attempt == 0 && stem == Source;
                const std::string name = stem + (usual ? "" : RandomPart()) + extension;
                const int fd = ScratchFiles::CreateFile(name);
                if (fd >= 0) {
                    platform::CloseFile(fd);
                    return Made.emplace_back(TScratchFile::Adopt(name)).Path();
                }
                error = errno;
                if (error != EEXIST) {
                    // This folder cannot take the file: the next one.
                    break;
                }
            }
        }
        throw EConvertError(std::string(TaperMessages::NoIntermediateFile) + Source + ": " +
                            std::strerror(error));
    }

    // The file has become the result: it is no longer this object's to remove.
    void Keep(const std::string& name) {
        for (TScratchFile& file : Made) {
            if (file.Path() == name) {
                file.Keep();
            }
        }
    }

private:
    std::string Source;
    std::vector<TScratchFile> Made;
};

// Moves the finished file over the destination: renamed where it can be, else copied through
// a temporary file beside the destination, so the destination is never left half written.
void MoveOver(TIntermediateFiles& scratch, const std::string& from, const std::string& to) {
    CheckReplaceable(to);
    if (ScratchFiles::Rename(from, to) == 0) {
        scratch.Keep(from);
        return;
    }
    if (errno != EXDEV) {
        throw EConvertError(AudioMessages::CannotWrite + to + ": " + std::strerror(errno));
    }
    std::error_code error;
    const auto size = fs::file_size(from, error);
    if (error) {
        throw EConvertError(std::string(TaperMessages::CannotRead) + from + ": " + error.message());
    }
    TOutputFile out(to);
    out.CopyFrom(from, 0, static_cast<int64_t>(size));
    out.Commit();
}

// Checks the source before any pass: a RIFF/WAVE file with a format and a data chunk whose
// samples the pipeline can count.
void CheckSource(const std::string& source) {
    TWavReader reader(source);
    const TWavLayout layout = ReadLayout(reader);
    if (!layout.RiffWave) {
        throw EConvertError(source + ": " + std::string(TaperMessages::NotRiffWave));
    }
    if (!layout.HasFormat) {
        throw EConvertError(source + ": " + std::string(AudioMessages::NoFormatChunk));
    }
    if (!layout.HasData) {
        throw EConvertError(source + ": " + std::string(AudioMessages::NoDataChunk));
    }
    const TFormatFault fault = CheckFormat(layout.Format, TFormatNeed::Described);
    if (fault != TFormatFault::None) {
        throw EConvertError(source + ": " + FormatFaultText(fault, layout.Format));
    }
    // The pipeline counts bytes in 32 bits.
    if (layout.DataSize > std::numeric_limits<int32_t>::max()) {
        throw EConvertError(source + std::string(TaperMessages::Holds) +
                            std::to_string(layout.DataSize) +
                            std::string(TaperMessages::ConversionTooLarge));
    }
}

// One conversion pass at a time through a TWaveOut, waited for on the calling thread.
class TPasses {
public:
    TPasses(const std::string& source, TIntermediateFiles& scratch,
            const TConvertProgress& progress)
        : Owner(MakeComponent<TComponent>()), Input(new TWaveIn(Owner.get())),
          Output(new TWaveOut(Owner.get())), Scratch(scratch), Progress(progress) {
        Input->SetFileName(source);
        Output->OnDone = [this](TComponent*) { Ended = true; };
        // Worker thread; read by the caller once the run has ended.
        Output->OnThreadException = [this](TComponent*, const std::exception& error) {
            Failure = error.what();
            Failed = true;
            Ended = true;
        };
    }

    TWaveIn& Source() { return *Input; }
    const std::string& Last() const { return LastWritten; }
    int32_t Written() const { return Done; }
    void SetPasses(int32_t passes) { Passes = passes; }

    // A converter owned by the pipeline.
    template <typename T>
    T* Make() {
        return new T(Owner.get());
    }

    // The 16-bit samples the rate and channel converters need: 8-bit audio is widened in the
    // same pass, so it is converted rather than read as pairs of bytes.
    TACSInput* Sixteen() {
        if (Input->BitsPerSample() == 16) {
            return Input;
        }
        auto* widen = Make<TSampleConverter>();
        widen->SetInput(Input);
        return widen;
    }

    // Runs one pass from the current input through `converter`; EConvertError naming `what`
    // when it did not convert the whole input.
    void Run(TACSInput* converter, std::string_view what) {
        const std::string& target = Scratch.Reserve(static_cast<size_t>(Done));
        Output->SetInput(converter);
        Output->SetFileName(target);
        Ended = false;
        Failed = false;
        Output->Run();
        int32_t shown = -1;
        // The end handlers run just after the output turns idle: wait for them as well.
        while (Output->Status() != TOutputStatus::Idle || !Ended) {
            platform::ProcessMessages();
            const int32_t percent = Output->Progress();
            if (Progress && percent != shown) {
                shown = percent;
                Progress(Done + 1, Passes, percent);
            }
        }
        if (Progress && shown != 100 && !Failed) {
            Progress(Done + 1, Passes, 100);
        }
        if (Failed) {
            throw EConvertError(std::string(what) + std::string(TaperMessages::PassFailed) +
                                Failure);
        }
        // A read failure ends a run like the end of the input: tell them apart by what the
        // source delivered.
        if (Input->Position() != Input->Size()) {
            throw EConvertError(std::string(what) + std::string(TaperMessages::PassFailed) +
                                Input->FileName() + std::string(TaperMessages::ReadNotToItsEnd));
        }
        Input->SetFileName(target);
        LastWritten = target;
        ++Done;
    }

private:
    TOwned<TComponent> Owner;
    TWaveIn* Input;
    TWaveOut* Output;
    TIntermediateFiles& Scratch;
    int32_t Passes = 0;
    const TConvertProgress& Progress;
    int32_t Done = 0;
    std::string LastWritten;
    std::atomic<bool> Ended{false};
    std::atomic<bool> Failed{false};
    std::string Failure;
};

std::string Describe(int32_t bits, int32_t channels) {
    return std::to_string(bits) + std::string(TaperMessages::BitAudio) + std::to_string(channels) +
           std::string(TaperMessages::ChannelAudio);
}

void Convert(const std::string& sourceName, const std::string& destination, int32_t sampleRate,
             int32_t bitsPerSample, int32_t channels, const TConvertProgress& progress) {
    const bool convertible = (bitsPerSample == 8 || bitsPerSample == 16) &&
                             (channels == 1 || channels == 2) && sampleRate > 0;
    if (!convertible) {
        throw EConvertError(std::string(TaperMessages::CannotConvertTo) +
                            Describe(bitsPerSample, channels) + std::string(TaperMessages::At) +
                            std::to_string(sampleRate) +
                            std::string(TaperMessages::ConvertersMake));
    }
    std::error_code missing;
    if (!fs::is_regular_file(sourceName, missing)) {
        throw EConvertError(std::string(TaperMessages::FileNotFound) + ": " + sourceName);
    }
    CheckSource(sourceName);
    CheckReplaceable(destination);

    TIntermediateFiles scratch(sourceName);
    std::string last;
    {
        TPasses pipeline(sourceName, scratch, progress);
        TWaveIn& input = pipeline.Source();
        int32_t bits = input.BitsPerSample();
        if (input.SampleRate() <= 0) {
            throw EConvertError(sourceName + std::string(TaperMessages::ItsSamplesFormatTag) +
                                std::to_string(input.FormatTag()) +
                                std::string(TaperMessages::CannotDecode));
        }
        const TWavFormat read =
            PcmFormat(static_cast<uint16_t>(input.Channels()),
                      static_cast<uint32_t>(input.SampleRate()), static_cast<uint16_t>(bits));
        const TFormatFault fault = CheckFormat(read, TFormatNeed::Samples);
        if (fault != TFormatFault::None) {
            throw EConvertError(std::string(TaperMessages::CannotConvert) + sourceName + ": " +
                                std::string(FormatFaultText(fault)));
        }
        const bool rate = input.SampleRate() != sampleRate;
        const bool mix = input.Channels() != channels;
        bits = rate || mix ? 16 : bits;
        const int32_t passes = int32_t{rate} + int32_t{mix} + int32_t{bits != bitsPerSample};
        // A compressed source already in the asked format still has to become PCM.
        const bool decodeOnly = passes == 0 && input.FormatTag() != WAVE_FORMAT_PCM;
        pipeline.SetPasses(decodeOnly ? 1 : passes);

        if (input.SampleRate() != sampleRate) {
            auto* converter = pipeline.Make<TRateConverter>();
            converter->OutSampleRate = sampleRate;
            converter->SetInput(pipeline.Sixteen());
            pipeline.Run(converter, TaperMessages::RateConversion);
        }
        if (input.Channels() != channels) {
            auto* converter = pipeline.Make<TMSConverter>();
            converter->SetInput(pipeline.Sixteen());
            pipeline.Run(converter, TaperMessages::ChannelConversion);
        }
        if (input.BitsPerSample() != bitsPerSample) {
            auto* converter = pipeline.Make<TSampleConverter>();
            converter->SetInput(&input);
            pipeline.Run(converter, TaperMessages::WidthConversion);
        }
        if (decodeOnly) {
            pipeline.Run(&input, TaperMessages::Decoding);
        }
        last = pipeline.Last();
    }
    if (last.empty()) {
        // Nothing differed in a PCM source: the destination gets the source as it is.
        std::error_code error;
        if (!fs::equivalent(sourceName, destination, error)) {
            TOutputFile out(destination);
            out.CopyFrom(sourceName, 0, static_cast<int64_t>(fs::file_size(sourceName)));
            out.Commit();
        }
        return;
    }
    MoveOver(scratch, last, destination);
}

} // namespace

TTaperResult ConvertFileFormat(std::string_view source, std::string_view destination,
                               int32_t sampleRate, int32_t bitsPerSample, int32_t channels,
                               const TConvertProgress& progress, std::string* reason) {
    try {
        Convert(std::string(source), std::string(destination), sampleRate, bitsPerSample, channels,
                progress);
        return TTaperResult::Boolean(true);
    } catch (const std::exception& error) {
        if (reason != nullptr) {
            *reason = error.what();
        }
        return TTaperResult::Boolean(false);
    }
}

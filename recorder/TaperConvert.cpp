#include "recorder/TaperConvert.h"

#include "audio/ACS_Converters.h"
#include "audio/ACS_Wave.h"
#include "platform/Acm.h"
#include "platform/Messages.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Moves a file over an existing one, across file systems too.
void MoveOver(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error) {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        fs::remove(from);
    }
}

bool Convertible(int32_t bits, int32_t channels) {
    return (bits == 8 || bits == 16) && (channels == 1 || channels == 2);
}

void RemoveIntermediates(const std::array<std::string, 3>& names) {
    for (const std::string& name : names) {
        std::error_code ignored;
        fs::remove(name, ignored);
    }
}

// One conversion pass at a time through a TWaveOut, waited for on the calling thread.
class TPasses {
public:
    TPasses(const std::string& source, const std::array<std::string, 3>& names,
            const TConvertProgress& progress)
        : Owner(MakeComponent<TComponent>()), Input(new TWaveIn(Owner.get())),
          Output(new TWaveOut(Owner.get())), Names(names), Progress(progress) {
        Input->SetFileName(source);
        Output->OnDone = [this](TComponent*) { Ended = true; };
        Output->OnThreadException = [this](TComponent*, const std::exception&) {
            Failed = true;
            Ended = true;
        };
    }

    TWaveIn& Source() { return *Input; }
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

    // Runs one pass from the current input through `converter`; false when it did not
    // convert the whole input.
    bool Run(TACSInput* converter) {
        Output->SetInput(converter);
        Output->SetFileName(Names[static_cast<size_t>(Done)]);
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
        // A read failure ends a run like the end of the input: tell them apart by what the
        // source delivered.
        if (Failed || Input->Position() != Input->Size()) {
            return false;
        }
        Input->SetFileName(Names[static_cast<size_t>(Done)]);
        ++Done;
        return true;
    }

private:
    TOwned<TComponent> Owner;
    TWaveIn* Input;
    TWaveOut* Output;
    const std::array<std::string, 3>& Names;
    int32_t Passes = 0;
    const TConvertProgress& Progress;
    int32_t Done = 0;
    std::atomic<bool> Ended{false};
    std::atomic<bool> Failed{false};
};

} // namespace

TTaperResult ConvertFileFormat(std::string_view source, std::string_view destination,
                               int32_t sampleRate, int32_t bitsPerSample, int32_t channels,
                               const TConvertProgress& progress) {
    const std::string sourceName(source);
    const std::array<std::string, 3> names = {sourceName + ".tmp", sourceName + ".tm2",
                                              sourceName + ".tm3"};
    try {
        int32_t written = 0;
        {
            TPasses pipeline(sourceName, names, progress);
            TWaveIn& input = pipeline.Source();
            // A file that is no audio would convert to an empty file, and the converters take
            // and make 8- or 16-bit mono or stereo only: anything else is a failure.
            int32_t bits = input.BitsPerSample();
            if (input.SampleRate() <= 0 || !Convertible(bits, input.Channels()) ||
                !Convertible(bitsPerSample, channels)) {
                return TTaperResult::Boolean(false);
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
                if (!pipeline.Run(converter)) {
                    throw EACSException("the rate conversion failed");
                }
            }
            if (input.Channels() != channels) {
                auto* converter = pipeline.Make<TMSConverter>();
                converter->SetInput(pipeline.Sixteen());
                if (!pipeline.Run(converter)) {
                    throw EACSException("the channel conversion failed");
                }
            }
            if (input.BitsPerSample() != bitsPerSample) {
                auto* converter = pipeline.Make<TSampleConverter>();
                converter->SetInput(&input);
                if (!pipeline.Run(converter)) {
                    throw EACSException("the width conversion failed");
                }
            }
            if (decodeOnly && !pipeline.Run(&input)) {
                throw EACSException("the decoding failed");
            }
            written = pipeline.Written();
        }
        const fs::path target(destination);
        if (written == 0) {
            // Nothing differed in a PCM source: the destination gets the source as it is.
            std::error_code error;
            if (!fs::equivalent(sourceName, target, error)) {
                fs::copy_file(sourceName, target, fs::copy_options::overwrite_existing);
            }
        } else {
            MoveOver(names[static_cast<size_t>(written - 1)], target);
        }
        RemoveIntermediates(names);
        return TTaperResult::Boolean(true);
    } catch (const std::exception&) {
        RemoveIntermediates(names);
        return TTaperResult::Boolean(false);
    }
}

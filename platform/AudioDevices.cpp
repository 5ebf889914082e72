/*
 * Supplies the sample bytes for recordings and opens playback outputs, with the kind picked from
 * environment variables at each open. OpenAudioInput builds one input object, whose Read is then
 * called for consecutive stretches of the recording. The generated signal and the WAV input keep
 * their place in a frame counter, so what a call yields depends on the calls before it. ALSA
 * inputs and outputs come back through the same interfaces. The wave-output volume is a separate
 * process-wide value that is not applied to samples here.
 */
#include "platform/AudioDevices.h"

#include "platform/Alsa.h"
#include "platform/Mci.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// Both 16-bit halves start at their maximum, so left and right begin at full volume. The atomic
// lets threads set and read the pair as one value without a lock.
std::atomic<uint32_t> Volume{0xFFFFFFFF};

// A variable that is set but empty counts as unset. The result only points at the environment's
// text or at the fallback, so callers compare or copy it at once.
std::string_view Environment(const char* name, std::string_view fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string_view(value) : fallback;
}

// Writes one sample given in -1..1 at the PCM width (8 or 16 bits).
void PutSample(uint8_t* at, uint16_t bitsPerSample, double value) {
    // 8-bit PCM is unsigned with its middle at 128: 0.25 becomes 128 + 32 = 160, while 1.0 would
    // become 256 and is held at 255.
    if (bitsPerSample == 8) {
        *at = static_cast<uint8_t>(std::clamp<long>(128 + std::lround(value * 128), 0, 255));
    } else {
        // 0.25 becomes 8192. Without the clamp 1.0 would become 32768, which does not fit and
        // would wrap to the most negative sample.
        const auto sample =
            static_cast<int16_t>(std::clamp<long>(std::lround(value * 32768), -32768, 32767));
        // Low byte first, the order of WAV samples.
        at[0] = static_cast<uint8_t>(sample);
        at[1] = static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8);
    }
}

// Each sample is calculated from its frame number, so the tone does not depend on how the
// recording is cut into Read calls.
class TSignalInput final : public TAudioInput {
public:
    explicit TSignalInput(const TWaveFormat& format) : Format(format) {}

    void Read(std::span<uint8_t> frames) override {
        const uint32_t rate = Format.SamplesPerSec;
        const size_t bytesPerSample = Format.BitsPerSample / 8;
        // Only whole frames are written; a shorter rest at the end of the span stays as it was.
        // BlockAlign must not be 0, or the loop would not advance.
        for (size_t at = 0; at + Format.BlockAlign <= frames.size(); at += Format.BlockAlign) {
            for (uint16_t channel = 0; channel < Format.Channels; ++channel) {
                // Only channel 1 gets the right-hand tone; channel 0 and any channel past 1 get
                // the left-hand one. At 44100 frames a second, frame 200 of the 440 Hz tone is
                // 88000 % 44100 = 43900, a phase of about 0.995 of a cycle.
                const uint64_t hertz = channel == 1 ? TestSignalRightHertz : TestSignalLeftHertz;
                // The phase in whole cycles is dropped first, so long recordings stay exact.
                const double phase =
                    static_cast<double>(NextFrame * hertz % rate) / static_cast<double>(rate);
                PutSample(frames.data() + at + channel * bytesPerSample, Format.BitsPerSample,
                          TestSignalAmplitude * std::sin(2 * std::numbers::pi * phase));
            }
            // Advanced after all channels of the frame, so they share one moment in time and the
            // next Read continues the wave without a jump.
            ++NextFrame;
        }
    }

private:
    TWaveFormat Format;
    uint64_t NextFrame = 0;
};

class TSilenceInput final : public TAudioInput {
public:
    explicit TSilenceInput(uint16_t bitsPerSample) : Silence(SilenceByte(bitsPerSample)) {}
    void Read(std::span<uint8_t> frames) override { std::ranges::fill(frames, Silence); }

private:
    uint8_t Silence;
};

// Plays a WAV file into the recording once, converted to the recording format, then silence.
// The file is read as it plays, a block at a time.
class TWavFileInput final : public TAudioInput {
public:
    // The format is taken from the Source member below, because the parameter has already been
    // moved from.
    TWavFileInput(const TWaveFormat& format, TWaveFileReader source)
        : Format(format), Source(std::move(source)) {
        const TWaveFormat& from = Source.Format();
        // With equal layouts Read can copy bytes straight from the file; any difference sends it
        // through decoding and interpolation.
        Same = from.Channels == format.Channels && from.SamplesPerSec == format.SamplesPerSec &&
               from.BitsPerSample == format.BitsPerSample;
        // An incomplete frame at the end of the data is dropped by the integer division.
        SourceFrames = Source.DataSize() / from.BlockAlign;
        if (!Same) {
            // The buffer holds whole source frames, and at least two: a refill starts one frame
            // before the wanted one, which must still fit. Frames of 4 bytes give 16384 of them.
            Buffer.resize(std::max<size_t>(BufferBytes / from.BlockAlign, 2) * from.BlockAlign);
        }
    }

    void Read(std::span<uint8_t> frames) override {
        if (Same) {
            // Holding the offset at the data's end keeps the subtraction below from wrapping once
            // the file has been played out.
            const uint64_t offset =
                std::min<uint64_t>(NextFrame * Format.BlockAlign, Source.DataSize());
            auto copied =
                static_cast<size_t>(std::min<uint64_t>(frames.size(), Source.DataSize() - offset));
            // A file cut while it plays ends there.
            if (!Source.Read(offset, frames.first(copied))) {
                copied = 0;
            }
            // Everything after the copied bytes becomes silence; after a failed read that is the
            // whole span, so no half-read data is heard.
            std::fill(frames.begin() + static_cast<std::ptrdiff_t>(copied), frames.end(),
                      SilenceByte(Format.BitsPerSample));
            // Counts the whole span, silence included, so that later calls stay in step with the
            // recording.
            NextFrame += frames.size() / Format.BlockAlign;
            return;
        }
        const size_t bytesPerSample = Format.BitsPerSample / 8;
        // Source frames per recorded frame: 22050 into 44100 gives 0.5, so every second output
        // frame falls halfway between two source frames.
        const double step = static_cast<double>(Source.Format().SamplesPerSec) /
                            static_cast<double>(Format.SamplesPerSec);
        for (size_t at = 0; at + Format.BlockAlign <= frames.size(); at += Format.BlockAlign) {
            // Multiplied out from the counter for each frame; adding up the step instead would let
            // rounding errors grow over a long recording.
            const double position = static_cast<double>(NextFrame) * step;
            for (uint16_t channel = 0; channel < Format.Channels; ++channel) {
                PutSample(frames.data() + at + channel * bytesPerSample, Format.BitsPerSample,
                          Interpolated(position, channel));
            }
            ++NextFrame;
        }
    }

private:
    static constexpr size_t BufferBytes = 64 * 1024;

    // The source frame from the buffer, which is refilled from the frame before it (the
    // interpolation looks one back); null past the end or when the file cannot be read.
    const uint8_t* SourceFrame(uint64_t frame) {
        if (frame >= SourceFrames) {
            return nullptr;
        }
        const uint16_t blockAlign = Source.Format().BlockAlign;
        // Outside the buffered window. The window is empty at first, so the first request always
        // reads.
        if (frame < BufferStart || frame >= BufferStart + BufferFrames) {
            // Each channel asks for a frame and then the next one, so the following channel steps
            // back by one. Keeping the earlier frame avoids a refill for every channel at the
            // window's edge.
            BufferStart = frame == 0 ? 0 : frame - 1;
            BufferFrames =
                std::min<uint64_t>(Buffer.size() / blockAlign, SourceFrames - BufferStart);
            if (!Source.Read(BufferStart * blockAlign, std::span(Buffer).first(static_cast<size_t>(
                                                           BufferFrames * blockAlign)))) {
                // An empty window makes the next request read again instead of serving bytes of a
                // failed read.
                BufferFrames = 0;
                return nullptr;
            }
        }
        // Valid only until the next refill, so SourceSample decodes the value before another frame
        // is asked for.
        return Buffer.data() + (frame - BufferStart) * blockAlign;
    }

    // The source's sample in -1..1; silence past the end.
    double SourceSample(uint64_t frame, uint16_t channel) {
        const uint8_t* frameAt = SourceFrame(frame);
        if (frameAt == nullptr) {
            return 0;
        }
        const size_t width = Source.Format().BitsPerSample / 8;
        const uint8_t* at = frameAt + channel * width;
        if (width == 1) {
            return (at[0] - 128) / 128.0;
        }
        uint32_t bits = 0;
        for (size_t i = 0; i < width; ++i) {
            // The bytes go to the top of the 32-bit word, so the sign lands in bit 31 and one
            // divisor serves every width: the 16-bit sample 0x4000 becomes 0x40000000, which is
            // 0.5.
            bits |= static_cast<uint32_t>(at[i]) << (8 * (4 - width + i));
        }
        return static_cast<int32_t>(bits) / 2147483648.0;
    }

    // Mono from several channels is their mean; more channels than the source repeat its last.
    double Mapped(uint64_t frame, uint16_t channel) {
        const uint16_t sourceChannels = Source.Format().Channels;
        // Samples of 0.5 and -0.25 mix to 0.125; taking the mean keeps the sum within -1..1.
        if (Format.Channels == 1 && sourceChannels > 1) {
            double sum = 0;
            for (uint16_t c = 0; c < sourceChannels; ++c) {
                sum += SourceSample(frame, c);
            }
            return sum / sourceChannels;
        }
        return SourceSample(frame, std::min<uint16_t>(channel, sourceChannels - 1));
    }

    // Linear between two neighbours: position 2.5 between samples 0.2 and 0.4 gives 0.3. A
    // position on a whole frame needs no second lookup, and after the last frame the neighbour
    // counts as 0.
    double Interpolated(double position, uint16_t channel) {
        const auto frame = static_cast<uint64_t>(position);
        const double fraction = position - static_cast<double>(frame);
        const double first = Mapped(frame, channel);
        return fraction == 0 ? first : first + (Mapped(frame + 1, channel) - first) * fraction;
    }

    TWaveFormat Format;
    TWaveFileReader Source;
    bool Same = false;
    uint64_t SourceFrames = 0;
    uint64_t NextFrame = 0;
    std::vector<uint8_t> Buffer;
    uint64_t BufferStart = 0;
    uint64_t BufferFrames = 0;
};

// Discards playback: the inherited Finish does nothing, and the device keeps the time itself.
class TNullOutput final : public TAudioOutput {};

std::string AlsaDevice() {
    return std::string(Environment("QUILLON_ALSA_DEVICE", "default"));
}

} // namespace

uint8_t SilenceByte(uint16_t bitsPerSample) {
    return bitsPerSample == 8 ? 0x80 : 0;
}

// On an error found here `input` is left untouched; it is assigned only once the chosen source is
// ready.
uint32_t OpenAudioInput(const TWaveFormat& format, std::unique_ptr<TAudioInput>& input) {
    const std::string_view choice = Environment("QUILLON_AUDIO_INPUT", "signal");
    if (choice == "signal") {
        input = std::make_unique<TSignalInput>(format);
    } else if (choice == "silence") {
        input = std::make_unique<TSilenceInput>(format.BitsPerSample);
    } else if (choice == "wav") {
        TWaveFileReader source;
        switch (source.Open(std::string(Environment("QUILLON_AUDIO_INPUT_FILE", "")))) {
        case TWaveRead::NotFound:
            return MCIERR_INPUT_FILE_NOT_FOUND;
        case TWaveRead::Invalid:
            return MCIERR_INPUT_FILE_INVALID;
        case TWaveRead::Ok:
            break;
        }
        // The file may be readable and still hold samples in an encoding that the conversion
        // cannot decode.
        if (!source.Format().IsPcm()) {
            return MCIERR_INPUT_FILE_INVALID;
        }
        // The reader moves into the input, which goes on reading the file during the recording.
        input = std::make_unique<TWavFileInput>(format, std::move(source));
    } else if (choice == "alsa") {
        return OpenAlsaInput(AlsaDevice(), format, input);
    } else {
        return MCIERR_INPUT_KIND_UNKNOWN;
    }
    return 0;
}

// Pass an empty `output`: an unknown kind assigns nothing, and the result is judged by the pointer
// alone. An unknown kind and an ALSA output that did not open therefore answer the same error.
uint32_t OpenAudioOutput(const TWaveFormat& format, TPlayback playback,
                         std::unique_ptr<TAudioOutput>& output) {
    const std::string_view choice = Environment("QUILLON_AUDIO_OUTPUT", "null");
    if (choice == "null") {
        output = std::make_unique<TNullOutput>();
    } else if (choice == "alsa") {
        output = OpenAlsaOutput(AlsaDevice(), format, std::move(playback));
    }
    return output ? 0 : MCIERR_WAVE_OUTPUTSUNSUITABLE;
}

uint32_t WaveOutVolume() {
    return Volume.load();
}

void SetWaveOutVolume(uint32_t volume) {
    Volume.store(volume);
}

} // namespace platform

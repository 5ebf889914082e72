#pragma once

#include "platform/WaveFile.h"

#include <cstdint>
#include <memory>
#include <span>

// The audio inputs that the wave-audio device records from and the outputs it plays to. The
// device keeps time itself (against the platform clock): it asks an input for exactly the
// frames that are due and tells an output when to stop. The choice is read from the
// environment each time a recording or playback starts:
//   QUILLON_AUDIO_INPUT   signal (default) | silence | wav | alsa
//   QUILLON_AUDIO_INPUT_FILE  the WAV file for "wav"
//   QUILLON_AUDIO_OUTPUT  null (default) | alsa
//   QUILLON_ALSA_DEVICE   the ALSA PCM for "alsa" (default "default")
namespace platform {

// The built-in signal: a sine at a quarter of full scale, 440 Hz on the first channel and
// 660 Hz on the second, counted in frames from the start of the recording.
inline constexpr double TestSignalAmplitude = 0.25;
inline constexpr uint32_t TestSignalLeftHertz = 440;
inline constexpr uint32_t TestSignalRightHertz = 660;

class TAudioInput {
public:
    virtual ~TAudioInput() = default;
    // Fills the span with the next whole frames in the recording format.
    virtual void Read(std::span<uint8_t> frames) = 0;
    // A live input drops what arrives between Pause and Resume.
    virtual void Pause() {}
    virtual void Resume() {}
};

// Plays the bytes it was opened with from the start, until destroyed.
class TAudioOutput {
public:
    virtual ~TAudioOutput() = default;
    // The device's clock has reached the end: let what is queued be heard, then stop.
    virtual void Finish() {}
};

// What an output plays: `Size` bytes, read through `Read` from 0 on, on the output's own
// thread; they must stay unchanged while the output lives.
struct TPlayback {
    TWaveDataSource Read;
    uint64_t Size = 0;
};

// Both answer 0 or an MCI error code whose text names what is wrong.
uint32_t OpenAudioInput(const TWaveFormat& format, std::unique_ptr<TAudioInput>& input);
uint32_t OpenAudioOutput(const TWaveFormat& format, TPlayback playback,
                         std::unique_ptr<TAudioOutput>& output);

// The wave-output volume of device 0: low word left, high word right.
uint32_t WaveOutVolume();
void SetWaveOutVolume(uint32_t volume);

// Silence of the given PCM width.
uint8_t SilenceByte(uint16_t bitsPerSample);

} // namespace platform

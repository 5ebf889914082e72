#pragma once

// One open wave-audio device of the command-string service: its sound, a position, and a
// transport measured against the clock.

#include "platform/AudioDevices.h"
#include "platform/Mci.h"
#include "platform/WaveFile.h"
#include "platform/WaveStore.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::mci {

enum class TDeviceState { Stopped, Playing, Recording };
enum class TTimeFormat { Milliseconds, Bytes, Samples };

// RunMs + (now - RunStart) is the time the current recording or playback has run, pauses
// excluded.
struct TWaveDevice {
    std::string Alias;
    TWaveFormat Format;
    TTimeFormat TimeFormat = TTimeFormat::Milliseconds;
    TWaveStore Sound;
    // MCIERR_FILE_WRITE once a recording could not be written.
    MCIERROR Failure = 0;
    uint64_t Position = 0;
    TDeviceState State = TDeviceState::Stopped;
    bool Paused = false;
    int64_t RunStart = 0;
    int64_t RunMs = 0;
    uint64_t RunFrames = 0;
    uint64_t PlayFrom = 0;
    uint64_t PlayTo = 0;
    std::unique_ptr<TAudioInput> Input;
    // Declared after Sound: it plays from Sound and goes first.
    std::unique_ptr<TAudioOutput> Output;

    int64_t RunTime(int64_t now) const { return RunMs + (Paused ? 0 : now - RunStart); }

    // Bytes in the device's time format, and back (rounded down to whole frames).
    uint64_t ToUnits(uint64_t bytes) const;
    uint64_t FromUnits(uint64_t value) const;

    void StopTransport();
    // Brings a recording or playback up to the clock reading `now`.
    void Update(int64_t now);
    // Records up to `framesDue` frames since the start; a full file or a failed write stops.
    void Record(uint64_t framesDue);
    // What an output plays: the sound from `from` to `to`. It reads the device's sound, so it
    // is valid while the device lives.
    TPlayback Playback(uint64_t from, uint64_t to) const;
};

// The formats a device records: 8- or 16-bit PCM, mono or stereo.
bool IsRecordableFormat(const TWaveFormat& format);

} // namespace platform::mci

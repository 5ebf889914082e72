#pragma once

#include "audio/soundin.h"
#include "recorder/TaperResult.h"

#include <cstdint>
#include <string_view>

// The recorder's mixer commands: the playback volume of wave-out device 0, the record levels of
// the input lines (through the recorder's capture component) and the system's volume window.
// Every level a script sees is a percentage, 0 to 100.

// The volume window, tried first; -R opens it on the recording controls.
inline constexpr const char* MixerProgram = "sndvol.exe -R";
// Tried when the first did not start.
inline constexpr const char* OldMixerProgram = "sndvol32.exe";
inline constexpr const char* OldRecordMixerProgram = "sndvol32.exe -R";

struct TTaperVolume {
    int32_t Left = 0;
    int32_t Right = 0;
    bool operator==(const TTaperVolume&) const = default;
};

// Both channels of the wave-out volume; 0 and 0 when the device cannot tell.
TTaperVolume GetVolume();
// Each percentage is clamped to 0..100 first.
void SetVolume(TTaperVolume volume);
// The LeftVolume and RightVolume writes: the other channel keeps its level exactly.
void SetLeftVolume(int32_t percent);
void SetRightVolume(int32_t percent);

// Starts the volume window for playback or for recording without waiting for it; a window that
// cannot be started is not reported.
void ShowMixerWindow(bool forRecording);

// ["Microphone","Line In"]: the names of the input lines in the mixer's order; "[]" for none.
TTaperResult GetDevices(const TACMIn& capture);
// The record level of the named line (the microphone for an empty name); 0 when none matches.
TTaperResult GetRecordVolume(const TACMIn& capture, std::string_view line);
// Sets the level of every line that matches as above and selects it for recording.
void SetRecordVolume(TACMIn& capture, std::string_view line, int32_t percent);

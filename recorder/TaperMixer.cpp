/*
 * Turns script percentages into the 16-bit channel levels of wave-out device 0 and back, with the
 * left channel in the low word and the right in the high word. Single-channel writes read the
 * packed volume first and replace one half of it. Input line names and record levels come from the
 * capture component passed in, so no state is held here.
 */
#include "recorder/TaperMixer.h"

#include "platform/Mci.h"
#include "platform/Program.h"

#include <algorithm>

namespace {

constexpr uint32_t FullScale = 65535;

// Division truncates here and in Level: 50 is written as 32767 and reads back as 49.
int32_t Percent(uint32_t level) {
    return static_cast<int32_t>(level * 100 / FullScale);
}

uint32_t Level(int32_t percent) {
    return static_cast<uint32_t>(std::clamp(percent, 0, 100)) * FullScale / 100;
}

// Stays as it is when the query fails, which reads as 0 for both channels.
uint32_t QueryVolume() {
    uint32_t volume = (100u << 16) | 100u;
    waveOutGetVolume(nullptr, &volume);
    return volume;
}

// The other channel keeps its own level: scaled to a percentage and back it would lose a step.
void SetChannel(int32_t percent, uint32_t shift) {
    // Shift 0 clears the left half and 16 the right, leaving room for the new level.
    const uint32_t kept = QueryVolume() & ~(0xFFFFu << shift);
    waveOutSetVolume(nullptr, kept | Level(percent) << shift);
}

} // namespace

TTaperVolume GetVolume() {
    const uint32_t volume = QueryVolume();
    return TTaperVolume{Percent(volume & 0xFFFF), Percent(volume >> 16)};
}

void SetVolume(TTaperVolume volume) {
    // Level never exceeds 65535, so the sum cannot carry into the right half.
    waveOutSetVolume(nullptr, (Level(volume.Right) << 16) + Level(volume.Left));
}

void SetLeftVolume(int32_t percent) {
    SetChannel(percent, 0);
}

void SetRightVolume(int32_t percent) {
    SetChannel(percent, 16);
}

void ShowMixerWindow(bool forRecording) {
    constexpr uint32_t Started = 32;
    // WinExec reports success with a value above 31.
    if (WinExec(MixerProgram, SW_SHOW) < Started) {
        WinExec(forRecording ? OldRecordMixerProgram : OldMixerProgram, SW_SHOW);
    }
}

TTaperResult GetDevices(const TACMIn& capture) {
    std::string text = "[";
    for (const std::string& name : capture.InputLineNames()) {
        // Longer than the opening bracket means a name precedes this one.
        if (text.size() > 1) {
            text += ',';
        }
        text += QuotedListText(name);
    }
    return TTaperResult::Text(text + ']');
}

TTaperResult GetRecordVolume(const TACMIn& capture, std::string_view line) {
    return TTaperResult::Integer(capture.GetInputLineVolume(line));
}

void SetRecordVolume(TACMIn& capture, std::string_view line, int32_t percent) {
    capture.SetInputLineVolume(line, percent);
}

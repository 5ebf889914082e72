// Loads arbitrary bytes from memory as a WAV model, with and without the data, and reports every
// cue point.
#include "audio/UWav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool loadData : {false, true}) {
        try {
            TWav wav;
            wav.LoadFromMemory(std::span(data, size), loadData);
            TCuePointInfo info;
            for (int32_t index = 0; index <= wav.LastCueIndex(); ++index) {
                wav.GetCuePoint(index, info);
            }
        } catch (const EWavError&) {
        }
    }
    return 0;
}

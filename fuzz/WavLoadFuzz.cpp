// Loads arbitrary bytes as a WAV file, with and without the data, and reports every cue point.
#include "audio/UWav.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& fileName = FuzzFile(data, size);
    for (bool loadData : {false, true}) {
        try {
            TWav wav;
            wav.LoadFromFile(fileName, loadData);
            TCuePointInfo info;
            for (int32_t index = 0; index <= wav.LastCueIndex(); ++index) {
                wav.GetCuePoint(index, info);
            }
        } catch (const EWavError&) {
        }
    }
    return 0;
}

// Reads evenly spaced sample values of arbitrary bytes: from the file as a script's
// ExtractSamples would, and from a model loaded with its data from memory.
#include "fuzz/FuzzFile.h"
#include "recorder/TaperWavUtilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput input(data, size);
    const auto startMs = input.Take<int32_t>();
    const auto endMs = input.Take<int32_t>();
    const auto count = int32_t{input.Take<uint16_t>()};
    TFuzzFiles files;
    try {
        ExtractSamples(files.Write("in.wav", input.Rest()), startMs, endMs, count);
    } catch (const EWavError&) {
    }
    try {
        TWav wav;
        wav.LoadFromMemory(input.Rest(), true);
        TIntArray values;
        wav.ReadSamplePoints(startMs, endMs, count, values);
    } catch (const EWavError&) {
    }
    return 0;
}

// Joins two arbitrary files as a script's ConcatFiles would; where their channel counts differ,
// the second is converted to the first's.
#include "fuzz/FuzzFile.h"
#include "recorder/TaperWavUtilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput input(data, size);
    const auto firstSize = input.Take<uint16_t>();
    const std::string first = FuzzFile(input.TakeBytes(firstSize), "first.wav");
    const std::string second = FuzzFile(input.Rest(), "second.wav");
    try {
        ConcatFiles(first, second, FuzzPath("joined.wav"));
    } catch (const EWavError&) {
    }
    return 0;
}

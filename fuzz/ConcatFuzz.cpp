// Joins two arbitrary files as a script's ConcatFiles would; where their channel counts differ,
// the second is converted to the first's.
#include "fuzz/FuzzFile.h"
#include "recorder/TaperWavUtilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput input(data, size);
    const auto firstSize = input.Take<uint16_t>();
    TFuzzFiles files;
    const std::string first = files.Write("first.wav", input.TakeBytes(firstSize));
    const std::string second = files.Write("second.wav", input.Rest());
    try {
        ConcatFiles(first, second, files.Path("joined.wav"));
    } catch (const EWavError&) {
    }
    return 0;
}

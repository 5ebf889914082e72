// Describes arbitrary bytes as a WAV file, as a script's GetFileFormat would.
#include "fuzz/FuzzFile.h"
#include "recorder/TaperWavUtilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzFiles files;
    try {
        GetFileFormat(files.Write("in.wav", std::span(data, size)));
    } catch (const EWavError&) {
    }
    return 0;
}

// Cuts arbitrary bytes in every form of a script's TruncateFile: from the file, and from the file
// loaded into memory; then forgets the loaded file.
#include "fuzz/FuzzFile.h"
#include "recorder/TaperWavUtilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput input(data, size);
    const auto startMs = input.Take<int32_t>();
    const auto endMs = input.Take<int32_t>();
    TFuzzFiles files;
    const std::string source = files.Write("in.wav", input.Rest());
    const std::string cut = files.Path("cut.wav");
    TruncateFile(source, cut, startMs, endMs);
    TruncateFile(source);
    TruncateFile(cut, startMs, endMs);
    TruncateFile(cut, endMs, startMs);
    TruncateFile("");
    return 0;
}

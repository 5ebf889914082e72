// Converts arbitrary bytes through the whole ConvertFileFormat pipeline: the source check, the
// WAV input (decoding compressed files), the rate, channel and width passes on the outputs'
// worker threads, and the move of the result.
#include "audio/WavReader.h"
#include "fuzz/FuzzFile.h"
#include "recorder/TaperConvert.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr std::array<int32_t, 4> Rates = {8000, 11025, 22050, 44100};
    TFuzzInput input(data, size);
    const auto choice = input.Take<uint8_t>();
    const int32_t rate = Rates[choice & 3];
    const int32_t bits = choice & 4 ? 16 : 8;
    const int32_t channels = choice & 8 ? 2 : 1;
    // A source of a few samples per second would grow into a file far larger than the input
    // when its rate is raised: the conversion is right, but no fuzzer can wait for it.
    TWavReader probe(input.Rest());
    const TWavLayout layout = ReadLayout(probe);
    if (layout.Format.SamplesPerSec < static_cast<uint32_t>(rate / 8)) {
        return 0;
    }
    TFuzzFiles files;
    ConvertFileFormat(files.Write("in.wav", input.Rest()), files.Path("converted.wav"), rate, bits,
                      channels);
    return 0;
}

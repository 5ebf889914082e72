// Opens arbitrary bytes as a WAV input (header check, decoding through the compression
// manager) and reads it to the end in fixed chunks, then once more through a rate converter.
#include "audio/ACS_Converters.h"
#include "audio/ACS_Wave.h"

#include <array>

namespace {

void Drain(TACSInput& input) {
    std::array<uint8_t, 4096> chunk{};
    input.BeginRead();
    while (input.ReadData(chunk) > 0) {
    }
    input.EndRead();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream;
    stream.Write(std::span(data, size));
    auto owner = MakeComponent<TComponent>();
    auto* input = new TWaveIn(owner.get());
    input->SetStream(&stream);
    try {
        Drain(*input);
        auto* rate = new TRateConverter(owner.get());
        rate->OutSampleRate = 11025;
        rate->SetInput(input);
        Drain(*rate);
    } catch (const std::exception&) {
    }
    return 0;
}

#pragma once

#include "audio/ACS_Classes.h"
#include "platform/MessageQueue.h"

#include <atomic>
#include <optional>
#include <vector>

namespace testsupport {

// An input over bytes in memory with a given format; it can fail after some bytes, claim not
// to know its size and hand out at most `Chunk` bytes per call.
class TBytesInput : public TACSInput {
public:
    TBytesInput(TComponent* owner, std::vector<uint8_t> bytes, int32_t channels = 1,
                int32_t sampleRate = 44100, int32_t bitsPerSample = 16)
        : TACSInput(owner), Bytes(std::move(bytes)), FormatChannels(channels),
          FormatRate(sampleRate), FormatBits(bitsPerSample) {}

    int32_t BitsPerSample() override { return FormatBits; }
    int32_t Channels() override { return FormatChannels; }
    int32_t SampleRate() override { return FormatRate; }
    void BeginRead() override {
        FBusy = true;
        FPosition = 0;
        FSize = UnknownSize ? -1 : static_cast<int32_t>(Bytes.size());
    }
    void EndRead() override {
        FBusy = false;
        ++Ended;
    }
    int32_t ReadData(std::span<uint8_t> buffer) override {
        if (FailAfter && FPosition >= *FailAfter) {
            throw EACSException("input failed");
        }
        const int32_t count = std::min({static_cast<int32_t>(buffer.size()), Chunk,
                                        static_cast<int32_t>(Bytes.size()) - FPosition});
        std::copy_n(Bytes.begin() + FPosition, count, buffer.begin());
        FPosition += count;
        return count;
    }

    std::vector<uint8_t> Bytes;
    int32_t FormatChannels;
    int32_t FormatRate;
    int32_t FormatBits;
    int32_t Chunk = 1 << 30;
    bool UnknownSize = false;
    std::optional<int32_t> FailAfter;
    std::atomic<int> Ended{0};
};

// Everything an input delivers from BeginRead to its end, asked for in `request`-byte reads.
inline std::vector<uint8_t> ReadAll(TACSInput& input, size_t request = ACSBlockSize) {
    std::vector<uint8_t> all;
    std::vector<uint8_t> buffer(request);
    input.BeginRead();
    while (const int32_t count = input.ReadData(buffer)) {
        all.insert(all.end(), buffer.begin(), buffer.begin() + count);
    }
    input.EndRead();
    return all;
}

// Runs an output and waits, letting messages run, until it is idle and its end handler ran.
class TRunWatch {
public:
    explicit TRunWatch(TACSOutput& output) : Output(output) {
        output.OnDone = [this](TComponent*) {
            ++Done;
            ++Ended;
        };
        output.OnThreadException = [this](TComponent*, const std::exception& e) {
            Errors.emplace_back(e.what());
            ++Ended;
        };
    }
    void Run() {
        const int before = Ended;
        Output.Run();
        while (Output.Status() != TOutputStatus::Idle || Ended == before) {
            platform::ProcessMessages();
        }
    }

    TACSOutput& Output;
    std::atomic<int> Done{0};
    std::atomic<int> Ended{0};
    std::vector<std::string> Errors;
};

inline std::vector<int16_t> ToSamples(std::span<const uint8_t> bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
}

} // namespace testsupport

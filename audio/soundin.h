#pragma once

#include "audio/AMixer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class EACMIn : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Number of capture buffers, 2 to 64.
using TACMBufferCount = uint8_t;

// The recording inputs of the machine, read through the first mixer device: the names of the
// wave-input sources and their record levels. It carries the settings of a capture but never
// captures itself (recording goes through the wave-audio device).
class TACMIn {
public:
    using TBufferFullEvent = std::function<void(TACMIn& sender, const void* data, uint32_t size)>;

    static constexpr uint32_t DefaultBufferSize = 8192;
    static constexpr TACMBufferCount DefaultNumBuffers = 4;
    static constexpr TACMBufferCount MinNumBuffers = 2;
    static constexpr TACMBufferCount MaxNumBuffers = 64;

    TACMIn();
    ~TACMIn();
    TACMIn(const TACMIn&) = delete;
    TACMIn& operator=(const TACMIn&) = delete;

    uint32_t BufferSize() const { return FBufferSize; }
    // Ignored while capturing.
    void SetBufferSize(uint32_t value);
    TACMBufferCount NumBuffers() const { return FNumBuffers; }
    // Ignored while capturing; EACMIn outside 2 .. 64.
    void SetNumBuffers(TACMBufferCount value);
    bool Active() const { return FActive; }
    TAudioMixer& Mixer() { return *FMixer; }

    TBufferFullEvent OnBufferFull;

    // Ends a capture.
    void Close();

    // The names of the sources of every wave-input destination, in mixer order.
    std::vector<std::string> InputLineNames() const;
    // The level of the last source named `name` (the microphone for an empty name) in percent of
    // 65536; 0 when none matches.
    int32_t GetInputLineVolume(std::string_view name) const;
    // Sets the level of every matching source and selects it for recording.
    void SetInputLineVolume(std::string_view name, int32_t percent);

private:
    struct TSource {
        int32_t Destination;
        int32_t Connection;
    };
    // Every source of every wave-input destination, in mixer order.
    std::vector<TSource> InputSources() const;
    const TMixerLine& Line(const TSource& source) const;
    std::vector<TSource> Matching(std::string_view name) const;

    uint32_t FBufferSize = DefaultBufferSize;
    TACMBufferCount FNumBuffers = DefaultNumBuffers;
    bool FActive = false;
    std::unique_ptr<TAudioMixer> FMixer;
};

/*
 * Lists the machine's recording inputs and reads or sets their levels through the mixer.
 * InputSources walks the mixer tree and yields index pairs, Matching narrows them by name, and the
 * volume methods apply the mixer call to each pair left. Buffer count and size are only stored
 * settings here.
 */
#include "audio/soundin.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

std::string_view LineName(const TMixerLine& line) {
    // The bounded length copes with a name that fills the whole field without a terminating zero.
    return std::string_view(line.szName, strnlen(line.szName, sizeof line.szName));
}

} // namespace

TACMIn::TACMIn() : FMixer(std::make_unique<TAudioMixer>()) {}

TACMIn::~TACMIn() {
    Close();
}

void TACMIn::SetBufferSize(uint32_t value) {
    if (!FActive) {
        FBufferSize = value;
    }
}

void TACMIn::SetNumBuffers(TACMBufferCount value) {
    // The range is checked before the active flag, so a bad count throws even when a good one
    // would be ignored.
    if (value < MinNumBuffers || value > MaxNumBuffers) {
        throw EACMIn("The number of capture buffers must be from 2 to 64.");
    }
    if (!FActive) {
        FNumBuffers = value;
    }
}

void TACMIn::Close() {
    FActive = false;
}

std::vector<TACMIn::TSource> TACMIn::InputSources() const {
    std::vector<TSource> sources;
    const auto& destinations = FMixer->Destinations().List();
    for (int32_t d = 0; d < destinations.Count(); ++d) {
        const TMixerDestination& destination = *destinations.Get(d);
        if (destination.Data.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN) {
            continue;
        }
        // Sources are kept as positions, not pointers; Line looks them up again, so a pair holds
        // only while the mixer lists keep their order.
        for (int32_t c = 0; c < destination.Connections.List().Count(); ++c) {
            sources.push_back(TSource{d, c});
        }
    }
    return sources;
}

const TMixerLine& TACMIn::Line(const TSource& source) const {
    return FMixer->Destinations()
        .List()
        .Get(source.Destination)
        ->Connections.List()
        .Get(source.Connection)
        ->Data;
}

std::vector<std::string> TACMIn::InputLineNames() const {
    std::vector<std::string> names;
    for (const TSource& source : InputSources()) {
        names.emplace_back(LineName(Line(source)));
    }
    return names;
}

std::vector<TACMIn::TSource> TACMIn::Matching(std::string_view name) const {
    std::vector<TSource> found;
    for (const TSource& source : InputSources()) {
        const TMixerLine& line = Line(source);
        // Several lines may share a name, and all of them are returned. An empty name also picks
        // microphone lines, whatever they are called.
        if (LineName(line) == name ||
            (name.empty() && line.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE)) {
            found.push_back(source);
        }
    }
    return found;
}

int32_t TACMIn::GetInputLineVolume(std::string_view name) const {
    int32_t level = 0;
    for (const TSource& source : Matching(name)) {
        TLineVolume volume;
        FMixer->GetLineVolume(source.Destination, source.Connection, volume);
        // Each match overwrites the level, so the last one counts, and only its left channel.
        level = volume.Left;
    }
    // Widened before multiplying so that a large level cannot overflow. The division truncates:
    // 32768 gives 50, but 65535 gives 99.
    return static_cast<int32_t>(static_cast<int64_t>(level) * 100 / 65536);
}

void TACMIn::SetInputLineVolume(std::string_view name, int32_t percent) {
    // Computed wide and kept at 0 or above: a negative level would read as full volume.
    const int64_t wide = static_cast<int64_t>(percent) * 65536 / 100;
    const auto level =
        static_cast<int32_t>(std::clamp<int64_t>(wide, 0, std::numeric_limits<int32_t>::max()));
    for (const TSource& source : Matching(name)) {
        FMixer->SetLineVolume(source.Destination, source.Connection, level, -1, 1);
    }
}

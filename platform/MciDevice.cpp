/*
 * Keeps one wave-audio device in step with the clock. Update turns the time run so far into frames
 * or bytes due: a recording passes them to Record, which moves input data into Sound, while a
 * playback only moves Position, since the output fetches its data through the reader made by
 * Playback. Both end in StopTransport, which leaves Position where it was.
 */
#include "platform/MciDevice.h"

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

namespace platform::mci {

namespace {

// A WAV file cannot hold more.
constexpr uint64_t MaxDataBytes = std::numeric_limits<uint32_t>::max() - 64;
// Bytes recorded at a time, so that a long stretch that falls due at once (a jump of the virtual
// clock) is never held whole.
constexpr uint64_t RecordStep = 256 * 1024;

} // namespace

uint64_t TWaveDevice::ToUnits(uint64_t bytes) const {
    switch (TimeFormat) {
    case TTimeFormat::Milliseconds:
        return bytes * 1000 / Format.AvgBytesPerSec;
    case TTimeFormat::Samples:
        return bytes / Format.BlockAlign;
    case TTimeFormat::Bytes:
        break;
    }
    return bytes;
}

uint64_t TWaveDevice::FromUnits(uint64_t value) const {
    uint64_t bytes = value;
    if (TimeFormat == TTimeFormat::Milliseconds) {
        bytes = value * Format.AvgBytesPerSec / 1000;
    } else if (TimeFormat == TTimeFormat::Samples) {
        bytes = value * Format.BlockAlign;
    }
    // At 176400 bytes per second with 4-byte frames, 5 ms gives 882 bytes, cut here to 880 so that
    // a position does not fall inside a frame.
    return bytes - bytes % Format.BlockAlign;
}

void TWaveDevice::StopTransport() {
    Input.reset();
    Output.reset();
    State = TDeviceState::Stopped;
    Paused = false;
}

void TWaveDevice::Update(int64_t now) {
    if (State == TDeviceState::Stopped || Paused) {
        return;
    }
    // A clock reading before the start counts as no time run.
    const auto run = static_cast<uint64_t>(std::max<int64_t>(RunTime(now), 0));
    if (State == TDeviceState::Recording) {
        // The frames due come from the whole run, not from the time since the last call, so
        // rounding does not add up: at 11025 Hz, 1 ms gives 11 frames, yet 1000 ms gives 11025.
        Record(run * Format.SamplesPerSec / 1000);
        return;
    }
    uint64_t played = run * Format.AvgBytesPerSec / 1000;
    played -= played % Format.BlockAlign;
    Position = std::min(PlayFrom + played, PlayTo);
    if (Position == PlayTo) {
        Output->Finish();
        StopTransport();
    }
}

void TWaveDevice::Record(uint64_t framesDue) {
    if (framesDue <= RunFrames) {
        return;
    }
    // RunFrames is what this run has already recorded: with 1000 frames due and 400 done, 600 are
    // read now.
    uint64_t bytes = (framesDue - RunFrames) * Format.BlockAlign;
    const bool full = Sound.Size() + bytes > MaxDataBytes;
    if (full) {
        bytes = (MaxDataBytes - Sound.Size()) / Format.BlockAlign * Format.BlockAlign;
    }
    // The step is a whole number of frames, so no piece splits one.
    const uint64_t step = RecordStep - RecordStep % Format.BlockAlign;
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min(bytes, step)));
    while (bytes > 0) {
        const std::span<uint8_t> piece =
            std::span(chunk).first(static_cast<size_t>(std::min<uint64_t>(bytes, step)));
        Input->Read(piece);
        // StopTransport destroys Input, so the loop must be left at once. Position still covers
        // the pieces stored before the failure.
        if (!Sound.Insert(Position, piece)) {
            StopTransport();
            Failure = MCIERR_FILE_WRITE;
            return;
        }
        Position += piece.size();
        bytes -= piece.size();
    }
    RunFrames = framesDue;
    if (full) {
        StopTransport();
    }
}

platform::TPlayback TWaveDevice::Playback(uint64_t from, uint64_t to) const {
    // The reader's offsets count from the start of the stretch, hence the added from; to must not
    // be below from, as the unsigned length would wrap.
    return {
        [this, from](uint64_t at, std::span<uint8_t> into) { return Sound.Read(from + at, into); },
        to - from};
}

bool IsRecordableFormat(const TWaveFormat& format) {
    return format.IsPcm() && (format.BitsPerSample == 8 || format.BitsPerSample == 16) &&
           format.Channels >= 1 && format.Channels <= 2;
}

} // namespace platform::mci

/*
 * Wraps a PCM source and serves its data with another sample rate, channel count or sample width.
 * BeginRead starts the wrapped input, then lets Prepare choose the read size and the expected
 * output size. ReadData refills a work block from the input, has ConvertBlock change it, and hands
 * out the result piece by piece through the BufStart and BufEnd range. The channel and width
 * converters work in place, while the rate converter writes to a buffer of its own.
 */
#include "audio/ACS_Converters.h"

#include <algorithm>
#include <cmath>

namespace {

int16_t Sample(const uint8_t* bytes) {
    return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
}

void PutSample(uint8_t* bytes, int32_t sample) {
    bytes[0] = static_cast<uint8_t>(sample & 0xFF);
    bytes[1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
}

// Sizes -1 (unknown) stay unknown; results stay within the 32-bit range.
int32_t ScaledSize(int32_t size, double factor) {
    if (size < 0) {
        return -1;
    }
    return static_cast<int32_t>(
        std::min(std::nearbyint(static_cast<double>(size) * factor), double{INT32_MAX}));
}

int32_t HalfOrDouble(int32_t size, bool half) {
    if (size < 0) {
        return -1;
    }
    return half ? size / 2 : static_cast<int32_t>(std::min<int64_t>(int64_t{size} * 2, INT32_MAX));
}

} // namespace

void TACSConverter::SetInput(TACSInput* input) {
    if (FInput != nullptr) {
        RemoveFreeNotification(FInput);
    }
    FInput = input;
    FreeNotification(input);
}

void TACSConverter::Notification(TComponent* component) {
    if (component == FInput) {
        FInput = nullptr;
    }
}

TACSInput& TACSConverter::RequireInput() const {
    if (FInput == nullptr) {
        throw EACSException(AudioMessages::ConverterInputNotAssigned);
    }
    return *FInput;
}

void TACSConverter::BeginRead() {
    TACSInput& input = RequireInput();
    // Started first: if the input refuses, the converter stays idle.
    input.BeginRead();
    FBusy = true;
    FPosition = 0;
    BufStart = 1;
    BufEnd = 0;
    EndOfInput = false;
    // Comes after the resets, because Prepare may set EndOfInput itself when there is nothing to
    // convert.
    Prepare();
}

void TACSConverter::EndRead() {
    RequireInput().EndRead();
    FBusy = false;
}

int32_t TACSConverter::ReadData(std::span<uint8_t> buffer) {
    if (!FBusy) {
        throw EACSException(AudioMessages::StreamNotOpened);
    }
    TACSInput& input = RequireInput();
    // A block that converts to nothing (a few bytes, or all of it dropped) is not the end:
    // refill until something comes or the input ends.
    while (BufStart > BufEnd) {
        if (EndOfInput) {
            return 0;
        }
        BufStart = 1;
        const auto work = std::span(Work).first(static_cast<size_t>(ReadSize));
        int32_t last = input.ReadData(work);
        if (last == 0) {
            EndOfInput = true;
            return 0;
        }
        int32_t total = last;
        // Short reads are joined until the block is full, so a sample or frame can be cut only at
        // the end of the input.
        while (last != 0 && total < ReadSize) {
            last = input.ReadData(work.subspan(static_cast<size_t>(total)));
            total += last;
        }
        EndOfInput = last == 0;
        BufEnd = ConvertBlock(total);
    }
    const int32_t count = TakeFromBlock(Converted(), buffer);
    const int32_t inputSize = input.Size();
    // Scaled from the input's position, so it moves with the blocks read: with 100000 bytes in,
    // 50000 out and 32768 read, it is 16384. Without a known input size the delivered bytes are
    // added up.
    FPosition = inputSize > 0 ? static_cast<int32_t>(std::nearbyint(static_cast<double>(FSize) /
                                                                    inputSize * input.Position()))
                              : FPosition + count;
    return count;
}

void TRateConverter::Prepare() {
    TACSInput& input = RequireInput();
    InRate = input.SampleRate();
    const int64_t outRate = OutSampleRate;
    Unit = input.Channels() == 1 ? 2 : 4;
    Remainder = -1;
    if (InRate <= 0 || outRate <= 0) {
        // No rate to convert from or to: nothing comes out.
        EndOfInput = true;
        FSize = 0;
        return;
    }
    const float ratio = static_cast<float>(outRate) / static_cast<float>(InRate);
    // Upsampling reads less so that the converted block stays near 32768 bytes: a ratio of 4 reads
    // 8192. The mask keeps whole 4-byte frames.
    ReadSize = ratio > 1 ? static_cast<int32_t>(32768.0 / ratio) & ~3 : ACSBlockSize;
    FSize = ScaledSize(input.Size(), ratio);
    // Each input unit gives at most ceil(Out / In) units.
    const int64_t perUnit = (outRate + InRate - 1) / InRate;
    Output.assign(static_cast<size_t>(ReadSize / Unit * perUnit * Unit + Unit), 0);
}

int32_t TRateConverter::ConvertBlock(int32_t count) {
    const int64_t in = InRate;
    const int64_t out = OutSampleRate;
    const int32_t unit = Unit;
    const int32_t units = count / unit;
    const uint8_t* source = Work.data();
    uint8_t* target = Output.data();
    int32_t written = 0;
    const auto put = [&](int32_t index) {
        std::copy_n(source + index * unit, unit, target + written * unit);
        ++written;
    };
    if (in > out) {
        if (static_cast<double>(in) / static_cast<double>(out) == 2.0) {
            for (int32_t k = 0; k < units / 2; ++k) {
                put(2 * k);
            }
        } else {
            if (Remainder < 0) {
                Remainder = out;
            }
            for (int32_t i = 0; i < units; ++i) {
                // Remainder carries the keep-or-drop pattern across blocks. From rate 3 to 2 it
                // runs 2, 3, 1 and back to 2: keep, drop, keep, then the same again.
                if (Remainder <= out) {
                    put(i);
                    Remainder += in - out;
                } else {
                    Remainder -= out;
                }
            }
        }
    } else if (static_cast<double>(out) / static_cast<double>(in) == 2.0) {
        for (int32_t i = 0; i < units; ++i) {
            put(i);
            put(i);
        }
    } else {
        if (Remainder < 0) {
            Remainder = 0;
        }
        for (int32_t i = 0; i < units; ++i) {
            // From rate 2 to 3 the first unit is put at 0 and 2, leaving 4 - 3 = 1; the second is
            // put at 1, leaving 0, so two units became three. Equal rates put each unit once.
            while (Remainder < out) {
                put(i);
                Remainder += in;
            }
            Remainder -= out;
        }
    }
    return written * unit;
}

void TMSConverter::Prepare() {
    TACSInput& input = RequireInput();
    Stereo = input.Channels() != 1;
    // Mono reads half a block, because the doubled result has to fit in Work.
    ReadSize = Stereo ? ACSBlockSize : ACSBlockSize / 2;
    FSize = HalfOrDouble(input.Size(), Stereo);
}

int32_t TMSConverter::ConvertBlock(int32_t count) {
    uint8_t* block = Work.data();
    if (Stereo) {
        const int32_t frames = count / 4;
        // Going forward in place works because frame i is read from byte 4i and written to byte
        // 2i, never over unread data.
        for (int32_t i = 0; i < frames; ++i) {
            const int32_t left = Sample(block + 4 * i);
            const int32_t right = Sample(block + 4 * i + 2);
            PutSample(block + 2 * i, (left + right) / 2);
        }
        // Whole frames only: half of a cut-short last frame would be a stray byte.
        return frames * 2;
    }
    const int32_t samples = count / 2;
    // Goes backwards since each sample grows to four bytes: sample 1 fills bytes 4 to 7, where
    // samples 2 and 3 were, and those have already been moved.
    for (int32_t i = samples - 1; i >= 0; --i) {
        const int32_t sample = Sample(block + 2 * i);
        const bool leftSilent = Mode == TMSConverterMode::msmMonoToLeft;
        const bool rightSilent = Mode == TMSConverterMode::msmMonoToRight;
        PutSample(block + 4 * i, leftSilent ? 0 : sample);
        PutSample(block + 4 * i + 2, rightSilent ? 0 : sample);
    }
    return samples * 4;
}

void TSampleConverter::Prepare() {
    TACSInput& input = RequireInput();
    Narrowing = input.BitsPerSample() == 16;
    ReadSize = Narrowing ? ACSBlockSize : ACSBlockSize / 2;
    FSize = HalfOrDouble(input.Size(), Narrowing);
}

int32_t TSampleConverter::ConvertBlock(int32_t count) {
    uint8_t* block = Work.data();
    if (Narrowing) {
        const int32_t samples = count / 2;
        for (int32_t i = 0; i < samples; ++i) {
            // Shifts the signed range to unsigned and keeps the high byte: -32768 gives 0, 0 gives
            // 128 and 32767 gives 255.
            block[i] = static_cast<uint8_t>((Sample(block + 2 * i) + 32768) >> 8);
        }
        return samples;
    }
    // From the last byte down, so no unread byte is overwritten; 128 becomes 0 and 255 becomes
    // 32512.
    for (int32_t i = count - 1; i >= 0; --i) {
        PutSample(block + 2 * i, block[i] * 256 - 32768);
    }
    return count * 2;
}

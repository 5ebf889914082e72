/*
 * Assembles WAV files in memory and supplies sample data, file access and a temporary folder for
 * tests. The format and data calls all end in Chunk, which appends header, bytes and padding to
 * Body, while trailing bytes gather separately in After. Build then puts the RIFF header in front
 * of both without changing the builder, so it can be called again.
 */
#include "tests/support/WavBuilder.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace testsupport {
namespace {

// Low byte first: 0x1234 is stored as 34 12.
void Put16(TBytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(TBytes& out, uint32_t value) {
    Put16(out, static_cast<uint16_t>(value));
    Put16(out, static_cast<uint16_t>(value >> 16));
}

void PutId(TBytes& out, std::string_view id) {
    // Any other length would shift the size field that follows the id.
    if (id.size() != 4) {
        throw std::invalid_argument("chunk ids have four characters");
    }
    out.insert(out.end(), id.begin(), id.end());
}

} // namespace

TWavBuilder& TWavBuilder::Format(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample,
                                 uint16_t formatTag, bool extraSize) {
    // Stereo at 16 bits gives 2 * 16 / 8 = 4 bytes per frame, and at 44100 Hz 176400 bytes per
    // second.
    const auto blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    const TBytes extra = extraSize ? TBytes{0, 0} : TBytes{};
    return FormatRaw(formatTag, channels, sampleRate, sampleRate * blockAlign, blockAlign,
                     bitsPerSample, extra);
}

TWavBuilder& TWavBuilder::FormatRaw(uint16_t formatTag, uint16_t channels, uint32_t sampleRate,
                                    uint32_t bytesPerSecond, uint16_t blockAlign,
                                    uint16_t bitsPerSample, std::span<const uint8_t> extra) {
    TBytes fmt;
    Put16(fmt, formatTag);
    Put16(fmt, channels);
    Put32(fmt, sampleRate);
    Put32(fmt, bytesPerSecond);
    Put16(fmt, blockAlign);
    Put16(fmt, bitsPerSample);
    fmt.insert(fmt.end(), extra.begin(), extra.end());
    return Chunk("fmt ", fmt);
}

TWavBuilder& TWavBuilder::Data(std::span<const uint8_t> bytes) {
    return Chunk("data", bytes);
}

TWavBuilder& TWavBuilder::Chunk(std::string_view id, std::span<const uint8_t> bytes,
                                std::optional<uint32_t> declaredSize) {
    PutId(Body, id);
    // The size in the header leaves out the pad byte: three bytes are declared as 3 but take up 4.
    Put32(Body, declaredSize.value_or(static_cast<uint32_t>(bytes.size())));
    Body.insert(Body.end(), bytes.begin(), bytes.end());
    // Padding follows the bytes really written, even when declaredSize says otherwise.
    if (bytes.size() % 2 != 0) {
        Body.push_back(0);
    }
    return *this;
}

TWavBuilder& TWavBuilder::Trailing(std::span<const uint8_t> bytes) {
    After.insert(After.end(), bytes.begin(), bytes.end());
    return *this;
}

TWavBuilder& TWavBuilder::RiffSize(uint32_t declaredSize) {
    DeclaredRiffSize = declaredSize;
    return *this;
}

TBytes TWavBuilder::Build() const {
    TBytes out;
    PutId(out, "RIFF");
    // The 4 counts the "WAVE" id; After is left out. With 4 data bytes after a 16-byte format
    // chunk, Body is 24 + 12 = 36 bytes, the RIFF size 40 and the file 48.
    Put32(out, DeclaredRiffSize.value_or(static_cast<uint32_t>(Body.size() + 4)));
    PutId(out, "WAVE");
    out.insert(out.end(), Body.begin(), Body.end());
    out.insert(out.end(), After.begin(), After.end());
    return out;
}

TBytes PcmWav(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample,
              std::span<const uint8_t> data) {
    return TWavBuilder().Format(channels, sampleRate, bitsPerSample).Data(data).Build();
}

TBytes Samples16(std::span<const int16_t> samples) {
    TBytes out;
    out.reserve(samples.size() * 2);
    for (int16_t sample : samples) {
        // The cast keeps the two's complement bits, so -2 becomes FE FF.
        Put16(out, static_cast<uint16_t>(sample));
    }
    return out;
}

TBytes Ramp(uint32_t frames, uint16_t channels, uint16_t bitsPerSample) {
    TBytes out;
    for (uint32_t frame = 0; frame < frames; ++frame) {
        for (uint16_t channel = 0; channel < channels; ++channel) {
            // Frame 2 of channel 1 gives 2 * 2 * 37 + 1000 = 1148. Larger steps wrap around: at 8
            // bits just the low byte, 124, is kept.
            const uint32_t step = frame * (channel + 1) * 37 + channel * 1000;
            if (bitsPerSample == 8) {
                out.push_back(static_cast<uint8_t>(step));
            } else {
                Put16(out, static_cast<uint16_t>(step));
            }
        }
    }
    return out;
}

void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open shows up here too, since writing to such a stream leaves it failed.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

TBytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // Stream buffer iterators take the bytes raw, without skipping whitespace; an empty file gives
    // an empty vector.
    return TBytes(std::istreambuf_iterator<char>(in), {});
}

TTempDir::TTempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        Root = std::filesystem::temp_directory_path() /
               ("quillon-test-" + std::to_string(random()) + std::to_string(attempt));
        // False means that the folder already exists, so another name is tried. Root is thus a
        // folder made here, which the destructor may delete.
        if (std::filesystem::create_directory(Root)) {
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TTempDir::~TTempDir() {
    // With the error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(Root, ignored);
}

std::string TTempDir::File(std::string_view name) const {
    return (Root / name).string();
}

} // namespace testsupport

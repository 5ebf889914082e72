#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A WAV file operation that cannot go on: a file that cannot be created or opened, a read that
// runs past what a file or a model holds, a format its arithmetic cannot use.
class EWavError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first 16 bytes of a "fmt " chunk.
struct TWavFormat {
    uint16_t FormatTag = 0;
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;

    bool operator==(const TWavFormat&) const = default;
};
static_assert(sizeof(TWavFormat) == 16);

// One record of a "cue " chunk, as stored.
struct TCuePoint {
    uint32_t Identifier = 0;
    uint32_t Position = 0;
    std::array<char, 4> ChunkId{};
    uint32_t ChunkStart = 0;
    uint32_t BlockStart = 0;
    uint32_t SampleOffset = 0;

    bool operator==(const TCuePoint&) const = default;
};
static_assert(sizeof(TCuePoint) == 24);

inline constexpr size_t CanonicalHeaderSize = 44;

// "RIFF", 36 + dataSize, "WAVE", a 16-byte "fmt " chunk holding format, "data", dataSize.
std::array<uint8_t, CanonicalHeaderSize> CanonicalHeader(const TWavFormat& format,
                                                         uint32_t dataSize);

// Reads a file, or a block of memory, through a window buffer. It knows its size, so callers can
// test every size read from the bytes against what is left before they move, allocate or copy.
class TWavReader {
public:
    // EWavError when the file cannot be opened. windowSize is the read-ahead: small for scattered
    // reads, larger for walks.
    explicit TWavReader(const std::string& fileName, size_t windowSize = 64 * 1024);
    explicit TWavReader(std::span<const uint8_t> bytes);

    int64_t Size() const { return FileSize; }
    int64_t Position() const { return Pos; }
    int64_t Remaining() const { return FileSize - Pos; }
    // Clamped to 0..Size.
    void Seek(int64_t position);
    // Reads up to into.size() bytes; fewer only at the end.
    size_t Read(std::span<uint8_t> into);
    // Reads exactly into.size() bytes or fails with EWavError.
    void ReadExact(std::span<uint8_t> into);
    uint32_t ReadUInt32();
    uint16_t ReadUInt16();

private:
    bool Fill();

    struct TCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::string Name;
    std::unique_ptr<std::FILE, TCloser> File;
    std::vector<uint8_t> Window;
    std::span<const uint8_t> Buffer;
    int64_t BufferStart = 0;
    int64_t FileSize = 0;
    int64_t Pos = 0;
};

enum class TAdtlKind : int32_t { Label = 0, Note = 1, LabeledText = 2 };

// One entry of an associated-data list: a label, a note or a labelled text of a cue point.
struct TAdtlComment {
    TAdtlKind Kind = TAdtlKind::Label;
    uint32_t CueId = 0;
    std::string Text;
    // Labelled texts only.
    uint32_t SampleLength = 0;
    std::array<char, 4> Purpose{};
    uint16_t Country = 0;
    uint16_t Language = 0;
    uint16_t Dialect = 0;
    uint16_t CodePage = 0;

    bool operator==(const TAdtlComment&) const = default;
};

class TAdtl {
public:
    std::vector<TAdtlComment> Entries;

    // Reads a LIST chunk's body of `size` bytes from the reader's position and leaves the reader
    // at the list's end. The first entry found replaces all entries; later ones are appended.
    void ReadList(TWavReader& stream, int32_t size);
    // Appends the LIST chunk's size and body ("adtl" and one sub-chunk per entry).
    void WriteList(std::vector<uint8_t>& stream) const;
};

// What one cue point reports.
struct TCuePointInfo {
    int32_t SampleOffset = 0;
    std::string Label;
    std::string Note;
};

using TIntArray = std::vector<int32_t>;

// The RIFF/WAVE model: format, where the data lies in the file, and the auxiliary chunks.
class TWav {
public:
    int32_t RiffSize = -1;
    std::string FileName;
    int32_t DataOffset = -1;
    int32_t DataSize = -1;
    std::vector<uint8_t> Data;
    std::vector<uint8_t> Fact;
    std::vector<uint8_t> Plst;
    TAdtl Adtl;
    std::vector<uint8_t> Smpl;
    std::vector<uint8_t> Inst;
    std::vector<TCuePoint> CuePoints;
    TWavFormat Format;

    // A missing file leaves the model as it is. Sizes that ask for more than the file holds are
    // cut to what it holds.
    void LoadFromFile(const std::string& fileName, bool loadData);
    // Writes nothing when Data is empty. Returns whether a file was written.
    bool SaveToFile(const std::string& fileName);
    void Clear();

    int32_t LastCueIndex() const { return static_cast<int32_t>(CuePoints.size()) - 1; }
    // EWavError for an index outside 0..LastCueIndex.
    void GetCuePoint(int32_t index, TCuePointInfo& info) const;

    // This model's data followed by other's, both read from their files; a mono and a stereo
    // source of the same sample width are joined by converting other's channels to this one's.
    void SaveConcatenated(const std::string& fileName, const TWav& other);
    // A canonical file of |end - start| data bytes read from FileName at DataOffset + start.
    void ExtractToFile(const std::string& fileName, int32_t startByte, int32_t endByte);
    // Data becomes up to |end - start| bytes of source.Data from startByte on.
    void CopyDataFrom(const TWav& source, int32_t startByte, int32_t endByte);
    // `count` evenly spaced sample values between the two offsets (left and right alternately
    // for stereo), from Data or, when it is empty, from the file. Bytes past the end read as 0.
    void ReadSamplePoints(int32_t startByte, int32_t endByte, int32_t count,
                          TIntArray& samples) const;

    // 0 "riff" ... 12 "inst", any letter case; -1 for other identifiers.
    static int ChunkIndex(std::string_view identifier);
};

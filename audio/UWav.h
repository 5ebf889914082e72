#pragma once

#include "audio/WavAdtl.h"
#include "audio/WavFormat.h"
#include "audio/WavReader.h"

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

    // A missing file leaves the model as it is. Chunks are walked by their sizes, and where the
    // sizes do not lead to a chunk the walk resynchronises byte by byte. Sizes that ask for more
    // than the file holds are cut to what it holds.
    void LoadFromFile(const std::string& fileName, bool loadData);
    // The same walk over bytes in memory; FileName stays empty, so the data is only there when
    // loaded with it.
    void LoadFromMemory(std::span<const uint8_t> bytes, bool loadData);
    // Writes nothing when Data is empty. Returns whether a file was written.
    bool SaveToFile(const std::string& fileName);
    // The model with `data` in place of Data: a cut of another model's data written without
    // copying it first. Writes nothing when `data` is empty.
    bool SaveToFile(const std::string& fileName, std::span<const uint8_t> data);
    void Clear();

    int32_t LastCueIndex() const { return static_cast<int32_t>(CuePoints.size()) - 1; }
    // EWavError for an index outside 0..LastCueIndex.
    void GetCuePoint(int32_t index, TCuePointInfo& info) const;

    // This model's data followed by other's, both read from their files; a mono and a stereo
    // source of the same sample width are joined by converting other's channels to this one's.
    void SaveConcatenated(const std::string& fileName, const TWav& other);
    // A canonical file of |end - start| data bytes read from FileName at DataOffset + start,
    // cut at the end of the data chunk. A start before the data is refused.
    void ExtractToFile(const std::string& fileName, int32_t startByte, int32_t endByte);
    // Data becomes up to |end - start| bytes of source.Data from startByte on.
    void CopyDataFrom(const TWav& source, int32_t startByte, int32_t endByte);
    // The bytes CopyDataFrom copies, in place.
    std::span<const uint8_t> DataRange(int32_t startByte, int32_t endByte) const;
    // `count` evenly spaced sample values between the two offsets (left and right alternately
    // for stereo), from Data or, when it is empty, from the file. The points are whole frames
    // inside the data, a whole number of frames apart; there are at most as many as the range
    // holds frames, and at least one.
    void ReadSamplePoints(int32_t startByte, int32_t endByte, int32_t count,
                          TIntArray& samples) const;
    // How many values ReadSamplePoints gives for the same arguments, without reading them.
    int64_t SampleValueCount(int32_t startByte, int32_t endByte, int32_t count) const;

    // 0 "riff" ... 12 "inst", any letter case; -1 for other identifiers.
    static int ChunkIndex(std::string_view identifier);

private:
    // Where ReadSamplePoints reads: Count frames Step bytes apart from First (in the data).
    struct TSamplePoints {
        int64_t First = 0;
        int64_t Step = 0;
        int64_t Count = 0;
        size_t Width = 2;
        bool Stereo = false;
        // The data holds no whole frame: every value is 0.
        bool Empty = false;
    };
    TSamplePoints SamplePoints(int32_t startByte, int32_t endByte, int32_t count,
                               int64_t dataBytes) const;
    void Load(TWavReader& stream, bool loadData);
    void ReadChunk(TWavReader& stream, const TChunk& chunk, bool loadData);
};

#pragma once

#include "audio/WavFormat.h"
#include "platform/FileIo.h"

#include <memory>
#include <optional>

class TStream;

// Reads a file, a block of memory or a stream through a window buffer. It knows its size, so
// callers can test every size read from the bytes against what is left before they move,
// allocate or copy.
class TWavReader {
public:
    // EWavError when the file cannot be opened. windowSize is the read-ahead: small for scattered
    // reads, larger for walks.
    explicit TWavReader(const std::string& fileName, size_t windowSize = 64 * 1024);
    // The bytes must outlive the reader.
    explicit TWavReader(std::span<const uint8_t> bytes);
    // Reads the stream from wherever this reader's position says; the stream must outlive it.
    explicit TWavReader(TStream& stream);

    const std::string& Name() const { return FName; }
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
    // Up to `size` bytes, never more than are left.
    TWavBytes ReadUpTo(int64_t size);

private:
    bool Fill();
    size_t ReadDirect(std::span<uint8_t> into);

    std::string FName;
    platform::TFileHandle File;
    TStream* Stream = nullptr;
    std::vector<uint8_t> Window;
    std::span<const uint8_t> Buffer;
    int64_t BufferStart = 0;
    int64_t FileSize = 0;
    int64_t Pos = 0;
};

// One chunk as the cursor found it.
struct TChunk {
    std::array<char, 4> Id{};
    TChunkKind Kind = TChunkKind::Other;
    uint32_t DeclaredSize = 0;
    // Where the chunk's contents start, and how many of its bytes the file holds.
    int64_t Body = 0;
    int64_t Size = 0;

    std::string_view IdText() const { return {Id.data(), Id.size()}; }
    bool CutOff() const { return Size < DeclaredSize; }
};

// How a walk treats bytes that are no chunk where one should start (an unknown chunk larger
// than the file, or a cut-off chunk).
enum class TChunkScan {
    // The walk ends there: the header checks of the readers that need a well-formed file.
    Strict,
    // The walk moves on one byte at a time until a chunk lines up (a known identifier, or text
    // with a size that fits), and a file that is no RIFF/WAVE file is searched from its first
    // byte: the model's lenient reading.
    Resynchronising,
};

// Walks the chunks of a RIFF/WAVE file. Every size is checked against what the file holds
// before the walk moves; every step moves forward. After an odd-sized chunk the pad byte is
// passed over unless a chunk identifier stands right after the contents (writers that leave the
// pad out).
class TChunkCursor {
public:
    TChunkCursor(TWavReader& reader, TChunkScan scan);

    // Whether the file starts with "RIFF" and "WAVE", and the RIFF size it declares. A strict walk
    // also walks a RIFF file of another form.
    bool IsRiffWave() const { return RiffWave; }
    std::optional<uint32_t> RiffSize() const { return FRiffSize; }

    // The next chunk, with the reader standing at its contents; none at the end. A chunk cut off
    // by the end of the file comes back with the bytes it has; a strict walk ends after it, a
    // lenient one goes on looking inside it.
    std::optional<TChunk> Next();

private:
    bool LooksLikeId(int64_t at);
    // The next position to look at after `chunk`.
    int64_t After(const TChunk& chunk);

    TWavReader& Reader;
    TChunkScan Scan;
    bool RiffWave = false;
    std::optional<uint32_t> FRiffSize;
    int64_t At = 0;
    bool Ended = false;
    // The chunk last returned: the walk moves past it on the next call, once the caller has
    // read it.
    std::optional<TChunk> Pending;
};

// Where a file's format and samples are, as the pipeline and the utilities read them: the
// first "fmt " chunk and the first "data" chunk after it, found by a strict walk.
struct TWavLayout {
    bool RiffWave = false;
    uint32_t RiffSize = 0;
    bool HasFormat = false;
    // Extensible PCM that every reader can use comes as plain PCM.
    TWavFormat Format;
    // The fmt chunk's bytes beyond the 16 of the format block (a codec's extra bytes).
    TWavBytes FormatExtra;
    bool HasData = false;
    int64_t DataStart = 0;
    // The data chunk's bytes that the file holds.
    int64_t DataSize = 0;
};

TWavLayout ReadLayout(TWavReader& reader);

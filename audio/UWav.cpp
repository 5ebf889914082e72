/*
 * Loads a RIFF/WAVE file or a block of bytes into the model and writes the model out as a new
 * file. Both loads run through Load, where a cursor finds the chunks and ReadChunk stores the
 * kinds it handles; a chunk the input lacks leaves its field as it was. Sample bytes are kept only
 * on request, while DataOffset and DataSize are recorded either way. Saving builds the auxiliary
 * chunks in memory first, because the header in front of the samples needs their total size.
 */
#include "audio/UWav.h"

#include "audio/WavOutputFile.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

// The model keeps sizes and offsets as int32_t, so larger values are cut or refused before they
// are narrowed.
constexpr int64_t MaxSize = std::numeric_limits<int32_t>::max();

// Empty content writes nothing at all, so an absent chunk does not come back as one of size zero.
void PutChunk(TWavBytes& out, std::string_view id, std::span<const uint8_t> content) {
    if (content.empty()) {
        return;
    }
    AppendId(out, id);
    AppendUInt32(out, static_cast<uint32_t>(content.size()));
    out.insert(out.end(), content.begin(), content.end());
}

TCuePoint ReadCuePoint(std::span<const uint8_t, 24> record) {
    TCuePoint cue;
    cue.Identifier = GetUInt32(record.data());
    cue.Position = GetUInt32(record.data() + 4);
    // The four characters are copied raw, without a terminator, so readers must give the length 4
    // themselves.
    std::memcpy(cue.ChunkId.data(), record.data() + 8, 4);
    cue.ChunkStart = GetUInt32(record.data() + 12);
    cue.BlockStart = GetUInt32(record.data() + 16);
    cue.SampleOffset = GetUInt32(record.data() + 20);
    return cue;
}

} // namespace

// The number is the enumerator's own value, so reordering TChunkKind would change what callers
// get.
int TWav::ChunkIndex(std::string_view identifier) {
    return static_cast<int>(ChunkKindOf(identifier));
}

void TWav::LoadFromFile(const std::string& fileName, bool loadData) {
    std::error_code error;
    // With the error_code overload a failing lookup does not throw; it counts as a missing file.
    if (!std::filesystem::exists(platform::SystemPath(fileName), error)) {
        return;
    }
    // Set before the file is opened, so the new name stays even if opening or loading then throws.
    FileName = fileName;
    TWavReader stream(fileName);
    Load(stream, loadData);
}

void TWav::LoadFromMemory(std::span<const uint8_t> bytes, bool loadData) {
    TWavReader stream(bytes);
    Load(stream, loadData);
}

void TWav::Load(TWavReader& stream, bool loadData) {
    TChunkCursor cursor(stream, TChunkScan::Resynchronising);
    while (const auto chunk = cursor.Next()) {
        ReadChunk(stream, *chunk, loadData);
    }
    if (const auto riffSize = cursor.RiffSize()) {
        RiffSize = static_cast<int32_t>(*riffSize);
    }
}

// Expects the reader at the first byte of the chunk's body.
void TWav::ReadChunk(TWavReader& stream, const TChunk& chunk, bool loadData) {
    switch (chunk.Kind) {
    case TChunkKind::Format: {
        // The format block is the first 16 bytes, whatever the size says.
        std::array<uint8_t, FormatBlockSize> format;
        if (stream.Read(format) == format.size()) {
            Format = ReadFormatBlock(format);
        }
        if (Format.FormatTag == WAVE_FORMAT_EXTENSIBLE) {
            // The extension's size and its layout: 24 bytes.
            Format = ResolveExtensible(Format, stream.ReadUpTo(std::min<int64_t>(
                                                   chunk.Size - int64_t{FormatBlockSize}, 24)));
        }
        break;
    }
    case TChunkKind::Data: {
        // DataOffset is an int32_t, so a body that starts beyond its range could not be addressed
        // later.
        if (chunk.Body > MaxSize) {
            throw EWavError(stream.Name() + ": " + std::string(AudioMessages::DataBeyond2GiB));
        }
        const int64_t size = std::min(chunk.Size, MaxSize);
        // The old samples go before the new ones come, so a reload never holds both.
        TWavBytes().swap(Data);
        DataOffset = static_cast<int32_t>(chunk.Body);
        DataSize = static_cast<int32_t>(size);
        if (loadData) {
            Data.resize(static_cast<size_t>(size));
            stream.ReadExact(Data);
        }
        break;
    }
    case TChunkKind::Fact:
        Fact = stream.ReadUpTo(chunk.Size);
        break;
    case TChunkKind::Plst:
        Plst = stream.ReadUpTo(chunk.Size);
        break;
    case TChunkKind::Smpl:
        Smpl = stream.ReadUpTo(chunk.Size);
        break;
    case TChunkKind::Inst:
        Inst = stream.ReadUpTo(chunk.Size);
        break;
    case TChunkKind::Cue: {
        if (chunk.Size < 4) {
            break;
        }
        // The count is tied to the records the chunk holds.
        const int64_t count = std::min<int64_t>(stream.ReadUInt32(), (chunk.Size - 4) / 24);
        CuePoints.resize(static_cast<size_t>(count));
        for (TCuePoint& cue : CuePoints) {
            std::array<uint8_t, 24> record;
            stream.ReadExact(record);
            cue = ReadCuePoint(record);
        }
        break;
    }
    case TChunkKind::List:
        // ReadList takes an int32_t, so the size is capped before the cast.
        Adtl.ReadList(stream, static_cast<int32_t>(std::min(chunk.Size, MaxSize)));
        break;
    default:
        break;
    }
}

bool TWav::SaveToFile(const std::string& fileName) {
    return SaveToFile(fileName, Data);
}

// Order matters here: the tail is built, the total checked, and only then is the output opened, so
// a model that is too large throws before any writing starts.
bool TWav::SaveToFile(const std::string& fileName, std::span<const uint8_t> data) {
    if (data.empty()) {
        return false;
    }
    TWavBytes tail;
    PutChunk(tail, ChunkId::Fact, Fact);
    if (!CuePoints.empty()) {
        AppendId(tail, ChunkId::Cue);
        // The chunk size covers the 4-byte count and 24 bytes for each record: two cue points give
        // 52.
        AppendUInt32(tail, static_cast<uint32_t>(4 + 24 * CuePoints.size()));
        AppendUInt32(tail, static_cast<uint32_t>(CuePoints.size()));
        for (const TCuePoint& cue : CuePoints) {
            AppendUInt32(tail, cue.Identifier);
            AppendUInt32(tail, cue.Position);
            AppendId(tail, std::string_view(cue.ChunkId.data(), 4));
            AppendUInt32(tail, cue.ChunkStart);
            AppendUInt32(tail, cue.BlockStart);
            AppendUInt32(tail, cue.SampleOffset);
        }
    }
    PutChunk(tail, ChunkId::Plst, Plst);
    if (!Adtl.Entries.empty()) {
        // Only the identifier is written here; WriteList adds the size and the body itself.
        AppendId(tail, ChunkId::List);
        Adtl.WriteList(tail);
    }
    PutChunk(tail, ChunkId::Smpl, Smpl);
    PutChunk(tail, ChunkId::Inst, Inst);

    // The RIFF size leaves out the first 8 bytes of the 44-byte header, hence 36. With 1000 data
    // bytes and a tail of one cue point (8 + 4 + 24 = 36) it is 1072.
    const int64_t riffSize = 36 + static_cast<int64_t>(data.size() + tail.size());
    if (riffSize > MaxSize) {
        throw EWavError(std::string(AudioMessages::CannotWrite) + fileName +
                        std::string(AudioMessages::TooLarge));
    }
    auto header = CanonicalHeader(Format, static_cast<uint32_t>(data.size()));
    // CanonicalHeader is given only the data size, so the RIFF size at offset 4 is overwritten to
    // include the tail.
    PutUInt32(header.data() + 4, static_cast<uint32_t>(riffSize));
    TOutputFile out(fileName);
    out.Write(header);
    out.Write(data);
    out.Write(tail);
    out.Commit();
    // Reached only once Commit has returned, so a save that throws leaves the old value.
    RiffSize = static_cast<int32_t>(riffSize);
    return true;
}

void TWav::Clear() {
    FileName.clear();
    // -1 marks the absence of a data chunk; the methods that read samples from the file refuse a
    // negative DataOffset.
    RiffSize = -1;
    DataOffset = -1;
    DataSize = -1;
    // The memory goes with the contents: a model that forgets its data holds none.
    for (TWavBytes* bytes : {&Data, &Fact, &Plst, &Smpl, &Inst}) {
        TWavBytes().swap(*bytes);
    }
}

void TWav::GetCuePoint(int32_t index, TCuePointInfo& info) const {
    // Without cue points LastCueIndex is -1, so every index is refused.
    if (index < 0 || index > LastCueIndex()) {
        throw EWavError(std::string(AudioMessages::NoCuePoint) + std::to_string(index));
    }
    const TCuePoint& cue = CuePoints[static_cast<size_t>(index)];
    info.SampleOffset = static_cast<int32_t>(cue.SampleOffset);
    // The caller may reuse info, and a cue point without texts must not show those of the previous
    // one.
    info.Label.clear();
    info.Note.clear();
    for (const TAdtlComment& entry : Adtl.Entries) {
        // Texts are tied to a cue point by its identifier, not by its index. The loop runs to the
        // end, so with several labels for one cue point the last wins; labelled texts are passed
        // over.
        if (entry.CueId != cue.Identifier) {
            continue;
        }
        if (entry.Kind == TAdtlKind::Label) {
            info.Label = entry.Text;
        } else if (entry.Kind == TAdtlKind::Note) {
            info.Note = entry.Text;
        }
    }
}

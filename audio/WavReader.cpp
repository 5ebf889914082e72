/*
 * Reads WAV bytes from a file, a memory block or a stream, and walks the chunks found in them.
 * TWavReader serves reads from a buffer that Fill reloads at the current position, or directly
 * through ReadDirect when the request is large. TChunkCursor moves that same reader to find each
 * chunk, leaving it at the chunk's contents, and ReadLayout uses a strict cursor to pick out the
 * format and the samples. Cursor and caller share one position, so contents must be read before
 * the next call to Next.
 */
#include "audio/WavReader.h"

#include "audio/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

TWavReader::TWavReader(const std::string& fileName, size_t windowSize)
    : FName(fileName), File(platform::OpenFile(fileName, platform::TFileAccess::Read)),
      Window(windowSize) {
    if (File.Descriptor < 0) {
        throw EWavError(std::string(AudioMessages::CannotOpen) + fileName + ": " +
                        std::strerror(errno));
    }
    // Every bound in the reader rests on FileSize, which a pipe or a folder cannot supply.
    if (platform::FileKind(File.Descriptor) != platform::TFileKind::Regular) {
        throw EWavError(std::string(AudioMessages::CannotOpen) + fileName +
                        AudioMessages::NotARegularFile);
    }
    FileSize = platform::FileSize(File.Descriptor);
}

// Buffer covers the whole block from position 0, so reads are served from it and Window stays
// empty.
TWavReader::TWavReader(std::span<const uint8_t> bytes)
    : FName("memory block"), Buffer(bytes), FileSize(static_cast<int64_t>(bytes.size())) {}

TWavReader::TWavReader(TStream& stream)
    : FName("stream"), Stream(&stream), Window(64 * 1024), FileSize(stream.Size()) {}

void TWavReader::Seek(int64_t position) {
    Pos = std::clamp<int64_t>(position, 0, FileSize);
}

bool TWavReader::Fill() {
    if (!File && !Stream) {
        return false;
    }
    // The old buffer is dropped before reading, so a read that throws cannot leave old bytes
    // paired with the new start.
    BufferStart = Pos;
    Buffer = {};
    const size_t got = ReadDirect(Window);
    Buffer = std::span(Window).first(got);
    return got > 0;
}

// Reads at Pos without advancing it; the caller does that. The stream is positioned each time, as
// others may have moved it.
size_t TWavReader::ReadDirect(std::span<uint8_t> into) {
    if (Stream != nullptr) {
        Stream->SetPosition(Pos);
        return Stream->Read(into);
    }
    size_t done = 0;
    while (done < into.size()) {
        const int64_t got = platform::FileReadAt(File.Descriptor, into.data() + done,
                                                 into.size() - done, Pos + int64_t(done));
        // Error and end of file both stop the loop and show up as a short count, which ReadExact
        // turns into an exception.
        if (got <= 0) {
            break;
        }
        done += size_t(got);
    }
    return done;
}

size_t TWavReader::Read(std::span<uint8_t> into) {
    size_t done = 0;
    while (done < into.size() && Pos < FileSize) {
        // Negative after a seek to before the buffer, which leads to a refill. With a 65536-byte
        // window loaded from 0, reading 10 bytes at 65530 copies 6, refills at 65536 and copies
        // the other 4.
        const int64_t inBuffer = Pos - BufferStart;
        if (inBuffer >= 0 && inBuffer < static_cast<int64_t>(Buffer.size())) {
            const size_t part =
                std::min(into.size() - done, Buffer.size() - static_cast<size_t>(inBuffer));
            std::memcpy(into.data() + done, Buffer.data() + inBuffer, part);
            done += part;
            Pos += static_cast<int64_t>(part);
        } else if ((File || Stream) && into.size() - done >= Window.size()) {
            // A remainder at least as large as the window goes straight to the caller, which saves
            // a copy and leaves the buffer as it was.
            const size_t got = ReadDirect(into.subspan(done));
            if (got == 0) {
                break;
            }
            done += got;
            Pos += static_cast<int64_t>(got);
        } else if (!Fill()) {
            break;
        }
    }
    return done;
}

void TWavReader::ReadExact(std::span<uint8_t> into) {
    // On failure the position has already moved past the bytes that were read.
    if (Read(into) != into.size()) {
        throw EWavError(std::string(AudioMessages::UnexpectedEnd) + FName);
    }
}

uint32_t TWavReader::ReadUInt32() {
    std::array<uint8_t, 4> bytes;
    ReadExact(bytes);
    return GetUInt32(bytes.data());
}

uint16_t TWavReader::ReadUInt16() {
    std::array<uint8_t, 2> bytes;
    ReadExact(bytes);
    return GetUInt16(bytes.data());
}

TWavBytes TWavReader::ReadUpTo(int64_t size) {
    // The size is limited before the allocation, so a huge declared size costs no more memory than
    // the bytes left. A negative size gives an empty result.
    TWavBytes bytes(static_cast<size_t>(std::clamp<int64_t>(size, 0, Remaining())));
    ReadExact(bytes);
    return bytes;
}

// The walk starts at byte 12, past the RIFF head and form type, or at byte 0 when a lenient walk
// finds no RIFF/WAVE start.
TChunkCursor::TChunkCursor(TWavReader& reader, TChunkScan scan) : Reader(reader), Scan(scan) {
    std::array<uint8_t, 12> head{};
    reader.Seek(0);
    const bool riff = reader.Read(head) == head.size() && IsId(head.data(), ChunkId::Riff);
    RiffWave = riff && IsId(head.data() + 8, ChunkId::Wave);
    if (RiffWave || (riff && scan == TChunkScan::Strict)) {
        FRiffSize = GetUInt32(head.data() + 4);
        At = 12;
    } else if (scan == TChunkScan::Strict) {
        Ended = true;
    }
}

// Moves the reader, so callers must seek again before reading contents.
bool TChunkCursor::LooksLikeId(int64_t at) {
    std::array<uint8_t, 4> id{};
    Reader.Seek(at);
    return Reader.Read(id) == id.size() &&
           std::ranges::all_of(id, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

int64_t TChunkCursor::After(const TChunk& chunk) {
    if (chunk.CutOff()) {
        // A size that runs past the end is no size: a lenient walk looks for the next chunk
        // inside the contents; after a cut-off data chunk nothing is left to find.
        return Scan == TChunkScan::Resynchronising && chunk.Kind != TChunkKind::Data
                   ? chunk.Body
                   : Reader.Size();
    }
    // With Body 100 and a declared size of 5 the contents end at 105. If four printable bytes
    // stand there the next chunk starts at 105, otherwise at 106.
    const int64_t end = chunk.Body + int64_t{chunk.DeclaredSize};
    return chunk.DeclaredSize % 2 == 0 || LooksLikeId(end) ? end : end + 1;
}

std::optional<TChunk> TChunkCursor::Next() {
    // Put off until now because After may move the reader, which the caller needed at the
    // contents.
    if (Pending) {
        At = After(*Pending);
        Pending.reset();
    }
    // Four bytes are enough to go on, since a lenient walk can meet a "WAVE" that has no size
    // after it.
    while (!Ended && At + 4 <= Reader.Size()) {
        TChunk chunk;
        Reader.Seek(At);
        Reader.ReadExact(std::span(reinterpret_cast<uint8_t*>(chunk.Id.data()), 4));
        chunk.Kind = ChunkKindOf(chunk.IdText());
        if (Scan == TChunkScan::Resynchronising && chunk.Kind == TChunkKind::Wave) {
            At += 4;
            continue;
        }
        const bool sized = Reader.Remaining() >= 4;
        if (sized) {
            chunk.DeclaredSize = Reader.ReadUInt32();
            chunk.Body = At + 8;
            // Body cannot lie past the end here, as four bytes were left for the size, so Size is
            // never negative.
            chunk.Size = std::min<int64_t>(chunk.DeclaredSize, Reader.Size() - chunk.Body);
        }
        if (sized && Scan == TChunkScan::Resynchronising && chunk.Kind == TChunkKind::Riff) {
            // Only the eight-byte head is stepped over, so the chunks inside are walked next. A
            // later RIFF head replaces the size noted before.
            FRiffSize = chunk.DeclaredSize;
            At += 8;
            continue;
        }
        // An unknown chunk larger than the file means the walk is not at a chunk; so does, for
        // the lenient walk, an identifier that is no text.
        const bool plausible =
            sized && (chunk.Kind != TChunkKind::Other ||
                      (!chunk.CutOff() && (Scan == TChunkScan::Strict || LooksLikeId(At))));
        if (!plausible) {
            if (Scan == TChunkScan::Strict) {
                Ended = true;
                break;
            }
            ++At;
            continue;
        }
        // The shortened chunk is still returned below; Ended takes effect on the next call.
        if (chunk.CutOff() && Scan == TChunkScan::Strict) {
            Ended = true;
        }
        Pending = chunk;
        Reader.Seek(chunk.Body);
        return chunk;
    }
    Ended = true;
    return std::nullopt;
}

TWavLayout ReadLayout(TWavReader& reader) {
    TWavLayout layout;
    TChunkCursor cursor(reader, TChunkScan::Strict);
    layout.RiffWave = cursor.IsRiffWave();
    if (!layout.RiffWave) {
        return layout;
    }
    layout.RiffSize = cursor.RiffSize().value_or(0);
    while (const auto chunk = cursor.Next()) {
        // A fmt chunk with fewer than 16 bytes present is passed over, and a later one may still
        // serve. Once one is accepted, further ones are ignored.
        if (chunk->Kind == TChunkKind::Format && !layout.HasFormat &&
            chunk->Size >= static_cast<int64_t>(FormatBlockSize)) {
            std::array<uint8_t, FormatBlockSize> block;
            reader.ReadExact(block);
            layout.FormatExtra = reader.ReadUpTo(chunk->Size - int64_t{FormatBlockSize});
            // The extra bytes must be read first, as they decide whether the tag becomes plain
            // PCM.
            layout.Format = ResolveExtensible(ReadFormatBlock(block), layout.FormatExtra);
            layout.HasFormat = true;
        } else if (chunk->Kind == TChunkKind::Data && layout.HasFormat) {
            // Data before the format is skipped. Stopping here leaves the reader at the first
            // sample byte, and DataSize counts only bytes that are present.
            layout.HasData = true;
            layout.DataStart = chunk->Body;
            layout.DataSize = chunk->Size;
            break;
        }
    }
    return layout;
}

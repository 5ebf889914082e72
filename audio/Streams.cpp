/*
 * Implements byte streams over a file handle and over a growing memory buffer. Read and Write move
 * a position and return how many bytes they handled, while ReadBuffer and WriteBuffer build on
 * them and raise when the count falls short.
 */
#include "audio/Streams.h"

#include "audio/AudioMessages.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

// Finds the length by seeking to the end, then puts the position back where it was.
int64_t TStream::Size() {
    const int64_t here = Position();
    const int64_t end = Seek(0, TSeekOrigin::End);
    Seek(here, TSeekOrigin::Beginning);
    return end;
}

void TStream::ReadBuffer(std::span<uint8_t> buffer) {
    if (Read(buffer) != buffer.size()) {
        throw EStreamError(AudioMessages::StreamReadError);
    }
}

void TStream::WriteBuffer(std::span<const uint8_t> buffer) {
    if (Write(buffer) != buffer.size()) {
        throw EStreamError(AudioMessages::StreamWriteError);
    }
}

TFileStream::TFileStream(const std::filesystem::path& path, TFileMode mode)
    : Handle(platform::OpenFile(path.string(), mode == TFileMode::Create
                                                   ? platform::TFileAccess::ReadWrite
                                                   : platform::TFileAccess::Read)),
      Name(path.string()) {
    if (Handle < 0) {
        const char* verb = mode == TFileMode::Create ? "create" : "open";
        throw EStreamError("Cannot " + std::string(verb) + " file \"" + Name + "\". " +
                           std::strerror(errno));
    }
    if (mode == TFileMode::OpenRead && platform::FileKind(Handle) == platform::TFileKind::Folder) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        platform::CloseFile(Handle);
        throw EStreamError("Cannot open file \"" + Name + "\". Is a directory");
    }
}

TFileStream::~TFileStream() {
    platform::CloseFile(Handle);
}

size_t TFileStream::Read(std::span<uint8_t> buffer) {
    size_t done = 0;
    // One system read may give less than asked, so it repeats until the buffer is full or the file
    // ends. A short count therefore means end of file; an error raises instead.
    while (done < buffer.size()) {
        const int64_t got = platform::FileRead(Handle, buffer.data() + done, buffer.size() - done);
        if (got < 0) {
            throw EStreamError(std::string(AudioMessages::StreamReadError) + " in \"" + Name +
                               "\". " + std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t TFileStream::Write(std::span<const uint8_t> buffer) {
    size_t done = 0;
    while (done < buffer.size()) {
        const int64_t put = platform::FileWrite(Handle, buffer.data() + done, buffer.size() - done);
        // Unlike Read, a failure does not raise here: the short count reports it, and the caller
        // must compare it with the size it passed.
        if (put <= 0) {
            break;
        }
        done += static_cast<size_t>(put);
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::Beginning ? SEEK_SET
                       : origin == TSeekOrigin::Current ? SEEK_CUR
                                                        : SEEK_END;
    const int64_t position = platform::FileSeek(Handle, offset, whence);
    if (position < 0) {
        throw EStreamError(AudioMessages::StreamSeekError);
    }
    return position;
}

int64_t TFileStream::Size() {
    const int64_t size = platform::FileSize(Handle);
    if (size < 0) {
        throw EStreamError(std::string(AudioMessages::StreamReadError) + " in \"" + Name + "\". " +
                           std::strerror(errno));
    }
    return size;
}

size_t TMemoryStream::Read(std::span<uint8_t> buffer) {
    // Seek may leave the position past the end; testing that first keeps the unsigned subtraction
    // from wrapping, and the count is then 0.
    const size_t count = Offset < Bytes.size() ? std::min(buffer.size(), Bytes.size() - Offset) : 0;
    std::copy_n(Bytes.begin() + static_cast<ptrdiff_t>(Offset), count, buffer.begin());
    Offset += count;
    return count;
}

size_t TMemoryStream::Write(std::span<const uint8_t> buffer) {
    if (Offset + buffer.size() > Bytes.size()) {
        // Growing fills any gap with zeros: with 4 bytes held and the position at 6, writing 2
        // bytes gives 8, of which bytes 4 and 5 are zero.
        Bytes.resize(Offset + buffer.size());
    }
    std::ranges::copy(buffer, Bytes.begin() + static_cast<ptrdiff_t>(Offset));
    Offset += buffer.size();
    return buffer.size();
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == TSeekOrigin::Beginning ? 0
                         : origin == TSeekOrigin::Current ? static_cast<int64_t>(Offset)
                                                          : static_cast<int64_t>(Bytes.size());
    // Only a target before the start is refused. From the end of 10 bytes, -10 gives position 0
    // and -12 raises.
    if (offset < -base) {
        throw EStreamError(AudioMessages::StreamSeekError);
    }
    Offset = static_cast<size_t>(base + offset);
    return static_cast<int64_t>(Offset);
}

void TMemoryStream::SetSize(size_t size) {
    Bytes.resize(size);
    Offset = std::min(Offset, size);
}

void TMemoryStream::Clear() {
    Bytes.clear();
    Offset = 0;
}

void TMemoryStream::Assign(std::vector<uint8_t> bytes) {
    Bytes = std::move(bytes);
    // The position is kept, not rewound, and only pulled back to the new end: 8 becomes 5 when 5
    // bytes are assigned.
    Offset = std::min(Offset, Bytes.size());
}

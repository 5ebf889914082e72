#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Byte streams of the audio blocks: files and memory behind one interface.

class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Reads up to buffer.size() bytes; fewer only at the end of the stream. Raises EStreamError
    // when the medium fails.
    virtual size_t Read(std::span<uint8_t> buffer) = 0;
    // Writes what it can; fewer bytes than given mean the medium refused the rest.
    virtual size_t Write(std::span<const uint8_t> buffer) = 0;
    // Returns the new position; a position before the start raises EStreamError.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();

    int64_t Position() { return Seek(0, TSeekOrigin::Current); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }
    // All or EStreamError.
    void ReadBuffer(std::span<uint8_t> buffer);
    void WriteBuffer(std::span<const uint8_t> buffer);
};

enum class TFileMode { OpenRead, Create };

// A file on disk. OpenRead shares the file with readers and writers; Create replaces an
// existing file.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& path, TFileMode mode);
    ~TFileStream() override;

    size_t Read(std::span<uint8_t> buffer) override;
    size_t Write(std::span<const uint8_t> buffer) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;

private:
    int Handle;
    std::string Name;
};

// A growable block of memory; writing past the end extends it.
class TMemoryStream : public TStream {
public:
    size_t Read(std::span<uint8_t> buffer) override;
    size_t Write(std::span<const uint8_t> buffer) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(Bytes.size()); }

    // The contents, valid until the next change of size.
    std::span<uint8_t> Memory() { return Bytes; }
    void SetSize(size_t size);
    void Clear();
    // Replaces the contents (the position stays where it was, within the new size).
    void Assign(std::vector<uint8_t> bytes);

private:
    std::vector<uint8_t> Bytes;
    size_t Offset = 0;
};

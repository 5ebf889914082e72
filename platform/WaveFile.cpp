/*
 * Reads and writes RIFF wave files through positioned reads and writes on a file descriptor.
 * Opening walks the chunks until it has both the format and the place of the samples; later reads
 * are offsets within those samples and never reach the chunks around them. Writing works out every
 * size first, pulls the samples piece by piece from a callback into a partial file, and renames
 * that over the target only once it is complete.
 */
#include "platform/WaveFile.h"

#include "platform/LittleEndian.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr size_t ChunkHeaderSize = 8;
constexpr size_t FormatFixedSize = 16;
// The fixed bytes, the size word of the extra bytes and the most that word can announce.
constexpr uint32_t LargestFormatChunk = FormatFixedSize + 2 + 0xFFFF;
// The piece of samples moved at a time when a file is written.
constexpr size_t CopyBlock = 1 << 20;

// The caller makes sure that four bytes are there from `at` on.
bool IsId(std::span<const uint8_t> bytes, size_t at, const char* id) {
    return std::memcmp(bytes.data() + at, id, 4) == 0;
}

std::optional<TWaveFormat> ParseFormat(std::span<const uint8_t> body) {
    if (body.size() < FormatFixedSize) {
        return std::nullopt;
    }
    TWaveFormat format;
    format.FormatTag = LittleEndian::Get<uint16_t>(body.data());
    format.Channels = LittleEndian::Get<uint16_t>(body.data() + 2);
    format.SamplesPerSec = LittleEndian::Get<uint32_t>(body.data() + 4);
    format.AvgBytesPerSec = LittleEndian::Get<uint32_t>(body.data() + 8);
    format.BlockAlign = LittleEndian::Get<uint16_t>(body.data() + 12);
    format.BitsPerSample = LittleEndian::Get<uint16_t>(body.data() + 14);
    // Everything after the 16 fixed bytes is kept as it stands, including the size word of the
    // extra bytes, so that Header can write it back unchanged.
    format.Extra.assign(body.begin() + FormatFixedSize, body.end());
    // A zero block size must not get through: Open divides by it.
    if (format.Channels == 0 || format.SamplesPerSec == 0 || format.AvgBytesPerSec == 0 ||
        format.BlockAlign == 0) {
        return std::nullopt;
    }
    if (format.IsPcm()) {
        const uint32_t bits = format.BitsPerSample;
        // For PCM the block size must agree with the rest: 2 channels of 16 bits need exactly 4.
        // Other formats keep the block size they declare.
        if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
            format.BlockAlign != uint32_t{format.Channels} * (bits / 8)) {
            return std::nullopt;
        }
    }
    return format;
}

// `riffSize` and `dataSize` go in as given. Extra bytes are left out for PCM, which makes its
// header 44 bytes long. WriteWaveFile computes the same format size for its total, so the two must
// change together.
std::vector<uint8_t> Header(const TWaveFormat& format, uint32_t riffSize, uint32_t dataSize) {
    const bool pcm = format.IsPcm();
    const size_t formatSize = FormatFixedSize + (pcm ? 0 : format.Extra.size());
    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    LittleEndian::Append<uint32_t>(header, riffSize);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    LittleEndian::Append<uint32_t>(header, static_cast<uint32_t>(formatSize));
    LittleEndian::Append<uint16_t>(header, format.FormatTag);
    LittleEndian::Append<uint16_t>(header, format.Channels);
    LittleEndian::Append<uint32_t>(header, format.SamplesPerSec);
    LittleEndian::Append<uint32_t>(header, format.AvgBytesPerSec);
    LittleEndian::Append<uint16_t>(header, format.BlockAlign);
    LittleEndian::Append<uint16_t>(header, format.BitsPerSample);
    if (!pcm) {
        header.insert(header.end(), format.Extra.begin(), format.Extra.end());
        // Chunks start at even offsets. The padding byte is not counted in the chunk's own size,
        // but it is in the RIFF size.
        if (formatSize % 2 != 0) {
            header.push_back(0);
        }
    }
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    LittleEndian::Append<uint32_t>(header, dataSize);
    return header;
}

} // namespace

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept {
    // Without this test, assigning an object to itself would close its own file.
    if (this != &other) {
        if (Fd >= 0) {
            ::close(Fd);
        }
        Fd = std::exchange(other.Fd, -1);
    }
    return *this;
}

TFileDescriptor::~TFileDescriptor() {
    if (Fd >= 0) {
        ::close(Fd);
    }
}

bool TFileDescriptor::Close() {
    // The descriptor is given up before the result is known, so the destructor does not close the
    // same number again, even after a failure.
    return ::close(std::exchange(Fd, -1)) == 0;
}

// Fills the whole span or fails. pread may give fewer bytes than asked, so it is repeated from
// where it stopped; reaching the end of the file early is a failure. The file position is not used
// or moved.
bool TFileDescriptor::ReadAt(uint64_t offset, std::span<uint8_t> into) const {
    size_t done = 0;
    while (done < into.size()) {
        const ssize_t got =
            ::pread(Fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool TFileDescriptor::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(Fd, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the caller to report.
            if (put == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// Works on local variables and sets the members only at the end, so a failed call leaves a file
// opened earlier as it was. The format and data chunks may come in either order, and unknown
// chunks are skipped.
TWaveRead TWaveFileReader::Open(const std::filesystem::path& path) {
    // Without blocking, so that a FIFO is refused rather than waited on (no effect on files).
    TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return TWaveRead::NotFound;
    }
    const auto fileSize = static_cast<uint64_t>(status.st_size);
    uint8_t riff[12] = {};
    if (fileSize < sizeof riff || !file.ReadAt(0, riff) || !IsId(riff, 0, "RIFF") ||
        !IsId(riff, 8, "WAVE")) {
        return TWaveRead::Invalid;
    }

    std::optional<TWaveFormat> format;
    std::optional<uint64_t> dataOffset;
    uint64_t dataSize = 0;
    uint64_t at = sizeof riff;
    // `at` never passes `fileSize`, so the unsigned subtraction cannot wrap; the steps at the end
    // of the loop keep it so.
    while (fileSize - at >= ChunkHeaderSize && !(format && dataOffset)) {
        uint8_t chunk[ChunkHeaderSize] = {};
        if (!file.ReadAt(at, chunk)) {
            return TWaveRead::Invalid;
        }
        const uint32_t declared = LittleEndian::Get<uint32_t>(chunk + 4);
        const uint64_t bodyStart = at + ChunkHeaderSize;
        const uint64_t left = fileSize - bodyStart;
        if (IsId(chunk, 0, "data")) {
            // A recording cut short still plays what it holds.
            dataOffset = bodyStart;
            dataSize = std::min<uint64_t>(declared, left);
        } else if (IsId(chunk, 0, "fmt ")) {
            // The size is checked before the buffer is made, so a false size cannot ask for more
            // than 65553 bytes.
            if (declared > left || declared > LargestFormatChunk) {
                return TWaveRead::Invalid;
            }
            std::vector<uint8_t> body(declared);
            if (!file.ReadAt(bodyStart, body)) {
                return TWaveRead::Invalid;
            }
            format = ParseFormat(body);
            if (!format) {
                return TWaveRead::Invalid;
            }
        }
        // Nothing can follow a chunk that runs past the end of the file. If it was the data chunk
        // and no format came before it, the file is refused below.
        if (declared > left) {
            break;
        }
        at = bodyStart + declared;
        // A body of 5 bytes takes up 6. The padding byte may be missing at the very end of the
        // file.
        if (declared % 2 != 0 && at < fileSize) {
            ++at;
        }
    }
    if (!format || !dataOffset) {
        return TWaveRead::Invalid;
    }
    File = std::move(file);
    DataOffset = *dataOffset;
    // Only whole blocks count: 1023 bytes in blocks of 4 become 1020. This must come before the
    // format is moved away.
    Size = dataSize - dataSize % format->BlockAlign;
    FileFormat = std::move(*format);
    return TWaveRead::Ok;
}

bool TWaveFileReader::Read(uint64_t at, std::span<uint8_t> into) const {
    // Compared by subtraction because `at` plus the length could wrap; the first test keeps the
    // subtraction from wrapping in turn.
    return at <= Size && into.size() <= Size - at && File.ReadAt(DataOffset + at, into);
}

bool WriteWaveFile(const std::filesystem::path& path, const TWaveFormat& format, uint64_t dataSize,
                   const TWaveDataSource& source) {
    const size_t formatSize = FormatFixedSize + (format.IsPcm() ? 0 : format.Extra.size());
    const uint64_t padding = dataSize % 2;
    // Counts all that follows the first 8 bytes of the file. PCM with 1001 bytes of samples gives
    // 4 + 8 + 16 + 0 + 8 + 1001 + 1 = 1038, in a file of 1046 bytes.
    const uint64_t riffSize =
        4 + ChunkHeaderSize + formatSize + (formatSize % 2) + ChunkHeaderSize + dataSize + padding;
    // This limit also makes the narrowing of `dataSize` below lossless.
    if (riffSize > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    const std::vector<uint8_t> header =
        Header(format, static_cast<uint32_t>(riffSize), static_cast<uint32_t>(dataSize));

    // Lies in the target's folder so that the rename can replace the target in one step; until
    // then an older file there stays whole.
    std::filesystem::path partial = path;
    partial += ".partial";
    const auto written = [&] {
        TFileDescriptor out(
            ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!out || !out.WriteAt(0, header)) {
            return false;
        }
        // With no samples the block is empty and the loop does not run; 2.5 MiB go out as pieces
        // of 1, 1 and 0.5 MiB.
        std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(CopyBlock, dataSize)));
        for (uint64_t at = 0; at < dataSize;) {
            const auto size = static_cast<size_t>(std::min<uint64_t>(block.size(), dataSize - at));
            const std::span<uint8_t> piece(block.data(), size);
            if (!source(at, piece) || !out.WriteAt(header.size() + at, piece)) {
                return false;
            }
            at += size;
        }
        const uint8_t pad[1] = {0};
        // Some file systems report a failed write only when the file is closed.
        return (padding == 0 || out.WriteAt(header.size() + dataSize, pad)) && out.Close();
    }();
    std::error_code error;
    // The descriptor belongs to the lambda, so it is closed by now on every path, before the file
    // is removed or renamed.
    if (!written) {
        std::filesystem::remove(partial, error);
        return false;
    }
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return false;
    }
    return true;
}

} // namespace platform

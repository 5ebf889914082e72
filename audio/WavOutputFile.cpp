#include "audio/WavOutputFile.h"

#include "platform/ScratchFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <utility>

namespace {

constexpr size_t CopyBlock = 1 << 20;

std::string SystemError(std::string_view what, const std::string& fileName) {
    return std::string(what) + fileName + ": " + std::strerror(errno);
}

class TSourceFile {
public:
    explicit TSourceFile(const std::string& fileName)
        : Fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (Fd < 0) {
            throw EWavError(SystemError(AudioMessages::CannotOpen, fileName));
        }
    }
    ~TSourceFile() { ::close(Fd); }
    TSourceFile(const TSourceFile&) = delete;
    TSourceFile& operator=(const TSourceFile&) = delete;

    const int Fd;
};

} // namespace

TOutputFile::TOutputFile(std::string fileName) : FName(std::move(fileName)) {
    CheckReplaceable(FName);
    std::random_device random;
    for (int attempt = 0; attempt < 16 && Fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x~", static_cast<unsigned>(random()));
        Temporary = FName + suffix;
        Fd = ScratchFiles::CreateFile(Temporary);
        if (Fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (Fd < 0) {
        throw EWavError(SystemError(AudioMessages::CannotCreate, FName));
    }
}

TOutputFile::~TOutputFile() {
    if (Fd >= 0) {
        ::close(Fd);
    }
    if (!Committed) {
        ScratchFiles::Remove(Temporary);
    }
}

void TOutputFile::Write(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(Fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw EWavError(SystemError(AudioMessages::CannotWrite, FName));
        }
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
}

void TOutputFile::CopyFrom(const std::string& sourceName, int64_t offset, int64_t count) {
    const TSourceFile file(sourceName);
    const int source = file.Fd;
    off_t from = offset;
    bool inKernel = true;
    TWavBytes block;
    while (count > 0) {
        const size_t part = static_cast<size_t>(std::min<int64_t>(count, CopyBlock));
        ssize_t copied = -1;
        if (inKernel) {
            copied = ::copy_file_range(source, &from, Fd, nullptr, part, 0);
            inKernel = copied >= 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL &&
                                       errno != EOPNOTSUPP);
        }
        if (!inKernel) {
            block.resize(part);
            copied = ::pread(source, block.data(), part, from);
            if (copied > 0) {
                Write(std::span(block).first(static_cast<size_t>(copied)));
                from += copied;
            }
        }
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied < 0) {
            throw EWavError(SystemError(AudioMessages::CannotCopyFrom, sourceName));
        }
        if (copied == 0) {
            throw EWavError(std::string(AudioMessages::UnexpectedEnd) + sourceName);
        }
        count -= copied;
    }
}

void TOutputFile::Commit() {
    const int descriptor = std::exchange(Fd, -1);
    if (::close(descriptor) != 0) {
        throw EWavError(SystemError(AudioMessages::CannotWrite, FName));
    }
    if (ScratchFiles::Rename(Temporary, FName) != 0) {
        throw EWavError(SystemError(AudioMessages::CannotCreate, FName));
    }
    Committed = true;
}

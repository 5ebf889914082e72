/*
 * Implements the file calls on POSIX descriptors, with failures reported as -1 or an empty name
 * and the reason in errno. Opens that may create a file hold a shared lock on one gate while they
 * run, and HoldFileCreation closes that gate for the rest of the process. Reads and writes may
 * move fewer bytes than asked, so callers have to loop; FileCopyRange does so itself.
 */
#include "platform/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <shared_mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Repeats a call that a signal interrupted before it did anything; other errors go back with errno
// untouched.
template <typename TCall>
auto Retried(TCall call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

// Creating opens share it; the last clean-up takes it for good.
std::shared_mutex& CreationGate() {
    static std::shared_mutex gate;
    return gate;
}

} // namespace

namespace platform {

// Waits for creating opens under way, then blocks later ones for good, since nothing unlocks the
// gate. The calling thread must not create files through OpenFile afterwards either.
void HoldFileCreation() {
    CreationGate().lock();
}

int OpenFile(const std::string& path, TFileAccess access) {
    // ReadWrite empties an existing file, while the write-only case fails with EEXIST if the name
    // is taken.
    const int flags = access == TFileAccess::Read        ? O_RDONLY
                      : access == TFileAccess::ReadWrite ? O_RDWR | O_CREAT | O_TRUNC
                                                         : O_WRONLY | O_CREAT | O_EXCL;
    std::shared_lock<std::shared_mutex> creating;
    if (access != TFileAccess::Read) {
        creating = std::shared_lock(CreationGate());
    }
    return Retried([&] { return ::open(path.c_str(), flags | O_CLOEXEC, 0666); });
}

// Not retried on EINTR: Linux has released the descriptor by then, and its number may already
// belong to another thread's file.
int CloseFile(int file) {
    return ::close(file);
}

int64_t FileRead(int file, void* buffer, size_t count) {
    return Retried([&] { return ::read(file, buffer, count); });
}

// Leaves the descriptor's own position where it was.
int64_t FileReadAt(int file, void* buffer, size_t count, int64_t offset) {
    return Retried([&] { return ::pread(file, buffer, count, off_t(offset)); });
}

int64_t FileWrite(int file, const void* buffer, size_t count) {
    return Retried([&] { return ::write(file, buffer, count); });
}

int64_t FileSeek(int file, int64_t offset, int origin) {
    return ::lseek(file, off_t(offset), origin);
}

int64_t FileSize(int file) {
    struct stat info {};
    return ::fstat(file, &info) == 0 ? int64_t(info.st_size) : -1;
}

TFileKind FileKind(int file) {
    struct stat info {};
    if (::fstat(file, &info) != 0) {
        return TFileKind::Other;
    }
    return S_ISREG(info.st_mode)   ? TFileKind::Regular
           : S_ISDIR(info.st_mode) ? TFileKind::Folder
                                   : TFileKind::Other;
}

// Copies to the target's current position and leaves the source's position alone. Returns fewer
// bytes than `count` when the source ends early; after a failure the target may hold part of the
// copy.
int64_t FileCopyRange(int source, int64_t offset, int target, int64_t count) {
    off_t from = off_t(offset);
    int64_t done = 0;
    bool inKernel = true;
    std::vector<uint8_t> block;
    while (done < count) {
        // At most 1 MiB a round: a count of 2.5 MiB goes as 1, 1 and 0.5 MiB.
        const size_t part = size_t(std::min<int64_t>(count - done, 1 << 20));
        ssize_t copied = -1;
        if (inKernel) {
            copied =
                Retried([&] { return ::copy_file_range(source, &from, target, nullptr, part, 0); });
            // These errors mean the kernel cannot copy between these two files. The loop then
            // changes to plain reads and writes for good, going on from `from`, which a failed
            // call has not moved.
            inKernel = copied >= 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL &&
                                       errno != EOPNOTSUPP);
        }
        if (!inKernel) {
            block.resize(part);
            copied = Retried([&] { return ::pread(source, block.data(), part, from); });
            for (ssize_t written = 0; copied > 0 && written < copied;) {
                const ssize_t put = Retried([&] {
                    return ::write(target, block.data() + written, size_t(copied - written));
                });
                if (put <= 0) {
                    // A write of nothing sets no errno, so one is supplied.
                    errno = put == 0 ? EIO : errno;
                    return -1;
                }
                written += put;
            }
            if (copied > 0) {
                from += copied;
            }
        }
        if (copied < 0) {
            return -1;
        }
        if (copied == 0) {
            break;
        }
        done += copied;
    }
    return done;
}

int RenameReplacing(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
}

std::filesystem::path SystemPath(std::string_view name) {
    return std::filesystem::path(name);
}

// mkdtemp needs a pattern ending in XXXXXX and fills in the letters in place, hence the copy by
// value.
std::string MakeUniqueFolder(std::string pattern) {
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

} // namespace platform

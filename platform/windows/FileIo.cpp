/*
 * Implements the file calls on C runtime descriptors, with names and sharing handled by the
 * system's own functions. System errors are translated to errno, so callers see the same kind of
 * failure from both sources. Opens that may create a file hold a shared lock on one gate while
 * they run, and HoldFileCreation closes that gate for the rest of the process. Reads and writes
 * may move fewer bytes than asked, so callers have to loop; FileCopyRange does so itself.
 */
#include "platform/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <shared_mutex>
#include <sys/stat.h>
#include <vector>

namespace {

// The C runtime counts in unsigned int.
unsigned Part(size_t count) {
    // Limited to INT_MAX because the runtime returns the number of bytes as an int; a larger
    // request is served in part.
    return unsigned(std::min<size_t>(count, INT_MAX));
}

// Several system errors share one errno value, and those not listed become EIO.
void SetErrno(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        errno = ENOENT;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        errno = EACCES;
        break;
    case ERROR_TOO_MANY_OPEN_FILES:
        errno = EMFILE;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    default:
        errno = EIO;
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

// Opened through the system rather than _open, which does not share deletion: a file in use here
// can be removed or renamed over by name, as elsewhere (an interrupt's clean-up removes the
// scratch files the program is still writing).
int OpenFile(const std::string& path, TFileAccess access) {
    const DWORD desired = access == TFileAccess::Read        ? GENERIC_READ
                          : access == TFileAccess::ReadWrite ? GENERIC_READ | GENERIC_WRITE
                                                             : GENERIC_WRITE;
    // CREATE_ALWAYS empties an existing file; CREATE_NEW fails if the name is taken, which
    // SetErrno reports as EEXIST.
    const DWORD disposition = access == TFileAccess::Read        ? OPEN_EXISTING
                              : access == TFileAccess::ReadWrite ? CREATE_ALWAYS
                                                                 : CREATE_NEW;
    std::shared_lock<std::shared_mutex> creating;
    if (access != TFileAccess::Read) {
        creating = std::shared_lock(CreationGate());
    }
    const HANDLE handle =
        CreateFileA(path.c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrno(GetLastError());
        return -1;
    }
    // On success the descriptor owns the handle, and closing it closes both. Binary mode keeps
    // line ends and Ctrl-Z bytes as they are.
    const int file = ::_open_osfhandle(
        intptr_t(handle), _O_BINARY | _O_NOINHERIT | (access == TFileAccess::Read ? _O_RDONLY : 0));
    if (file < 0) {
        // Without a descriptor the handle still belongs to this function.
        CloseHandle(handle);
    }
    return file;
}

int CloseFile(int file) {
    return ::_close(file);
}

int64_t FileRead(int file, void* buffer, size_t count) {
    return ::_read(file, buffer, Part(count));
}

// The descriptor's own position moves: the C runtime has no positioned read.
int64_t FileReadAt(int file, void* buffer, size_t count, int64_t offset) {
    if (::_lseeki64(file, offset, SEEK_SET) < 0) {
        return -1;
    }
    return ::_read(file, buffer, Part(count));
}

int64_t FileWrite(int file, const void* buffer, size_t count) {
    return ::_write(file, buffer, Part(count));
}

int64_t FileSeek(int file, int64_t offset, int origin) {
    return ::_lseeki64(file, offset, origin);
}

int64_t FileSize(int file) {
    struct _stati64 info {};
    return ::_fstati64(file, &info) == 0 ? int64_t(info.st_size) : -1;
}

TFileKind FileKind(int file) {
    struct _stati64 info {};
    if (::_fstati64(file, &info) != 0) {
        return TFileKind::Other;
    }
    return (info.st_mode & _S_IFMT) == _S_IFREG   ? TFileKind::Regular
           : (info.st_mode & _S_IFMT) == _S_IFDIR ? TFileKind::Folder
                                                  : TFileKind::Other;
}

// Writes at the target's current position and moves the source's position as well, since it reads
// through FileReadAt. Returns fewer bytes than `count` when the source ends early.
int64_t FileCopyRange(int source, int64_t offset, int target, int64_t count) {
    // At most 1 MiB, less for a short copy; a negative count gives an empty block and the loop
    // does not run.
    std::vector<uint8_t> block(size_t(std::clamp<int64_t>(count, 0, 1 << 20)));
    int64_t done = 0;
    while (done < count) {
        const size_t part = size_t(std::min<int64_t>(count - done, int64_t(block.size())));
        const int64_t got = FileReadAt(source, block.data(), part, offset + done);
        if (got <= 0) {
            return got < 0 ? -1 : done;
        }
        // A write may take only part of the block, so the rest is offered again.
        for (int64_t written = 0; written < got;) {
            const int put = ::_write(target, block.data() + written, unsigned(got - written));
            if (put <= 0) {
                // A write of nothing sets no errno, so one is supplied.
                errno = put == 0 ? EIO : errno;
                return -1;
            }
            written += put;
        }
        done += got;
    }
    return done;
}

int RenameReplacing(const std::string& from, const std::string& to) {
    // An existing target is replaced. Between volumes the system copies the file and deletes the
    // old one, so the change is then not a single step.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        return 0;
    }
    SetErrno(GetLastError());
    return -1;
}

std::filesystem::path SystemPath(std::string_view name) {
    // MultiByteToWideChar treats a length of zero as an error.
    if (name.empty()) {
        return {};
    }
    // The first call only measures. As the length is passed in, the result counts no terminating
    // null and fits the string exactly.
    const int size = MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), nullptr, 0);
    std::wstring wide(size_t(std::max(size, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), wide.data(), size);
    return std::filesystem::path(std::move(wide));
}

std::string MakeUniqueFolder(std::string pattern) {
    // A pattern shorter than six characters leaves nothing to compare, so it fails the test below
    // with EINVAL.
    const size_t stem = pattern.size() >= 6 ? pattern.size() - 6 : pattern.size();
    if (pattern.compare(stem, std::string::npos, "XXXXXX") != 0) {
        errno = EINVAL;
        return {};
    }
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (size_t at = stem; at < pattern.size(); ++at) {
            // The array's size includes its terminating null, so one is taken off to leave the 36
            // usable characters.
            pattern[at] = Letters[random() % (sizeof Letters - 1)];
        }
        if (::_mkdir(pattern.c_str()) == 0) {
            return pattern;
        }
        // Only a name already taken is worth another try. After 100 of those the result is empty,
        // with errno still EEXIST.
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

} // namespace platform

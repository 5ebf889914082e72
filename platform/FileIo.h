#pragma once

#include "platform/PlatformApi.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

// Files by descriptor, always in binary mode, and the file operations whose behaviour differs
// between the system C runtimes (text mode, renaming onto an existing file, positioned reads,
// kernel copies). Failures answer -1 with errno set; interrupted calls are retried.
namespace platform {

enum class TFileAccess {
    Read,
    // Reading and writing; an existing file is emptied.
    ReadWrite,
    // Writing a file that must not exist yet (EEXIST when it does).
    CreateNew,
};

// A descriptor that programs started later do not inherit.
PLATFORM_API int OpenFile(const std::string& path, TFileAccess access);
// From now on every open that may create a file waits for ever: a program's last clean-up
// removes its scratch files, and a thread still at work must not make one of them again.
PLATFORM_API void HoldFileCreation();
PLATFORM_API int CloseFile(int file);
// At most `count` bytes; 0 at the end of the file.
PLATFORM_API int64_t FileRead(int file, void* buffer, size_t count);
// At most `count` bytes from `offset`, leaving the file position alone where the system can.
PLATFORM_API int64_t FileReadAt(int file, void* buffer, size_t count, int64_t offset);
// At most `count` bytes; a short write is not an error.
PLATFORM_API int64_t FileWrite(int file, const void* buffer, size_t count);
// `origin` is SEEK_SET, SEEK_CUR or SEEK_END; the new position.
PLATFORM_API int64_t FileSeek(int file, int64_t offset, int origin);
enum class TFileKind { Regular, Folder, Other };

// What the system reports as the file's size (0 for most devices).
PLATFORM_API int64_t FileSize(int file);
// Other also when the descriptor is not open.
PLATFORM_API TFileKind FileKind(int file);
// Appends `count` bytes of `source` from `offset` to `target` at its position: the bytes copied,
// fewer only at the end of the source.
PLATFORM_API int64_t FileCopyRange(int source, int64_t offset, int target, int64_t count);
// Renames a file, replacing a file of the target's name: the result as ::rename gives it.
PLATFORM_API int RenameReplacing(const std::string& from, const std::string& to);
// Makes a folder from a pattern ending in XXXXXX, replaced by a name not taken yet: its path,
// or empty.
PLATFORM_API std::string MakeUniqueFolder(std::string pattern);

// File names taken apart as the texts the system's calls take, their bytes untouched (the
// standard library's path type hands names back in another encoding on Windows).
#ifdef _WIN32
inline constexpr std::string_view PathSeparators = "/\\";
#else
inline constexpr std::string_view PathSeparators = "/";
#endif
// The folder part with its closing separator; empty for a bare file name.
inline std::string_view FolderOf(std::string_view path) {
    const size_t separator = path.find_last_of(PathSeparators);
    return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1);
}
inline std::string_view FileNameOf(std::string_view path) {
    return path.substr(FolderOf(path).size());
}
// The name with its extension (from the last dot that does not start the file name) replaced by
// `extension`, which gets a dot where it has none.
inline std::string ReplaceExtension(std::string_view path, std::string_view extension) {
    const std::string_view name = FileNameOf(path);
    const size_t dot = name == ".." ? std::string_view::npos : name.find_last_of('.');
    std::string result(
        path.substr(0, path.size() - name.size() +
                           (dot == 0 || dot == std::string_view::npos ? name.size() : dot)));
    if (!extension.empty() && extension.front() != '.') {
        result += '.';
    }
    result += extension;
    return result;
}

// A name given as the system's text (the code page of its file calls) as the standard library's
// path, which reads plain texts otherwise on Windows.
PLATFORM_API std::filesystem::path SystemPath(std::string_view name);

// A descriptor, closed with the object; -1 when there is none.
class TFileHandle {
public:
    TFileHandle() = default;
    explicit TFileHandle(int descriptor) : Descriptor(descriptor) {}
    ~TFileHandle() { Close(); }
    TFileHandle(TFileHandle&& other) noexcept : Descriptor(std::exchange(other.Descriptor, -1)) {}
    TFileHandle& operator=(TFileHandle&& other) noexcept {
        if (this != &other) {
            Close();
            Descriptor = std::exchange(other.Descriptor, -1);
        }
        return *this;
    }

    explicit operator bool() const { return Descriptor >= 0; }

    int Descriptor = -1;

private:
    void Close() {
        if (Descriptor >= 0) {
            CloseFile(std::exchange(Descriptor, -1));
        }
    }
};

} // namespace platform

/*
 * Implements the system's file calls on the standard filesystem library, answering failure by the
 * return value instead of exceptions from the file operations. CopyFileA and the fallback of
 * MoveFileA share one copy routine, which writes a neighbouring file and renames it into place.
 */
#include "platform/Files.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// False for null, a missing file and a folder alike; the error code argument keeps a failed lookup
// from throwing.
bool IsFile(const char* file) {
    std::error_code error;
    return file != nullptr && fs::is_regular_file(fs::path(file), error);
}

// Writes beside the target first, so that the target is either the old file or the whole
// new one.
bool CopyReplacing(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::path partial = to;
    // In the same folder as the target, so the rename below stays within one file system.
    partial += ".partial";
    if (!fs::copy_file(from, partial, fs::copy_options::overwrite_existing, error)) {
        fs::remove(partial, error);
        return false;
    }
    fs::rename(partial, to, error);
    if (error) {
        fs::remove(partial, error);
        return false;
    }
    return true;
}

} // namespace

extern "C" {

PLATFORM_API uint32_t WINAPI GetTempPathA(uint32_t bufferLength, char* buffer) {
    const char* folder = std::getenv("TMPDIR");
    std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    if (path.back() != '/')
        path += '/';
    // The terminator needs room too: "/tmp/" has 5 characters, so a buffer of 5 gets the answer 6
    // and a buffer of 6 is filled and answers 5.
    if (buffer == nullptr || bufferLength <= path.size())
        return uint32_t(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return uint32_t(path.size());
}

PLATFORM_API bool WINAPI CopyFileA(const char* existingFile, const char* newFile,
                                   bool failIfExists) {
    if (!IsFile(existingFile) || newFile == nullptr)
        return false;
    std::error_code error;
    const fs::path from(existingFile);
    const fs::path to(newFile);
    if (fs::exists(to, error)) {
        // A file is not copied onto itself, even when the two paths are spelled differently.
        if (failIfExists || fs::is_directory(to, error) || fs::equivalent(from, to, error))
            return false;
    }
    return CopyReplacing(from, to);
}

PLATFORM_API bool WINAPI DeleteFileA(const char* file) {
    std::error_code error;
    // Folders are refused first, as fs::remove would delete an empty one.
    return IsFile(file) && fs::remove(fs::path(file), error);
}

PLATFORM_API bool WINAPI MoveFileA(const char* existingFile, const char* newFile) {
    std::error_code error;
    if (existingFile == nullptr || newFile == nullptr || !fs::exists(fs::path(existingFile), error))
        return false;
    const fs::path to(newFile);
    if (fs::exists(to, error))
        return false;
    fs::rename(fs::path(existingFile), to, error);
    if (!error)
        return true;
    // Only a rename across file systems is worth a copy, and only for a regular file; other errors
    // would meet the copy as well.
    if (error != std::errc::cross_device_link || !IsFile(existingFile))
        return false;
    // The original is removed only after the target is complete.
    return CopyReplacing(fs::path(existingFile), to) && fs::remove(fs::path(existingFile), error);
}

PLATFORM_API bool WINAPI FileExists(const char* file) {
    return IsFile(file);
}
}

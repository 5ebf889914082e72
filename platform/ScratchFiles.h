#pragma once

#include "platform/PlatformApi.h"

#include <string>
#include <utility>

// The scratch-file list: files and folders that the program or a module it loaded makes for its
// own use (temporary outputs, intermediate files, work folders). One list for all of them, so that
// an interrupted program removes what any of them made and nothing else. Each path is added once it
// exists and forgotten once it is removed or has become a result. A file is removed as a file; only
// a folder the list made is removed with what it holds. Any thread.
namespace ScratchFiles {

// The temporary folder with its closing slash, as GetTempPathA gives it; /tmp/ where it gives
// nothing usable.
PLATFORM_API std::string TempFolder();
// Creates the file exclusively for writing and adds it, with no clean-up coming between the two:
// its descriptor, or -1 with errno set (EEXIST where the name is taken).
PLATFORM_API int CreateFile(const std::string& path);
// Makes a folder from a pattern ending in XXXXXX and adds it the same way: its path, or empty with
// errno set.
PLATFORM_API std::string CreateFolder(std::string pattern);
// Adds a file made (or about to be made) by other means, such as a library that writes by name.
PLATFORM_API void Add(const std::string& path);
// Forgets a path and leaves it where it is: it has become a result.
PLATFORM_API void Forget(const std::string& path);
// Renames an added file and forgets it at once, so that the clean-up never finds the name after
// it has become the result (or, made anew, another's file): 0, or -1 with errno set. A file of the
// target's name is replaced.
PLATFORM_API int Rename(const std::string& from, const std::string& to);
// Removes an added file or folder and forgets it at once.
PLATFORM_API void Remove(const std::string& path);
// Removes every file and folder still added. For a program that is about to end on an
// interrupt: it returns holding the list, so nothing is added after it.
PLATFORM_API void RemoveAllAndHold();

} // namespace ScratchFiles

// A path on the scratch-file list while the object holds it: removed with the object unless it
// was kept.
class TScratchFile {
public:
    TScratchFile() = default;
    // Adds `path`, a file made (or about to be made) by other means.
    explicit TScratchFile(std::string path) : FPath(std::move(path)) { ScratchFiles::Add(FPath); }
    // Holds a path that CreateFile or CreateFolder added.
    static TScratchFile Adopt(std::string path) {
        TScratchFile file;
        file.FPath = std::move(path);
        return file;
    }
    ~TScratchFile() { Release(); }
    TScratchFile(TScratchFile&& other) noexcept : FPath(std::exchange(other.FPath, {})) {}
    TScratchFile& operator=(TScratchFile&& other) noexcept {
        if (this != &other) {
            Release();
            FPath = std::exchange(other.FPath, {});
        }
        return *this;
    }

    const std::string& Path() const { return FPath; }
    // The file has become a result: off the list, left in place.
    void Keep() { ScratchFiles::Forget(std::exchange(FPath, {})); }

private:
    void Release() {
        if (!FPath.empty()) {
            ScratchFiles::Remove(std::exchange(FPath, {}));
        }
    }

    std::string FPath;
};

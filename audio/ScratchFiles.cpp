#include "audio/ScratchFiles.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>

namespace {

struct TScratchList {
    std::mutex Lock;
    std::set<std::string> Paths;
};

// Never destroyed: an interrupt may reach the clean-up while the program's statics are destroyed.
// Made in static storage, not on the heap, so that a module that is unloaded leaves no block
// behind.
TScratchList& List() {
    alignas(TScratchList) static unsigned char storage[sizeof(TScratchList)];
    static TScratchList& list = *new (storage) TScratchList;
    return list;
}

} // namespace

namespace ScratchFiles {

int CreateFile(const std::string& path) {
    auto& list = List();
    std::lock_guard guard(list.Lock);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        list.Paths.insert(path);
    }
    return fd;
}

std::string CreateFolder(std::string pattern) {
    auto& list = List();
    std::lock_guard guard(list.Lock);
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    list.Paths.insert(pattern);
    return pattern;
}

int Rename(const std::string& from, const std::string& to) {
    auto& list = List();
    std::lock_guard guard(list.Lock);
    const int result = ::rename(from.c_str(), to.c_str());
    if (result == 0) {
        list.Paths.erase(from);
    }
    return result;
}

void Remove(const std::string& path) {
    auto& list = List();
    std::lock_guard guard(list.Lock);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    list.Paths.erase(path);
}

void RemoveAllAndHold() {
    auto& list = List();
    list.Lock.lock();
    for (const std::string& path : list.Paths) {
        // The work goes on meanwhile: a file made in a folder while the folder is being removed
        // keeps the folder, so remove again until it is gone.
        std::error_code ignored;
        for (int attempt = 0; attempt < 100 && std::filesystem::exists(path, ignored); ++attempt) {
            std::filesystem::remove_all(path, ignored);
        }
    }
    list.Paths.clear();
}

} // namespace ScratchFiles

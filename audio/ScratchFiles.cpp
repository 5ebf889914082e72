#include "audio/ScratchFiles.h"

#include <filesystem>
#include <mutex>
#include <set>

namespace {

struct TScratchList {
    std::mutex Lock;
    std::set<std::string> Paths;
};

TScratchList& List() {
    static TScratchList list;
    return list;
}

} // namespace

namespace ScratchFiles {

void Add(const std::string& path) {
    auto& list = List();
    std::lock_guard guard(list.Lock);
    list.Paths.insert(path);
}

void Forget(const std::string& path) {
    auto& list = List();
    std::lock_guard guard(list.Lock);
    list.Paths.erase(path);
}

void RemoveAllAndHold() {
    auto& list = List();
    list.Lock.lock();
    for (const std::string& path : list.Paths) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    list.Paths.clear();
}

} // namespace ScratchFiles

#include "platform/ScratchFiles.h"

#include "platform/FileIo.h"
#include "platform/Files.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>

namespace {

enum class TScratchKind { File, Folder };

struct TScratchList {
    std::mutex Lock;
    std::map<std::string, TScratchKind> Paths;
};

// Never destroyed: an interrupt may reach the clean-up while the program's statics are destroyed.
// Made in static storage, not on the heap, so that no block is left behind at the end.
TScratchList& List() {
    alignas(TScratchList) static unsigned char storage[sizeof(TScratchList)];
    static TScratchList& list = *new (storage) TScratchList;
    return list;
}

// A file goes as a file: a folder found under its name is not ours to empty.
void RemovePath(const std::string& path, TScratchKind kind) {
    if (kind == TScratchKind::File) {
        std::remove(path.c_str());
        return;
    }
    // The work goes on meanwhile: a file made in the folder while it is being removed keeps the
    // folder, so remove again until it is gone.
    std::error_code ignored;
    for (int attempt = 0;
         attempt < 100 && std::filesystem::exists(platform::SystemPath(path), ignored); ++attempt) {
        std::filesystem::remove_all(platform::SystemPath(path), ignored);
    }
}

} // namespace

namespace ScratchFiles {

int CreateFile(const std::string& path) {
    auto& list = List();
    std::lock_guard guard(list.Lock);
    const int fd = platform::OpenFile(path, platform::TFileAccess::CreateNew);
    if (fd >= 0) {
        list.Paths.emplace(path, TScratchKind::File);
    }
    return fd;
}

std::string CreateFolder(std::string pattern) {
    auto& list = List();
    std::lock_guard guard(list.Lock);
    std::string folder = platform::MakeUniqueFolder(std::move(pattern));
    if (!folder.empty()) {
        list.Paths.emplace(folder, TScratchKind::Folder);
    }
    return folder;
}

void Add(const std::string& path) {
    auto& list = List();
    std::lock_guard guard(list.Lock);
    list.Paths.emplace(path, TScratchKind::File);
}

void Forget(const std::string& path) {
    auto& list = List();
    std::lock_guard guard(list.Lock);
    list.Paths.erase(path);
}

int Rename(const std::string& from, const std::string& to) {
    auto& list = List();
    std::lock_guard guard(list.Lock);
    const int result = platform::RenameReplacing(from, to);
    if (result == 0) {
        list.Paths.erase(from);
    }
    return result;
}

void Remove(const std::string& path) {
    auto& list = List();
    std::lock_guard guard(list.Lock);
    const auto found = list.Paths.find(path);
    RemovePath(path, found != list.Paths.end() ? found->second : TScratchKind::File);
    if (found != list.Paths.end()) {
        list.Paths.erase(found);
    }
}

void RemoveAllAndHold() {
    auto& list = List();
    list.Lock.lock();
    platform::HoldFileCreation();
    for (const auto& [path, kind] : list.Paths) {
        RemovePath(path, kind);
    }
    list.Paths.clear();
}

std::string TempFolder() {
    std::array<char, 4096> temp{};
    const uint32_t length = GetTempPathA(temp.size(), temp.data());
    return length > 0 && length < temp.size() ? std::string(temp.data(), length) : "/tmp/";
}

} // namespace ScratchFiles

#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

// This process's folder for the files of the calls that take file names, in memory where the
// system offers a memory-backed folder; the calls' temporary folder too. It goes when the process
// ends, so that a run that crashes leaves this one folder behind at most.
class TFuzzFolder {
public:
    static const std::filesystem::path& Path() {
        static const TFuzzFolder folder;
        return folder.Folder;
    }

private:
    TFuzzFolder() {
        const std::filesystem::path base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        Folder = base / ("quillon-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(Folder);
        setenv("TMPDIR", Folder.c_str(), 1);
    }
    ~TFuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }

    std::filesystem::path Folder;
};

// The files of one input, removed when it is done. Anything else left in the folder is a scratch
// file that a call failed to remove, which stops the run.
class TFuzzFiles {
public:
    TFuzzFiles() = default;
    TFuzzFiles(const TFuzzFiles&) = delete;
    TFuzzFiles& operator=(const TFuzzFiles&) = delete;
    ~TFuzzFiles() {
        for (const auto& entry : std::filesystem::directory_iterator(TFuzzFolder::Path())) {
            if (std::ranges::find(Names, entry.path()) == Names.end()) {
                std::fprintf(stderr, "a call left %s behind\n", entry.path().c_str());
                std::abort();
            }
        }
        for (const std::filesystem::path& name : Names) {
            std::error_code ignored;
            std::filesystem::remove(name, ignored);
        }
    }

    // A file for a call to write.
    std::string Path(const std::string& name) {
        Names.push_back(TFuzzFolder::Path() / name);
        return Names.back();
    }
    // A file holding `bytes`.
    std::string Write(const std::string& name, std::span<const uint8_t> bytes) {
        const std::string path = Path(name);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fclose(file) != 0) {
            throw std::runtime_error("cannot write " + path);
        }
        return path;
    }

private:
    std::vector<std::filesystem::path> Names;
};

// Takes the call's parameters from the end of an input, so that a WAV file given as a seed still
// starts as one; what is left is the file.
class TFuzzInput {
public:
    TFuzzInput(const uint8_t* data, size_t size) : Bytes(data, size) {}

    // A value from the last bytes (0 once they run out).
    template <typename T>
    T Take() {
        T value{};
        const size_t count = std::min(sizeof value, Bytes.size());
        std::memcpy(&value, Bytes.data() + Bytes.size() - count, count);
        Bytes = Bytes.first(Bytes.size() - count);
        return value;
    }
    // The first `size` bytes, or what is left.
    std::span<const uint8_t> TakeBytes(size_t size) {
        const auto part = Bytes.first(std::min(size, Bytes.size()));
        Bytes = Bytes.subspan(part.size());
        return part;
    }
    std::span<const uint8_t> Rest() const { return Bytes; }

private:
    std::span<const uint8_t> Bytes;
};

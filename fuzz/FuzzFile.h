#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <unistd.h>

// A file of this process for the calls that take file names, in memory where the system offers
// a memory-backed folder. Each name is one file, rewritten by every input.
inline std::string FuzzPath(const std::string& name) {
    static const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder + "/quillon-fuzz-" + std::to_string(getpid()) + "-" + name;
}

inline std::string FuzzFile(std::span<const uint8_t> bytes, const std::string& name = "in.wav") {
    const std::string path = FuzzPath(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

inline const std::string& FuzzFile(const uint8_t* data, size_t size) {
    static std::string path;
    path = FuzzFile(std::span(data, size));
    return path;
}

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

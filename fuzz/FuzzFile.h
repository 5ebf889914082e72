#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

// The WAV calls take file names: each input is written to one file of this process, in memory
// where the system offers a memory-backed folder.
inline const std::string& FuzzFile(const uint8_t* data, size_t size) {
    static const std::string name = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    std::string("/quillon-fuzz-") + std::to_string(getpid()) +
                                    ".wav";
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        throw std::runtime_error("cannot write " + name);
    }
    return name;
}

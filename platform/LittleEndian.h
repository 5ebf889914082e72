#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

// Numbers stored least significant byte first, as files and saved data hold them, whatever the
// byte order of this machine. `bytes` holds at least sizeof(T) bytes.
namespace LittleEndian {

template <class T>
std::array<uint8_t, sizeof(T)> Bytes(T value) {
    std::array<uint8_t, sizeof(T)> bytes;
    std::memcpy(bytes.data(), &value, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
        std::ranges::reverse(bytes);
    return bytes;
}

template <class T>
T Get(const uint8_t* bytes) {
    std::array<uint8_t, sizeof(T)> ordered;
    std::memcpy(ordered.data(), bytes, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        std::ranges::reverse(ordered);
    T value;
    std::memcpy(&value, ordered.data(), sizeof value);
    return value;
}

template <class T>
void Put(uint8_t* bytes, T value) {
    const auto ordered = Bytes(value);
    std::memcpy(bytes, ordered.data(), ordered.size());
}

template <class T>
void Append(std::vector<uint8_t>& out, T value) {
    const auto ordered = Bytes(value);
    out.insert(out.end(), ordered.begin(), ordered.end());
}

} // namespace LittleEndian

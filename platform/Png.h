#pragma once

#include "platform/PlatformApi.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// PNG files of 8-bit RGB pixels, through the system's imaging component where it has one.
namespace platform {

enum class TPngWrite { Written, CannotCreate, CannotWrite };
enum class TPngRead { Read, CannotOpen, NotRgb };

// Width by height pixels, rows top-down, three bytes red, green, blue.
struct TRgbPixels {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Rgb;
};

// `rgb` holds width × height × 3 bytes. A file that could not be written whole is removed.
PLATFORM_API TPngWrite WritePngFile(const std::filesystem::path& path, int32_t width,
                                    int32_t height, std::span<const uint8_t> rgb);
// Reads an 8-bit RGB or RGBA PNG, alpha dropped; anything else is NotRgb.
PLATFORM_API TPngRead ReadPngFile(const std::filesystem::path& path, TRgbPixels& pixels);

// Pictures larger than this either way are refused when read.
inline constexpr uint32_t MaxPngSide = 16384;

} // namespace platform

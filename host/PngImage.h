#pragma once

// An RGB picture in memory, written to and read from PNG files with libpng: the stage and the
// waveform pictures of the player and the command line.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

class EPngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPngImage {
public:
    static constexpr int32_t MaxSize = 16384;

    // Filled with one colour (RGB, red in the high byte). EPngError for a size outside
    // 1..MaxSize.
    TPngImage(int32_t width, int32_t height, uint32_t rgb = 0xFFFFFF);

    int32_t Width() const { return ImageWidth; }
    int32_t Height() const { return ImageHeight; }
    // Points outside the picture are left out.
    uint32_t Pixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, uint32_t rgb);
    // Left and top inclusive, right and bottom exclusive; clipped to the picture.
    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t rgb);
    // Three bytes a pixel (red, green, blue), rows from the top.
    const std::vector<uint8_t>& Bytes() const { return Pixels; }
    std::vector<uint8_t>& Bytes() { return Pixels; }

    // Written beside the target and renamed over it, so a failed save leaves no partial file.
    void Save(const std::filesystem::path& path) const;
    // Any PNG file, turned into 8-bit RGB.
    static TPngImage Load(const std::filesystem::path& path);

private:
    int32_t ImageWidth;
    int32_t ImageHeight;
    std::vector<uint8_t> Pixels;
};

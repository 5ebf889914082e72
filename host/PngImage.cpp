/*
 * Keeps a picture as one tightly packed block of RGB bytes and moves it to and from PNG files
 * through libpng's simplified API. The constructor sizes the block, and painting, single pixels
 * included, goes through FillRect, whose clipping keeps the writes inside it. Load builds its
 * result with the same constructor, so libpng decodes straight into a buffer of the right size.
 */
#include "host/PngImage.h"

#include <algorithm>
#include <png.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

constexpr size_t BytesPerPixel = 3;

std::string Failure(const png_image& image) {
    return image.message[0] != '\0' ? image.message : "libpng failed";
}

} // namespace

TPngImage::TPngImage(int32_t width, int32_t height, uint32_t rgb)
    : ImageWidth(width), ImageHeight(height) {
    if (width < 1 || height < 1 || width > MaxSize || height > MaxSize) {
        throw EPngError("a picture must be 1 to " + std::to_string(MaxSize) +
                        " pixels wide and high, not " + std::to_string(width) + " by " +
                        std::to_string(height));
    }
    Pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * BytesPerPixel);
    FillRect(0, 0, width, height, rgb);
}

// A point outside gives 0, the same answer as a black pixel.
uint32_t TPngImage::Pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= ImageWidth || y >= ImageHeight) {
        return 0;
    }
    // In a picture 10 pixels wide, point (2, 1) starts at byte (1 * 10 + 2) * 3 = 36.
    const uint8_t* at =
        Pixels.data() +
        (static_cast<size_t>(y) * ImageWidth + static_cast<size_t>(x)) * BytesPerPixel;
    return uint32_t{at[0]} << 16 | uint32_t{at[1]} << 8 | at[2];
}

void TPngImage::SetPixel(int32_t x, int32_t y, uint32_t rgb) {
    FillRect(x, y, x + 1, y + 1, rgb);
}

void TPngImage::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t rgb) {
    // Edges wholly outside collapse to an empty range: at width 10, left 12 and right 15 both
    // become 10, and nothing is painted.
    left = std::clamp(left, 0, ImageWidth);
    right = std::clamp(right, 0, ImageWidth);
    top = std::clamp(top, 0, ImageHeight);
    bottom = std::clamp(bottom, 0, ImageHeight);
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* at =
            Pixels.data() +
            (static_cast<size_t>(y) * ImageWidth + static_cast<size_t>(left)) * BytesPerPixel;
        for (int32_t x = left; x < right; ++x, at += BytesPerPixel) {
            at[0] = static_cast<uint8_t>(rgb >> 16);
            at[1] = static_cast<uint8_t>(rgb >> 8);
            at[2] = static_cast<uint8_t>(rgb);
        }
    }
}

void TPngImage::Save(const std::filesystem::path& path) const {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(ImageWidth);
    image.height = static_cast<png_uint_32>(ImageHeight);
    image.format = PNG_FORMAT_RGB;
    std::filesystem::path partial = path;
    // The process id keeps two processes saving to the same path from writing one partial file.
    partial += ".partial-" + std::to_string(getpid());
    const bool written =
        png_image_write_to_file(&image, partial.c_str(), 0, Pixels.data(), 0, nullptr) != 0;
    std::error_code error;
    if (written) {
        std::filesystem::rename(partial, path, error);
    }
    if (!written || error) {
        // A separate error code, so that the removal does not overwrite the rename's error, which
        // the message below still needs.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw EPngError("cannot write " + path.string() + ": " +
                        (written ? error.message() : Failure(image)));
    }
}

TPngImage TPngImage::Load(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        throw EPngError("cannot read " + path.string() + ": " + Failure(image));
    }
    // Checked while the sizes are still unsigned and before any pixel memory is taken. Reading has
    // begun, so libpng's state must be freed before the throw.
    if (image.width < 1 || image.height < 1 || image.width > MaxSize || image.height > MaxSize) {
        png_image_free(&image);
        throw EPngError("cannot read " + path.string() + ": the picture is too large");
    }
    TPngImage picture(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
    // Set after the header is read, which fills in the file's own format. With no background
    // given, libpng blends transparent pixels onto what the buffer holds, here the constructor's
    // white.
    image.format = PNG_FORMAT_RGB;
    if (png_image_finish_read(&image, nullptr, picture.Pixels.data(), 0, nullptr) == 0) {
        throw EPngError("cannot read " + path.string() + ": " + Failure(image));
    }
    return picture;
}

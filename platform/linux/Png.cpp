/*
 * Writes and reads PNG files of 8-bit colour through libpng. The two public functions own the
 * file, the libpng structures and the row buffers, while the small helpers make the libpng calls
 * that may fail and turn a long jump into false. Reading takes two helpers because the buffers can
 * be allocated only once the header is known, and that must happen outside a function that is
 * jumped into.
 */
#include "platform/Png.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <png.h>

namespace platform {

namespace {

struct TFileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using TFile = std::unique_ptr<FILE, TFileCloser>;

// libpng reports failures by a long jump back into these functions, which hold nothing with a
// destructor.
bool PngWrite(png_structp png, png_infop info, FILE* file, png_uint_32 width, png_uint_32 height,
              png_bytepp rows) {
    // Returns 0 when set and non-zero when libpng jumps back. Each helper sets its own target,
    // because a jump into a function that has already returned is undefined.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

struct TPngShape {
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
    int Depth = 0;
    int Type = 0;
    int Channels = 0;
};

// Results go through `shape`, which belongs to the caller.
bool PngReadInfo(png_structp png, png_infop info, FILE* file, TPngShape* shape) {
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    shape->Width = png_get_image_width(png, info);
    shape->Height = png_get_image_height(png, info);
    shape->Depth = png_get_bit_depth(png, info);
    shape->Type = png_get_color_type(png, info);
    shape->Channels = png_get_channels(png, info);
    return true;
}

bool PngReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    // Reads all the rows, interlaced images included, so every row pointer must be in place
    // beforehand.
    png_read_image(png, rows);
    return true;
}

} // namespace

TPngWrite WritePngFile(const std::filesystem::path& path, int32_t width, int32_t height,
                       std::span<const uint8_t> rgb) {
    TFile file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return TPngWrite::CannotCreate;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // `rgb` must hold width * height * 3 bytes, rows from the top without padding. libpng takes
    // non-const rows but only reads them here.
    for (int32_t y = 0; y < height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(rgb.data() + size_t(y) * size_t(width) * 3);
    const bool written = info != nullptr && PngWrite(png, info, file.get(), png_uint_32(width),
                                                     png_uint_32(height), rows.data());
    // Runs after success and failure alike; libpng accepts null structures here.
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may fail only when they are flushed, as on a full disk, so success is decided
    // after that.
    const bool flushed = written && std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
    // Closed before the removal below, so no open stream is left on an incomplete file.
    file.reset();
    if (!flushed) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return TPngWrite::CannotWrite;
    }
    return TPngWrite::Written;
}

TPngRead ReadPngFile(const std::filesystem::path& path, TRgbPixels& pixels) {
    TFile file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return TPngRead::CannotOpen;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    TPngShape shape;
    // The tests run in order, so the shape is looked at only after a good header, and the sides
    // are limited before memory is sized from them.
    bool read = info != nullptr && PngReadInfo(png, info, file.get(), &shape) && shape.Depth == 8 &&
                (shape.Type == PNG_COLOR_TYPE_RGB || shape.Type == PNG_COLOR_TYPE_RGB_ALPHA) &&
                shape.Width > 0 && shape.Height > 0 && shape.Width <= MaxPngSide &&
                shape.Height <= MaxPngSide;
    std::vector<uint8_t> stored;
    if (read) {
        // One byte a channel at depth 8: a row 10 pixels wide takes 30 bytes as RGB and 40 with
        // alpha.
        const size_t stride = size_t(shape.Width) * size_t(shape.Channels);
        stored.resize(stride * shape.Height);
        std::vector<png_bytep> rows(shape.Height);
        for (png_uint_32 y = 0; y < shape.Height; ++y)
            rows[y] = stored.data() + size_t(y) * stride;
        read = PngReadRows(png, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    // Covers damaged files as well as other colour types; `pixels` has not been touched yet.
    if (!read)
        return TPngRead::NotRgb;
    pixels.Width = int32_t(shape.Width);
    pixels.Height = int32_t(shape.Height);
    pixels.Rgb.clear();
    pixels.Rgb.reserve(size_t(shape.Width) * shape.Height * 3);
    // Steps by whole pixels and copies three bytes, so alpha is dropped, not blended: 10, 20, 30,
    // 128 becomes 10, 20, 30.
    for (size_t at = 0; at < stored.size(); at += size_t(shape.Channels))
        pixels.Rgb.insert(pixels.Rgb.end(), stored.begin() + ptrdiff_t(at),
                          stored.begin() + ptrdiff_t(at) + 3);
    return TPngRead::Read;
}

} // namespace platform

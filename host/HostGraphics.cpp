#include "host/HostGraphics.h"

#include "host/Host.h"
#include "host/HostMessages.h"
#include "host/HostRef.h"

#include <cstdio>
#include <memory>
#include <png.h>

THostImage* THostImage::Wrap(const TMoaNativeBitmap& bitmap) {
    const auto* info = static_cast<const BITMAPINFO*>(bitmap.Info);
    if (bitmap.Kind != 2 || info == nullptr || bitmap.Bits == nullptr)
        return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biPlanes != 1 ||
        header.biCompression != BI_RGB || (header.biBitCount != 24 && header.biBitCount != 32))
        return nullptr;
    return new THostImage(info, bitmap.Bits);
}

TResult XTRA_CALL THostGC::GetNativeGCInfo(TMoaNativeGCInfo* info) {
    if (info == nullptr)
        return ResultFailed;
    *info = {};
    info->Type = kMoaNativeGC_WinDC;
    info->DC = DC;
    info->Value = Value;
    return ResultOk;
}

TResult XTRA_CALL THostGC::Blit(const TMoaDrawRecord* draw, IMoaUnknown* image,
                                const TMoaRect* source, int32_t, const int32_t*, int32_t) {
    THostRef<IHostImage> wrapped;
    if (draw == nullptr || source == nullptr || image == nullptr ||
        image->QueryInterface(&IHostImage::ID, wrapped.OutQuery()) != ResultOk)
        return ResultFailed;
    ++BlitCount;
    const TMoaRect& target = draw->Rect;
    StretchDIBits(DC, target.Left, target.Top, target.Right - target.Left,
                  target.Bottom - target.Top, source->Left, source->Top,
                  source->Right - source->Left, source->Bottom - source->Top, wrapped->Bits(),
                  wrapped->Info(), DIB_RGB_COLORS, SRCCOPY);
    return ResultOk;
}

namespace {

struct TFileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using TFile = std::unique_ptr<FILE, TFileCloser>;

// libpng reports failures by a long jump back into these functions, which hold nothing with a
// destructor.
bool PngWrite(png_structp png, png_infop info, FILE* file, png_uint_32 width, png_uint_32 height,
              png_bytepp rows) {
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
    png_read_image(png, rows);
    return true;
}

} // namespace

void WritePng(const std::filesystem::path& path, const THostRgbImage& image) {
    if (image.Width <= 0 || image.Height <= 0 ||
        image.Rgb.size() != size_t(image.Width) * size_t(image.Height) * 3)
        throw EHostError(HostMessages::NoImageToWrite(path.string()));
    TFile file(std::fopen(path.c_str(), "wb"));
    if (!file)
        throw EHostError(HostMessages::CannotCreatePicture(path.string()));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows(size_t(image.Height));
    for (int32_t y = 0; y < image.Height; ++y)
        rows[size_t(y)] =
            const_cast<png_bytep>(image.Rgb.data() + size_t(y) * size_t(image.Width) * 3);
    const bool written =
        info != nullptr && PngWrite(png, info, file.get(), png_uint_32(image.Width),
                                    png_uint_32(image.Height), rows.data());
    png_destroy_write_struct(&png, &info);
    const bool flushed = written && std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
    file.reset();
    if (!flushed) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw EHostError(HostMessages::CannotWritePng(path.string()));
    }
}

THostRgbImage ReadPng(const std::filesystem::path& path) {
    TFile file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw EHostError(HostMessages::CannotOpenPicture(path.string()));
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    TPngShape shape;
    bool read = info != nullptr && PngReadInfo(png, info, file.get(), &shape) && shape.Depth == 8 &&
                (shape.Type == PNG_COLOR_TYPE_RGB || shape.Type == PNG_COLOR_TYPE_RGB_ALPHA) &&
                shape.Width > 0 && shape.Height > 0 && shape.Width <= 16384 &&
                shape.Height <= 16384;
    std::vector<uint8_t> pixels;
    if (read) {
        const size_t stride = size_t(shape.Width) * size_t(shape.Channels);
        pixels.resize(stride * shape.Height);
        std::vector<png_bytep> rows(shape.Height);
        for (png_uint_32 y = 0; y < shape.Height; ++y)
            rows[y] = pixels.data() + size_t(y) * stride;
        read = PngReadRows(png, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read)
        throw EHostError(HostMessages::NotRgbPng(path.string()));
    THostRgbImage image;
    image.Width = int32_t(shape.Width);
    image.Height = int32_t(shape.Height);
    image.Rgb.reserve(size_t(shape.Width) * shape.Height * 3);
    for (size_t at = 0; at < pixels.size(); at += size_t(shape.Channels))
        image.Rgb.insert(image.Rgb.end(), pixels.begin() + ptrdiff_t(at),
                         pixels.begin() + ptrdiff_t(at) + 3);
    return image;
}

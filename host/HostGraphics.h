#pragma once

// What the host draws with: graphics contexts over a device context, images that wrap a
// module's bitmap, and PNG files of a bitmap's pixels.

#include "host/HostObject.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

inline constexpr TGUID IID_IHostImage = MakeGUID("{6B3F0E61-2D8A-4C57-9E41-7A0C5B2D8F13}");

// A module's bitmap lent to the host: the module keeps the header and pixels alive at least
// as long as the image.
struct IHostImage : IMoaUnknown {
    static constexpr TGUID ID = IID_IHostImage;
    virtual const BITMAPINFO* XTRA_CALL Info() = 0;
    virtual const void* XTRA_CALL Bits() = 0;
};

class THostImage final : public THostObject<IHostImage> {
public:
    // Null for anything but a packed bitmap record (kind 2) with a header and pixels the
    // platform can draw.
    static THostImage* Wrap(const TMoaNativeBitmap& bitmap);

    const BITMAPINFO* XTRA_CALL Info() override { return Header; }
    const void* XTRA_CALL Bits() override { return Pixels; }

private:
    THostImage(const BITMAPINFO* header, const void* pixels) : Header(header), Pixels(pixels) {}
    ~THostImage() override = default;

    const BITMAPINFO* Header;
    const void* Pixels;
};

// A graphics context over a device context that the host owns.
class THostGC final : public THostObject<IMoaMmGC> {
public:
    // `value` is the third field of the native record; the module is told when it changes.
    static THostGC* Create(HDC dc, int32_t value) { return new THostGC(dc, value); }

    void SetValue(int32_t value) { Value = value; }
    // Images drawn so far.
    uint32_t Blits() const { return BlitCount; }

    TResult XTRA_CALL Reserved3() override { return ResultFailed; }
    TResult XTRA_CALL Reserved4() override { return ResultFailed; }
    TResult XTRA_CALL GetNativeGCInfo(TMoaNativeGCInfo* info) override;
    TResult XTRA_CALL Reserved6() override { return ResultFailed; }
    // Copies the image's source rectangle onto the drawing request's rectangle.
    TResult XTRA_CALL Blit(const TMoaDrawRecord* draw, IMoaUnknown* image, const TMoaRect* source,
                           int32_t ink, const int32_t* inkColor, int32_t reserved) override;

private:
    THostGC(HDC dc, int32_t value) : DC(dc), Value(value) {}
    ~THostGC() override = default;

    HDC DC;
    int32_t Value;
    uint32_t BlitCount = 0;
};

// An image of width by height pixels, rows top-down, three bytes red, green, blue.
struct THostRgbImage {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Rgb;

    uint32_t Pixel(int32_t x, int32_t y) const {
        const size_t at = (size_t(y) * size_t(Width) + size_t(x)) * 3;
        return uint32_t(Rgb[at]) << 16 | uint32_t(Rgb[at + 1]) << 8 | Rgb[at + 2];
    }
};

// Writes the image as an 8-bit RGB PNG; throws EHostError when the file cannot be written.
void WritePng(const std::filesystem::path& path, const THostRgbImage& image);
// Reads an 8-bit RGB or RGBA PNG (alpha dropped); throws EHostError for anything else.
THostRgbImage ReadPng(const std::filesystem::path& path);

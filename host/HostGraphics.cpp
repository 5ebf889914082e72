/*
 * Lends a module the host's device context and draws the module's bitmaps on it, and moves pixel
 * images to and from PNG files. THostImage::Wrap keeps bare pointers to a bitmap's header and
 * pixels; THostGC::Blit gets them back through the host's own interface ID and stretches the
 * pixels into place. The PNG functions share no state with the drawing and turn the platform
 * layer's result codes into EHostError.
 */
#include "host/HostGraphics.h"

#include "host/Host.h"
#include "host/HostMessages.h"
#include "host/HostRef.h"
#include "platform/Png.h"

#include <utility>

THostImage* THostImage::Wrap(const TMoaNativeBitmap& bitmap) {
    const auto* info = static_cast<const BITMAPINFO*>(bitmap.Info);
    if (bitmap.Kind != 2 || info == nullptr || bitmap.Bits == nullptr)
        return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // A negative height passes, since it marks a DIB whose rows run top-down; only zero is
    // refused.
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
    // Asking for IHostImage by its ID turns down image objects that are not the host's own
    // wrappers and so have no Info and Bits.
    if (draw == nullptr || source == nullptr || image == nullptr ||
        image->QueryInterface(&IHostImage::ID, wrapped.OutQuery()) != ResultOk)
        return ResultFailed;
    ++BlitCount;
    const TMoaRect& target = draw->Rect;
    // Sizes are right minus left and bottom minus top: a target from 10 to 110 with a source 50
    // wide doubles the width.
    StretchDIBits(DC, target.Left, target.Top, target.Right - target.Left,
                  target.Bottom - target.Top, source->Left, source->Top,
                  source->Right - source->Left, source->Bottom - source->Top, wrapped->Bits(),
                  wrapped->Info(), DIB_RGB_COLORS, SRCCOPY);
    return ResultOk;
}

void WritePng(const std::filesystem::path& path, const THostRgbImage& image) {
    // The factors are widened before they are multiplied, so the product is not formed in int32_t.
    // An image of 640 by 480 needs 921600 bytes.
    if (image.Width <= 0 || image.Height <= 0 ||
        image.Rgb.size() != size_t(image.Width) * size_t(image.Height) * 3)
        throw EHostError(HostMessages::NoImageToWrite(path.string()));
    switch (platform::WritePngFile(path, image.Width, image.Height, image.Rgb)) {
    case platform::TPngWrite::Written:
        return;
    case platform::TPngWrite::CannotCreate:
        throw EHostError(HostMessages::CannotCreatePicture(path.string()));
    case platform::TPngWrite::CannotWrite:
        // Leaves for the throw at the end, which also catches a result outside the listed ones.
        break;
    }
    throw EHostError(HostMessages::CannotWritePng(path.string()));
}

THostRgbImage ReadPng(const std::filesystem::path& path) {
    platform::TRgbPixels pixels;
    switch (platform::ReadPngFile(path, pixels)) {
    case platform::TPngRead::Read:
        return {.Width = pixels.Width, .Height = pixels.Height, .Rgb = std::move(pixels.Rgb)};
    case platform::TPngRead::CannotOpen:
        throw EHostError(HostMessages::CannotOpenPicture(path.string()));
    case platform::TPngRead::NotRgb:
        break;
    }
    throw EHostError(HostMessages::NotRgbPng(path.string()));
}

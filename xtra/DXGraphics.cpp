/*
 * Makes and frees off-screen bitmaps that can be drawn on through a memory context and written
 * directly through a pixel pointer. The caller owns both handles and returns them together through
 * FreeDIB, also after a failed creation.
 */
#include "xtra/DXGraphics.h"

bool CreateDIB(int32_t width, int32_t height, uint16_t bitsPerPixel, HBITMAP& bitmap, HDC& dc,
               BITMAPINFOHEADER& header, void*& bits) {
    dc = CreateCompatibleDC(nullptr);
    // Zeroing leaves biSizeImage at 0, which is valid for BI_RGB.
    header = {};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bitsPerPixel;
    header.biCompression = BI_RGB;
    header.biXPelsPerMeter = 1000;
    header.biYPelsPerMeter = 1000;
    // An 8-bit section reads a whole colour table after the header; without palette entries
    // it is all zero.
    struct {
        BITMAPINFOHEADER Header;
        RGBQUAD Colors[256];
    } info{};
    info.Header = header;
    bits = nullptr;
    bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                              nullptr, 0);
    if (bitmap == nullptr)
        return false;
    SelectObject(dc, bitmap);
    return true;
}

bool CreateDIB24(int32_t width, int32_t height, HBITMAP& bitmap, HDC& dc, BITMAPINFOHEADER& header,
                 void*& bits) {
    // Rows are padded to 4 bytes: a width of 5 takes 15 bytes of pixels but 16 per row.
    return CreateDIB(width, height, 24, bitmap, dc, header, bits);
}

void FreeDIB(HBITMAP& bitmap, HDC& dc) {
    // The context goes first because GDI does not delete a bitmap that is still selected into one.
    if (dc != nullptr)
        DeleteDC(dc);
    if (bitmap != nullptr)
        DeleteObject(bitmap);
    dc = nullptr;
    bitmap = nullptr;
}

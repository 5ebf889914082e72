#pragma once

#include "platform/PlatformApi.h"

#include <cstdint>

#ifndef _WIN32

// Drawing: memory device contexts, device-independent bitmap sections, copies, fills, raster
// operations, saved context state and text. Handles live in the one table the host and the
// module share, so a context made by one can be drawn on by the other.
//
// A section's pixels are rows of 8, 24 or 32 bits, each padded to 4 bytes; a positive height
// means rows run bottom-up, a negative one top-down. Colours are COLORREF words: red in the low
// byte, then green, then blue. 24- and 32-bit pixels hold blue, green, red (and an unused byte).
// 8-bit sections carry a colour table; drawing on them picks the nearest entry.

using HDC = struct TDeviceContext*;
using HGDIOBJ = struct TGdiObject*;
using HBITMAP = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HFONT = HGDIOBJ;
using COLORREF = uint32_t;

constexpr COLORREF RGB(uint8_t red, uint8_t green, uint8_t blue) {
    return COLORREF(red) | COLORREF(green) << 8 | COLORREF(blue) << 16;
}
constexpr uint8_t GetRValue(COLORREF color) {
    return uint8_t(color);
}
constexpr uint8_t GetGValue(COLORREF color) {
    return uint8_t(color >> 8);
}
constexpr uint8_t GetBValue(COLORREF color) {
    return uint8_t(color >> 16);
}

struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct SIZE {
    int32_t cx;
    int32_t cy;
};

struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
static_assert(sizeof(BITMAPINFO) == 44);

struct BITMAP {
    int32_t bmType;
    int32_t bmWidth;
    int32_t bmHeight;
    int32_t bmWidthBytes;
    uint16_t bmPlanes;
    uint16_t bmBitsPixel;
    void* bmBits;
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    uint32_t dsBitfields[3];
    void* dshSection;
    uint32_t dsOffset;
};

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t DIB_RGB_COLORS = 0;

// Raster operations of line drawing (SetROP2).
inline constexpr int32_t R2_BLACK = 1;
inline constexpr int32_t R2_NOT = 6;
inline constexpr int32_t R2_XORPEN = 7;
inline constexpr int32_t R2_COPYPEN = 13;
inline constexpr int32_t R2_WHITE = 16;

// Raster operations of copies (BitBlt, StretchBlt).
inline constexpr uint32_t SRCCOPY = 0x00CC0020;
inline constexpr uint32_t SRCPAINT = 0x00EE0086;
inline constexpr uint32_t SRCAND = 0x008800C6;
inline constexpr uint32_t SRCINVERT = 0x00660046;
inline constexpr uint32_t NOTSRCCOPY = 0x00330008;
inline constexpr uint32_t BLACKNESS = 0x00000042;
inline constexpr uint32_t WHITENESS = 0x00FF0062;

// Bounds gathering (SetBoundsRect, GetBoundsRect).
inline constexpr uint32_t DCB_RESET = 0x1;
inline constexpr uint32_t DCB_ACCUMULATE = 0x2;
inline constexpr uint32_t DCB_SET = DCB_RESET | DCB_ACCUMULATE;
inline constexpr uint32_t DCB_ENABLE = 0x4;
inline constexpr uint32_t DCB_DISABLE = 0x8;

// Background modes of text.
inline constexpr int32_t TRANSPARENT = 1;
inline constexpr int32_t OPAQUE = 2;

// DrawTextA formats.
inline constexpr uint32_t DT_LEFT = 0x0;
inline constexpr uint32_t DT_CENTER = 0x1;
inline constexpr uint32_t DT_RIGHT = 0x2;
inline constexpr uint32_t DT_VCENTER = 0x4;
inline constexpr uint32_t DT_BOTTOM = 0x8;
inline constexpr uint32_t DT_SINGLELINE = 0x20;

// Stock objects.
inline constexpr int32_t DEFAULT_GUI_FONT = 17;

inline constexpr uint32_t CLR_INVALID = 0xFFFFFFFF;
inline constexpr int32_t GDI_ERROR = -1;

extern "C" {
// A null context stands for the screen: a 32-bit surface of its own. Null on failure.
PLATFORM_API HDC WINAPI CreateCompatibleDC(HDC dc);
PLATFORM_API bool WINAPI DeleteDC(HDC dc);
// The screen's context; every GetDC is matched by a ReleaseDC.
PLATFORM_API HDC WINAPI GetDC(HWND window);
PLATFORM_API int32_t WINAPI ReleaseDC(HWND window, HDC dc);

// Width, height (sign: row order) and bit count 8, 24 or 32 come from the header; 8-bit
// sections take their colour table from the info (biClrUsed entries, or 256 when 0). The
// pixel memory is zeroed and written to *bits. Null, with *bits null, on a bad header or when
// the pixels would pass 256 MiB.
PLATFORM_API HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, uint32_t usage,
                                             void** bits, void* section, uint32_t offset);
// Answers the object selected before (for a bitmap: the context's own 1-by-1 bitmap the first
// time), null when the object or the context is unknown. A bitmap can be selected into one
// context at a time.
PLATFORM_API HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
// Refused (false) for an object still selected into a context, and for stock objects.
PLATFORM_API bool WINAPI DeleteObject(HGDIOBJ object);
PLATFORM_API HGDIOBJ WINAPI GetStockObject(int32_t which);
PLATFORM_API HGDIOBJ WINAPI GetCurrentObject(HDC dc, uint32_t type);
// Fills a BITMAP (size of BITMAP) or DIBSECTION (size of DIBSECTION) for a bitmap; answers the
// bytes written, 0 when the object is no bitmap or the buffer too small.
PLATFORM_API int32_t WINAPI GetObjectA(HGDIOBJ object, int32_t size, void* buffer);

// Rows of a bitmap to and from packed memory described by `info` (8, 24 or 32 bits; its height
// sign gives the memory's row order). `start` and `lines` count rows from the bottom, as the
// system does. Answer the rows copied, 0 on failure. GetDIBits with null bits fills in the
// header's image size only.
PLATFORM_API int32_t WINAPI GetDIBits(HDC dc, HBITMAP bitmap, uint32_t start, uint32_t lines,
                                      void* bits, BITMAPINFO* info, uint32_t usage);
PLATFORM_API int32_t WINAPI SetDIBits(HDC dc, HBITMAP bitmap, uint32_t start, uint32_t lines,
                                      const void* bits, const BITMAPINFO* info, uint32_t usage);

// Copies between the bitmaps selected into two contexts, clipped to both.
PLATFORM_API bool WINAPI BitBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height,
                                HDC source, int32_t sourceX, int32_t sourceY, uint32_t rop);
// Nearest-pixel scaling; a negative width or height mirrors.
PLATFORM_API bool WINAPI StretchBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height,
                                    HDC source, int32_t sourceX, int32_t sourceY,
                                    int32_t sourceWidth, int32_t sourceHeight, uint32_t rop);

// StretchBlt from packed memory described by `info`. The source rectangle is in the image's
// top-down coordinates whatever its row order. Answers the source rows, 0 on failure.
PLATFORM_API int32_t WINAPI StretchDIBits(HDC target, int32_t x, int32_t y, int32_t width,
                                          int32_t height, int32_t sourceX, int32_t sourceY,
                                          int32_t sourceWidth, int32_t sourceHeight,
                                          const void* bits, const BITMAPINFO* info, uint32_t usage,
                                          uint32_t rop);

PLATFORM_API HBRUSH WINAPI CreateSolidBrush(COLORREF color);
// The rectangle excludes its right and bottom edges. Answers 0 on failure.
PLATFORM_API int32_t WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// The line raster operation, which fills apply too; answers the old one, 0 on failure.
PLATFORM_API int32_t WINAPI SetROP2(HDC dc, int32_t mode);
PLATFORM_API int32_t WINAPI GetROP2(HDC dc);

// The box of what drawing on the context has covered (clipped to its bitmap), gathered while
// enabled. SetBoundsRect: DCB_RESET empties it, DCB_ACCUMULATE adds `rect`, DCB_ENABLE and
// DCB_DISABLE start and stop gathering; answers the old state (DCB_ENABLE or DCB_DISABLE, with
// DCB_SET or DCB_RESET), 0 for no context. GetBoundsRect answers DCB_SET with the box, DCB_RESET
// (and an empty box) when nothing was drawn, 0 on failure; DCB_RESET in `flags` empties it after.
PLATFORM_API uint32_t WINAPI SetBoundsRect(HDC dc, const RECT* rect, uint32_t flags);
PLATFORM_API uint32_t WINAPI GetBoundsRect(HDC dc, RECT* rect, uint32_t flags);

// Saves the selected objects, colours, modes and raster operation on the context's stack;
// answers the new depth, 0 on failure. RestoreDC with a negative level goes back that many
// saves, with a positive one to that depth.
PLATFORM_API int32_t WINAPI SaveDC(HDC dc);
PLATFORM_API bool WINAPI RestoreDC(HDC dc, int32_t level);

PLATFORM_API COLORREF WINAPI SetTextColor(HDC dc, COLORREF color);
PLATFORM_API COLORREF WINAPI SetBkColor(HDC dc, COLORREF color);
PLATFORM_API int32_t WINAPI SetBkMode(HDC dc, int32_t mode);
// A font of the built-in face with the given cell height in pixels (a negative height counts
// as its absolute value; 0 gives the default). The other arguments of the system's call are
// not taken: the platform has one face.
PLATFORM_API HFONT WINAPI CreateFontA(int32_t height, int32_t width, int32_t escapement,
                                      int32_t orientation, int32_t weight, uint32_t italic,
                                      uint32_t underline, uint32_t strikeOut, uint32_t charSet,
                                      uint32_t outPrecision, uint32_t clipPrecision,
                                      uint32_t quality, uint32_t pitchAndFamily, const char* face);
// Single-line text with its cell's top-left corner at (x, y), glyphs in the text colour,
// without smoothing; with OPAQUE the cell is first filled with the background colour.
PLATFORM_API bool WINAPI TextOutA(HDC dc, int32_t x, int32_t y, const char* text, int32_t length);
PLATFORM_API bool WINAPI GetTextExtentPoint32A(HDC dc, const char* text, int32_t length,
                                               SIZE* size);
// Draws DT_SINGLELINE text aligned in the rectangle by the DT_ flags and clipped to it. A
// length of -1 means a zero-terminated text. Answers the text's height, 0 on failure.
PLATFORM_API int32_t WINAPI DrawTextA(HDC dc, const char* text, int32_t length, RECT* rect,
                                      uint32_t format);
}

inline constexpr uint32_t OBJ_BITMAP = 7;
inline constexpr uint32_t OBJ_FONT = 6;
inline constexpr uint32_t OBJ_BRUSH = 2;

namespace platform {

// Number of live drawing objects and contexts: what a leak check looks at.
PLATFORM_API int32_t GdiObjectCount();

} // namespace platform

#endif

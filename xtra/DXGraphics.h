#pragma once

// Device-independent bitmaps selected into memory contexts: the sprites' off-screen buffers.

#include "platform/Gdi.h"

// Makes a memory context compatible with the screen and a bottom-up DIB section of the size
// and bit count (1000 pixels per metre, no palette) selected into it. False when the section
// cannot be made; the context is made all the same and is the caller's to free.
bool CreateDIB(int32_t width, int32_t height, uint16_t bitsPerPixel, HBITMAP& bitmap, HDC& dc,
               BITMAPINFOHEADER& header, void*& bits);
bool CreateDIB24(int32_t width, int32_t height, HBITMAP& bitmap, HDC& dc, BITMAPINFOHEADER& header,
                 void*& bits);
// Deletes the context, then the bitmap, whichever is there, and zeroes both.
void FreeDIB(HBITMAP& bitmap, HDC& dc);

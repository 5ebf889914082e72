// Drawing: sections of each bit count, copies, fills, raster operations, saved states and text,
// checked against the pixel memory the sections hand out.

#include "platform/Gdi.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A section selected into its own memory context, freed at the end.
struct TSurface {
    // Builds the description first, then the context, then the section, and selects the section
    // last. Old keeps the bitmap that was selected before, which the destructor needs.
    TSurface(int32_t width, int32_t height, uint16_t bits, bool topDown = false) {
        std::memset(&Info, 0, sizeof Info);
        // A negative height marks rows stored from the top down; a positive one stores the bottom
        // row first.
        Info.Header = {sizeof(BITMAPINFOHEADER),
                       width,
                       topDown ? -height : height,
                       1,
                       bits,
                       BI_RGB,
                       0,
                       0,
                       0,
                       0,
                       0};
        // A grey ramp palette for 8-bit sections: entry i is (i, i, i).
        for (int i = 0; i < 256; ++i)
            Info.Colors[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        DC = CreateCompatibleDC(nullptr);
        // The call reads the palette directly behind the header, which is how Info is laid out.
        Bitmap = CreateDIBSection(DC, reinterpret_cast<BITMAPINFO*>(&Info), DIB_RGB_COLORS, &Bits,
                                  nullptr, 0);
        Old = SelectObject(DC, Bitmap);
    }
    ~TSurface() {
        // The bitmap has to be out of the context before it is deleted, since a selected bitmap
        // refuses deletion. A leftover would show up in the fixture's object count.
        SelectObject(DC, Old);
        DeleteObject(Bitmap);
        DeleteDC(DC);
    }
    // A copy would release the same handles a second time.
    TSurface(const TSurface&) = delete;
    TSurface& operator=(const TSurface&) = delete;

    // The pixel's bytes in memory, (0, 0) being the top-left pixel.
    const uint8_t* At(int32_t x, int32_t y) const {
        const int32_t height = std::abs(Info.Header.biHeight);
        // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
        // * 4 = 16 bytes for 15 bytes of pixels.
        const size_t stride = (size_t(Info.Header.biWidth) * Info.Header.biBitCount + 31) / 32 * 4;
        // In a bottom-up section of height 3, y = 0 is the third row in memory.
        const int32_t row = Info.Header.biHeight < 0 ? y : height - 1 - y;
        return static_cast<const uint8_t*>(Bits) + size_t(row) * stride +
               size_t(x) * Info.Header.biBitCount / 8;
    }
    // The pixel as a colour word.
    COLORREF Color(int32_t x, int32_t y) const {
        const uint8_t* pixel = At(x, y);
        // The grey ramp makes the stored index equal to the grey level, so no palette lookup is
        // needed.
        if (Info.Header.biBitCount == 8)
            return RGB(*pixel, *pixel, *pixel);
        // Memory holds blue, green, red. The fourth byte of 32-bit pixels is left out here, which
        // is why the stricter tests compare raw bytes.
        return RGB(pixel[2], pixel[1], pixel[0]);
    }

    // Header and colours must stay adjacent and in this order, because the structure is passed on
    // as a BITMAPINFO with a full palette.
    struct {
        BITMAPINFOHEADER Header;
        RGBQUAD Colors[256];
    } Info;
    HDC DC = nullptr;
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Old = nullptr;
    void* Bits = nullptr;
};

void Fill(HDC dc, RECT rect, COLORREF color) {
    // Filling does not take over the brush, so it is deleted here to keep the object count level.
    const HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

class GdiTest : public testing::Test {
protected:
    void SetUp() override { Baseline = platform::GdiObjectCount(); }
    // Surfaces local to a test are destroyed before this runs, so a count above the baseline means
    // that something drawn or created was not released.
    void TearDown() override { EXPECT_EQ(platform::GdiObjectCount(), Baseline); }
    int32_t Baseline = 0;
};

TEST_F(GdiTest, FillsLandInTheRowsOfEveryBitCountAndOrder) {
    for (const uint16_t bits : {uint16_t(8), uint16_t(24), uint16_t(32)}) {
        for (const bool topDown : {false, true}) {
            // With a width of 5, rows of 8 and 24 bits carry padding, so a wrong stride would
            // shift the later rows.
            TSurface surface(5, 3, bits, topDown);
            // The pixel checks below read through the section's memory and cannot go on without
            // it.
            ASSERT_NE(surface.Bitmap, nullptr);
            // Right and bottom are exclusive: this covers x = 1 and 2 in row 0. The grey exists in
            // the ramp, so 8-bit sections store it exactly.
            Fill(surface.DC, {1, 0, 3, 1}, RGB(128, 128, 128));
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 5; ++x) {
                    const bool filled = y == 0 && x >= 1 && x < 3;
                    // The unfilled pixels are expected black because a new section starts zeroed.
                    EXPECT_EQ(surface.Color(x, y), filled ? RGB(128, 128, 128) : RGB(0, 0, 0))
                        << bits << " bits, top-down " << topDown << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(GdiTest, CopiesClipStretchAndMirror) {
    // The left half becomes red and the right half blue, which lets a single pixel tell scaling
    // and mirroring apart.
    TSurface source(4, 2, 24);
    Fill(source.DC, {0, 0, 2, 2}, RGB(255, 0, 0));
    Fill(source.DC, {2, 0, 4, 2}, RGB(0, 0, 255));
    TSurface target(8, 4, 32);

    // A plain copy that runs past the target's edge is clipped.
    EXPECT_TRUE(BitBlt(target.DC, 6, 3, 4, 2, source.DC, 0, 0, SRCCOPY));
    // Only 2 by 1 pixels of the 4 by 2 copy fit, at x = 6 and 7 in the last row.
    EXPECT_EQ(target.Color(6, 3), RGB(255, 0, 0));
    EXPECT_EQ(target.Color(7, 3), RGB(255, 0, 0));
    EXPECT_EQ(target.Color(5, 3), RGB(0, 0, 0));

    // Twice the size: each source pixel becomes 2 by 2.
    EXPECT_TRUE(StretchBlt(target.DC, 0, 0, 8, 4, source.DC, 0, 0, 4, 2, SRCCOPY));
    // Column 3 comes from source column 3 / 2 = 1, which is red; column 4 comes from column 2,
    // which is blue.
    EXPECT_EQ(target.Color(3, 3), RGB(255, 0, 0));
    EXPECT_EQ(target.Color(4, 0), RGB(0, 0, 255));
    // Mirrored: blue comes first.
    EXPECT_TRUE(StretchBlt(target.DC, 4, 0, -4, 2, source.DC, 0, 0, 4, 2, SRCCOPY));
    // Starting at 4 with a width of -4 covers columns 0 to 3 in reverse, so column 0 takes source
    // column 3.
    EXPECT_EQ(target.Color(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(target.Color(3, 1), RGB(255, 0, 0));

    // Raster operations combine source and target.
    Fill(target.DC, {0, 0, 8, 4}, RGB(0, 255, 0));
    // Red or-ed onto green gives yellow; the red exclusive-or that follows takes the red out again
    // and leaves green.
    EXPECT_TRUE(BitBlt(target.DC, 0, 0, 4, 2, source.DC, 0, 0, SRCPAINT));
    EXPECT_EQ(target.Color(0, 0), RGB(255, 255, 0));
    EXPECT_TRUE(BitBlt(target.DC, 0, 0, 4, 2, source.DC, 0, 0, SRCINVERT));
    EXPECT_EQ(target.Color(0, 0), RGB(0, 255, 0));
    // This operation uses no source, so a null source context is accepted. SRCCOPY needs one and
    // fails below.
    EXPECT_TRUE(BitBlt(target.DC, 0, 2, 8, 2, nullptr, 0, 0, WHITENESS));
    EXPECT_EQ(target.Color(7, 3), RGB(255, 255, 255));
    EXPECT_FALSE(BitBlt(target.DC, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
}

TEST_F(GdiTest, RasterOperationsAndSavedStatesComeBack) {
    TSurface surface(2, 1, 32);
    TSurface other(2, 1, 32);
    Fill(surface.DC, {0, 0, 2, 1}, RGB(255, 0, 0));
    // The result is the depth of the saved stack, 1 for the first save.
    EXPECT_EQ(SaveDC(surface.DC), 1);
    // The setter returns the previous mode, here the default.
    EXPECT_EQ(SetROP2(surface.DC, R2_XORPEN), R2_COPYPEN);
    SetTextColor(surface.DC, RGB(1, 2, 3));
    Fill(surface.DC, {0, 0, 1, 1}, RGB(255, 255, 0));
    // Yellow combined by exclusive or with the red already there: 255 ^ 255 = 0 for red and 0 ^
    // 255 = 255 for green.
    EXPECT_EQ(surface.Color(0, 0), RGB(0, 255, 0));
    // A bitmap selected while saved goes back out on restore.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP loose = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_EQ(SelectObject(surface.DC, loose), surface.Bitmap);
    // An argument of -1 means the most recently saved state.
    EXPECT_TRUE(RestoreDC(surface.DC, -1));
    // The deletion succeeds only because the restore has put the surface's own bitmap back into
    // the context.
    EXPECT_TRUE(DeleteObject(loose));
    EXPECT_EQ(GetROP2(surface.DC), R2_COPYPEN);
    EXPECT_EQ(GetCurrentObject(surface.DC, OBJ_BITMAP), surface.Bitmap);
    // The setter hands back the previous colour, so black here shows that the colour set after the
    // save is gone.
    EXPECT_EQ(SetTextColor(surface.DC, 0), RGB(0, 0, 0));
    // The one saved state has been used up, so there is nothing left to restore.
    EXPECT_FALSE(RestoreDC(surface.DC, -1));
    // A bitmap selected into a context cannot be deleted, nor selected into a second one.
    EXPECT_FALSE(DeleteObject(surface.Bitmap));
    EXPECT_EQ(SelectObject(other.DC, surface.Bitmap), nullptr);
}

TEST_F(GdiTest, TextIsDrawnInItsColourInsideItsExtentAndCentred) {
    TSurface surface(80, 30, 32);
    Fill(surface.DC, {0, 0, 80, 30}, RGB(255, 255, 255));
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32A(surface.DC, "Wide", 4, &extent));
    ASSERT_GT(extent.cx, 10);
    // The default font's line height is 13, and the row limits further down are built on that
    // number.
    EXPECT_EQ(extent.cy, 13);
    SetTextColor(surface.DC, RGB(0, 0, 0));
    SetBkMode(surface.DC, TRANSPARENT);
    RECT area{0, 0, 80, 30};
    // A length of -1 has the call measure the zero-terminated text itself. The result is the
    // height drawn.
    EXPECT_EQ(DrawTextA(surface.DC, "Wide", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 13);
    // Both start values lie outside the surface, so the first inked pixel replaces them.
    int32_t left = 80;
    int32_t right = -1;
    int inked = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            const COLORREF color = surface.Color(x, y);
            // Text pixels are either fully ink or untouched; blended edge colours would fail here.
            ASSERT_TRUE(color == RGB(0, 0, 0) || color == RGB(255, 255, 255));
            if (color == RGB(0, 0, 0)) {
                ++inked;
                left = std::min(left, x);
                right = std::max(right, x);
                // The 13 rows centred in 30 begin at 17 / 2 = 8 and end before row 21.
                EXPECT_GE(y, (30 - 13) / 2);
                EXPECT_LT(y, (30 - 13) / 2 + 13);
            }
        }
    // Without a minimum of ink, an empty drawing would pass the loop above.
    EXPECT_GT(inked, 20);
    // Centred: the margins on either side differ by a few pixels of side bearing at most.
    EXPECT_LE(std::abs(left - (79 - right)), 3) << left << " " << right;

    // An opaque line fills its cell with the background colour first.
    Fill(surface.DC, {0, 0, 80, 30}, RGB(255, 255, 255));
    SetBkMode(surface.DC, OPAQUE);
    SetBkColor(surface.DC, RGB(0, 0, 255));
    ASSERT_TRUE(TextOutA(surface.DC, 2, 2, "Wide", 4));
    EXPECT_EQ(surface.Color(2, 2), RGB(0, 0, 255));
    // The extent is exclusive: the cell covers columns 2 to 2 + cx - 1, and the next column stays
    // white.
    EXPECT_EQ(surface.Color(2 + extent.cx, 2), RGB(255, 255, 255));

    const HFONT large = CreateFontA(-26, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "any");
    const HGDIOBJ old = SelectObject(surface.DC, large);
    SIZE bigger{};
    GetTextExtentPoint32A(surface.DC, "Wide", 4, &bigger);
    // A font height of -26 gives lines of 26, twice the default.
    EXPECT_EQ(bigger.cy, 26);
    EXPECT_GT(bigger.cx, extent.cx);
    // The font is taken out of the context before it is deleted; the surface's destructor puts
    // back only the bitmap.
    SelectObject(surface.DC, old);
    DeleteObject(large);
}

TEST_F(GdiTest, RowsMoveToAndFromPackedMemory) {
    TSurface surface(3, 2, 32);
    Fill(surface.DC, {0, 0, 3, 1}, RGB(10, 20, 30));
    // Bottom-up 24-bit rows of 3 pixels: 9 bytes padded to 12.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Two rows of 12 bytes.
    std::array<uint8_t, 24> packed{};
    // The result is the number of rows copied.
    EXPECT_EQ(GetDIBits(surface.DC, surface.Bitmap, 0, 2, packed.data(), &info, DIB_RGB_COLORS), 2);
    // The top row is the second in memory.
    EXPECT_EQ((std::array{packed[12], packed[13], packed[14]}),
              (std::array<uint8_t, 3>{30, 20, 10}));
    // The bottom row comes first in memory and was not filled, so it is black.
    EXPECT_EQ(packed[0], 0);

    packed.fill(0xFF);
    // Row 0 of a bottom-up description is the bottom one. One row is sent, so y = 1 turns white
    // and y = 0 keeps its colour.
    EXPECT_EQ(SetDIBits(surface.DC, surface.Bitmap, 0, 1, packed.data(), &info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(surface.Color(0, 1), RGB(255, 255, 255));
    EXPECT_EQ(surface.Color(0, 0), RGB(10, 20, 30));
}

// The pixels of a surface one at a time, as the drawing calls are meant to treat them: a
// model to hold the row-wise fills and copies to, bytes and all.
struct TModel {
    // Takes its own copy of the pixel memory, so later drawing on the surface does not reach the
    // model. The members are initialised in the order they are declared, and Stride and Bytes
    // depend on the ones before them.
    explicit TModel(const TSurface& surface)
        : Width(surface.Info.Header.biWidth), Height(std::abs(surface.Info.Header.biHeight)),
          Bits(surface.Info.Header.biBitCount), TopDown(surface.Info.Header.biHeight < 0),
          Stride((size_t(Width) * Bits + 31) / 32 * 4),
          Bytes(static_cast<const uint8_t*>(surface.Bits),
                static_cast<const uint8_t*>(surface.Bits) + Stride * size_t(Height)) {}

    // There is no range check, so callers have to clip coordinates before they come here.
    uint8_t* At(int32_t x, int32_t y) {
        return Bytes.data() + size_t(TopDown ? y : Height - 1 - y) * Stride + size_t(x) * Bits / 8;
    }
    COLORREF Get(int32_t x, int32_t y) {
        const uint8_t* pixel = At(x, y);
        return Bits == 8 ? RGB(*pixel, *pixel, *pixel) : RGB(pixel[2], pixel[1], pixel[0]);
    }
    // An 8-bit pixel takes the first grey nearest to the colour.
    void Set(int32_t x, int32_t y, COLORREF color) {
        uint8_t* pixel = At(x, y);
        if (Bits == 8) {
            int best = 0;
            // The largest possible distance is 3 * 255 * 255 = 195075, so the first grey tried
            // replaces this start value. For RGB(200, 90, 17) the search ends at 102, the whole
            // number nearest to the mean of 102.33.
            int bestDistance = INT32_MAX;
            for (int grey = 0; grey < 256; ++grey) {
                const int r = grey - GetRValue(color);
                const int g = grey - GetGValue(color);
                const int b = grey - GetBValue(color);
                if (r * r + g * g + b * b < bestDistance) {
                    bestDistance = r * r + g * g + b * b;
                    best = grey;
                }
            }
            *pixel = uint8_t(best);
            // An 8-bit pixel is one byte; going on to the writes below would overwrite its
            // neighbours.
            return;
        }
        pixel[0] = GetBValue(color);
        pixel[1] = GetGValue(color);
        pixel[2] = GetRValue(color);
        // Drawing on 32-bit surfaces is expected to clear the fourth byte, whatever it held.
        if (Bits == 32)
            pixel[3] = 0;
    }

    // Keep this order: the constructor computes Stride from Width and Bits, and Bytes from Stride
    // and Height.
    int32_t Width;
    int32_t Height;
    uint16_t Bits;
    bool TopDown;
    size_t Stride;
    std::vector<uint8_t> Bytes;
};

// Every byte of the surface set to a pattern of its own, the unused fourth bytes included.
void Scribble(TSurface& surface, uint32_t seed) {
    // The model is made only to learn how many bytes the surface has, row padding included.
    const TModel shape(surface);
    auto* bytes = static_cast<uint8_t*>(surface.Bits);
    // The value wraps at 256: with seed 3 the first byte is 303 + 11 = 314, stored as 58. The step
    // of 37 is odd, so 256 bytes in a row all differ and a shifted copy cannot go unnoticed.
    for (size_t at = 0; at < shape.Bytes.size(); ++at)
        bytes[at] = uint8_t(at * 37 + seed * 101 + 11);
}

std::vector<uint8_t> BytesOf(const TSurface& surface) {
    // The copy includes row padding and fourth bytes, so comparing two of them also catches writes
    // outside the pixels.
    return TModel(surface).Bytes;
}

// Works on colours and not on stored bytes. On 8-bit surfaces the model therefore combines the
// grey's colour with the pen and then looks for the nearest grey again.
COLORREF Rop2(int32_t rop, COLORREF pen, COLORREF dest) {
    switch (rop) {
    case R2_BLACK:
        return 0;
    case R2_NOT:
        // Inverting also sets the top byte, which is no part of the colour, so it is masked off.
        return ~dest & 0xFFFFFF;
    case R2_XORPEN:
        return (pen ^ dest) & 0xFFFFFF;
    case R2_WHITE:
        return 0xFFFFFF;
    default:
        return pen;
    }
}

// Source and target colours have a zero top byte, so only the inversion needs a mask. Unlisted
// codes count as a plain copy.
COLORREF Rop3(uint32_t rop, COLORREF source, COLORREF dest) {
    switch (rop) {
    case SRCPAINT:
        return source | dest;
    case SRCAND:
        return source & dest;
    case SRCINVERT:
        return source ^ dest;
    case NOTSRCCOPY:
        return ~source & 0xFFFFFF;
    default:
        return source;
    }
}

// Rectangles inside, empty, inverted, starting off the surface, running past it and beside it.
const RECT EdgeRects[] = {{1, 1, 4, 3},
                          {2, 0, 2, 4},
                          {4, 3, 1, 1},
                          {-5, -2, 2, 2},
                          {3, 2, 50, 40},
                          {-9, -9, 99, 99},
                          {9, 0, 14, 3},
                          {0, -6, 3, -1},
                          {0, 4, 5, 5},
                          {6, 0, 7, 5},
                          {INT32_MIN, 0, INT32_MAX, 1}};

TEST_F(GdiTest, FillsAtTheEdgesTouchExactlyTheClippedPixels) {
    constexpr COLORREF Color = RGB(200, 90, 17);
    for (const uint16_t bits : {uint16_t(8), uint16_t(24), uint16_t(32)})
        for (const bool topDown : {false, true})
            for (const int32_t rop : {R2_COPYPEN, R2_XORPEN, R2_NOT, R2_WHITE})
                for (const RECT& rect : EdgeRects) {
                    // A fresh surface for each rectangle keeps one fill from hiding the errors of
                    // another.
                    TSurface surface(7, 5, bits, topDown);
                    Scribble(surface, uint32_t(rect.left + rect.top));
                    // The model has to be taken after the scribble and before the fill, so that
                    // both start from the same bytes.
                    TModel model(surface);
                    // The rectangle is clipped by the loop bounds: {3, 2, 50, 40} leaves x from 3
                    // to 6 and y from 2 to 4. An empty or inverted one gives a loop that does not
                    // run, so the surface must stay unchanged.
                    for (int32_t y = std::max(0L, long(rect.top));
                         y < std::min(5L, long(rect.bottom)); ++y)
                        for (int32_t x = std::max(0L, long(rect.left));
                             x < std::min(7L, long(rect.right)); ++x)
                            model.Set(x, y, Rop2(rop, Color, model.Get(x, y)));
                    // Fill works through the context's current mode, so the mode is set before it.
                    SetROP2(surface.DC, rop);
                    Fill(surface.DC, rect, Color);
                    EXPECT_EQ(BytesOf(surface), model.Bytes)
                        << bits << " bits, top-down " << topDown << ", rop " << rop << ", rect "
                        << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
                }
}

TEST_F(GdiTest, CopiesAtTheEdgesMatchThePixelByPixelCopy) {
    struct TCopy {
        int32_t X, Y, Width, Height, SourceX, SourceY, SourceWidth, SourceHeight;
    };
    // The rows cover copies inside the surface, off each edge, with a source starting outside its
    // bitmap, of zero width, shrunk, enlarged, and mirrored through a negative width or height on
    // one side.
    const TCopy copies[] = {
        {1, 1, 3, 2, 0, 0, 3, 2},   {-2, -1, 6, 4, 0, 0, 6, 4}, {5, 3, 6, 4, 1, 1, 6, 4},
        {0, 0, 7, 5, -3, -2, 7, 5}, {0, 0, 7, 5, 4, 3, 7, 5},   {2, 2, 0, 3, 0, 0, 0, 3},
        {8, 0, 3, 3, 0, 0, 3, 3},   {0, -4, 3, 3, 0, 0, 3, 3},  {0, 0, 7, 5, 0, 0, 3, 2},
        {1, 0, 3, 5, 0, 0, 6, 4},   {6, 4, -5, -4, 0, 0, 5, 4}, {0, 0, 5, 4, 5, 0, -5, 4},
        {-1, -1, 9, 7, 1, 1, 2, 2}, {3, 1, 4, 3, 0, 0, 4, 3},
    };
    struct TFormats {
        uint16_t Target, Source;
    };
    const TFormats formats[] = {{32, 32}, {24, 24}, {32, 24}, {24, 32}, {8, 8}, {8, 32}, {32, 8}};
    for (const TFormats& format : formats)
        for (const uint32_t rop : {SRCCOPY, SRCINVERT, SRCAND})
            for (const TCopy& copy : copies) {
                // The source is stored top-down and the target bottom-up, so a copy that ignored
                // row order would come out upside down.
                TSurface source(6, 4, format.Source, true);
                TSurface target(7, 5, format.Target);
                Scribble(source, 3);
                Scribble(target, uint32_t(copy.X));
                TModel from(source);
                TModel model(target);
                // Negative sizes on both sides cancel out; the picture is mirrored only when the
                // signs differ.
                const bool mirrorX = (copy.Width < 0) != (copy.SourceWidth < 0);
                const bool mirrorY = (copy.Height < 0) != (copy.SourceHeight < 0);
                // A negative width extends to the left of X. The copy at 6,4 sized -5 by -4 thus
                // covers x from 1 to 5 and y from 0 to 3.
                const int32_t x = std::min(copy.X, copy.X + copy.Width);
                const int32_t y = std::min(copy.Y, copy.Y + copy.Height);
                const int32_t sx = std::min(copy.SourceX, copy.SourceX + copy.SourceWidth);
                const int32_t sy = std::min(copy.SourceY, copy.SourceY + copy.SourceHeight);
                const int32_t width = std::abs(copy.Width);
                const int32_t height = std::abs(copy.Height);
                const int32_t sourceWidth = std::abs(copy.SourceWidth);
                const int32_t sourceHeight = std::abs(copy.SourceHeight);
                // A width or height of 0 ends the loops before the divisions below are reached.
                for (int32_t row = 0; row < height && sourceWidth > 0 && sourceHeight > 0; ++row)
                    for (int32_t column = 0; column < width; ++column) {
                        // Samples at the centre of the target pixel. Shrinking 6 columns to 3
                        // gives 1 * 6 / 6 = 1, then 3, then 5; with equal sizes the result is the
                        // column itself.
                        int32_t fx = (column * 2 + 1) * sourceWidth / (width * 2);
                        int32_t fy = (row * 2 + 1) * sourceHeight / (height * 2);
                        // Mirroring counts from the far end: in a source 5 wide, offset 0 becomes
                        // 4.
                        fx = sx + (mirrorX ? sourceWidth - 1 - fx : fx);
                        fy = sy + (mirrorY ? sourceHeight - 1 - fy : fy);
                        const int32_t tx = x + column;
                        const int32_t ty = y + row;
                        // Clipping comes after the mapping, so cutting off a part does not change
                        // the scale of the rest. A target pixel whose source lies outside the
                        // bitmap keeps its old value.
                        if (tx < 0 || ty < 0 || tx >= 7 || ty >= 5 || fx < 0 || fy < 0 || fx >= 6 ||
                            fy >= 4)
                            continue;
                        model.Set(tx, ty, Rop3(rop, from.Get(fx, fy), model.Get(tx, ty)));
                    }
                // Success is expected for every row of the table, even where clipping or a zero
                // width leaves nothing to draw.
                EXPECT_TRUE(StretchBlt(target.DC, copy.X, copy.Y, copy.Width, copy.Height,
                                       source.DC, copy.SourceX, copy.SourceY, copy.SourceWidth,
                                       copy.SourceHeight, rop));
                EXPECT_EQ(BytesOf(target), model.Bytes)
                    << format.Source << " to " << format.Target << " bits, rop " << rop << ", copy "
                    << copy.X << "," << copy.Y << " " << copy.Width << "x" << copy.Height
                    << " from " << copy.SourceX << "," << copy.SourceY << " " << copy.SourceWidth
                    << "x" << copy.SourceHeight;
            }
}

TEST_F(GdiTest, PackedRowsComeInWithTheirFourthBytesCleared) {
    TSurface surface(3, 2, 32);
    Scribble(surface, 1);
    BITMAPINFO info{};
    // The negative height describes packed rows from the top down, so row y in memory is row y of
    // the picture even though the surface itself is bottom-up.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::array<uint8_t, 24> packed{};
    // These values are all non-zero, so a fourth byte such as 0xA3 copied through would be
    // noticed.
    for (size_t at = 0; at < packed.size(); ++at)
        packed[at] = uint8_t(0xA0 + at);
    EXPECT_EQ(SetDIBits(surface.DC, surface.Bitmap, 0, 2, packed.data(), &info, DIB_RGB_COLORS), 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            const uint8_t* pixel = surface.At(x, y);
            // Rows of three 32-bit pixels are 12 bytes and need no padding.
            const uint8_t* from = packed.data() + size_t(y) * 12 + size_t(x) * 4;
            EXPECT_EQ((std::array{pixel[0], pixel[1], pixel[2], pixel[3]}),
                      (std::array<uint8_t, 4>{from[0], from[1], from[2], 0}))
                << x << "," << y;
        }
}

TEST_F(GdiTest, BoundsGatherWhatWasDrawnClippedToTheBitmap) {
    TSurface surface(20, 10, 32);
    TSurface source(4, 4, 32);
    RECT box{};
    // The setter returns the earlier state: gathering was off and the box empty.
    EXPECT_EQ(SetBoundsRect(surface.DC, nullptr, DCB_ENABLE | DCB_RESET), DCB_DISABLE | DCB_RESET);
    EXPECT_EQ(GetBoundsRect(surface.DC, &box, 0), DCB_RESET);
    // Clipped to the 20 by 10 bitmap, this adds x from 0 to 5 and y from 2 to 4.
    Fill(surface.DC, {-3, 2, 5, 4}, RGB(1, 2, 3));
    // Only the 2 by 2 corner at 18,8 fits, which extends the box to 20,10.
    BitBlt(surface.DC, 18, 8, 4, 4, source.DC, 0, 0, SRCCOPY);
    // This fill lies wholly to the right of the bitmap and must add nothing.
    Fill(surface.DC, {30, 0, 40, 5}, RGB(1, 2, 3));
    // The reset flag empties the box after it has been read, as the next reading confirms.
    EXPECT_EQ(GetBoundsRect(surface.DC, &box, DCB_RESET), DCB_SET);
    EXPECT_EQ((std::array{box.left, box.top, box.right, box.bottom}),
              (std::array<int32_t, 4>{0, 2, 20, 10}));
    EXPECT_EQ(GetBoundsRect(surface.DC, &box, 0), DCB_RESET);
    SetBkMode(surface.DC, TRANSPARENT);
    TextOutA(surface.DC, 2, 0, "l", 1);
    EXPECT_EQ(GetBoundsRect(surface.DC, &box, DCB_RESET), DCB_SET);
    // The limits are loose because the exact columns depend on the shape of the letter.
    EXPECT_GE(box.left, 2);
    EXPECT_LT(box.right, 12);
    // The last reading emptied the box, so the earlier state is enabled and empty.
    EXPECT_EQ(SetBoundsRect(surface.DC, nullptr, DCB_DISABLE), DCB_ENABLE | DCB_RESET);
    Fill(surface.DC, {0, 0, 5, 5}, RGB(1, 2, 3));
    // Drawing while gathering is off leaves the box empty.
    EXPECT_EQ(GetBoundsRect(surface.DC, &box, 0), DCB_RESET);
    // A null context yields 0, which differs from the answer for an empty box.
    EXPECT_EQ(GetBoundsRect(nullptr, &box, 0), 0u);
}

TEST_F(GdiTest, BadShapesMakeNoSection) {
    struct TCase {
        int32_t Width;
        int32_t Height;
        uint16_t Bits;
    };
    // Besides zero sizes, a negative width and bit counts of 16 and 1, two rows aim at the
    // arithmetic: 65536 * 65536 * 4 bytes does not fit in 32 bits, and INT32_MIN has no positive
    // counterpart in its type.
    const TCase cases[] = {{0, 1, 32}, {1, 0, 32},         {-2, 2, 24},       {4, 4, 16},
                           {1, 4, 1},  {65536, 65536, 32}, {1, INT32_MIN, 32}};
    for (const TCase& test : cases) {
        BITMAPINFO info{};
        info.bmiHeader = {
            sizeof(BITMAPINFOHEADER), test.Width, test.Height, 1, test.Bits, BI_RGB, 0, 0, 0, 0, 0};
        // Starting from a non-null pointer shows that the failing call itself sets it to null.
        void* bits = &info;
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
            << test.Width << "x" << test.Height << "x" << test.Bits;
        EXPECT_EQ(bits, nullptr);
    }
    // With no description and no place for the pixel pointer, the call still has to fail quietly;
    // the two calls after it do the same with null handles.
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    EXPECT_FALSE(DeleteDC(nullptr));
    EXPECT_EQ(FillRect(nullptr, nullptr, nullptr), 0);
}

} // namespace

// Drawing: sections of each bit count, copies, fills, raster operations, saved states and text,
// checked against the pixel memory the sections hand out.

#include "platform/Gdi.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A section selected into its own memory context, freed at the end.
struct TSurface {
    TSurface(int32_t width, int32_t height, uint16_t bits, bool topDown = false) {
        std::memset(&Info, 0, sizeof Info);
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
        Bitmap = CreateDIBSection(DC, reinterpret_cast<BITMAPINFO*>(&Info), DIB_RGB_COLORS, &Bits,
                                  nullptr, 0);
        Old = SelectObject(DC, Bitmap);
    }
    ~TSurface() {
        SelectObject(DC, Old);
        DeleteObject(Bitmap);
        DeleteDC(DC);
    }
    TSurface(const TSurface&) = delete;
    TSurface& operator=(const TSurface&) = delete;

    // The pixel's bytes in memory, (0, 0) being the top-left pixel.
    const uint8_t* At(int32_t x, int32_t y) const {
        const int32_t height = std::abs(Info.Header.biHeight);
        const size_t stride = (size_t(Info.Header.biWidth) * Info.Header.biBitCount + 31) / 32 * 4;
        const int32_t row = Info.Header.biHeight < 0 ? y : height - 1 - y;
        return static_cast<const uint8_t*>(Bits) + size_t(row) * stride +
               size_t(x) * Info.Header.biBitCount / 8;
    }
    // The pixel as a colour word.
    COLORREF Color(int32_t x, int32_t y) const {
        const uint8_t* pixel = At(x, y);
        if (Info.Header.biBitCount == 8)
            return RGB(*pixel, *pixel, *pixel);
        return RGB(pixel[2], pixel[1], pixel[0]);
    }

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
    const HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

class GdiTest : public testing::Test {
protected:
    void SetUp() override { Baseline = platform::GdiObjectCount(); }
    void TearDown() override { EXPECT_EQ(platform::GdiObjectCount(), Baseline); }
    int32_t Baseline = 0;
};

TEST_F(GdiTest, FillsLandInTheRowsOfEveryBitCountAndOrder) {
    for (const uint16_t bits : {uint16_t(8), uint16_t(24), uint16_t(32)}) {
        for (const bool topDown : {false, true}) {
            TSurface surface(5, 3, bits, topDown);
            ASSERT_NE(surface.Bitmap, nullptr);
            Fill(surface.DC, {1, 0, 3, 1}, RGB(128, 128, 128));
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 5; ++x) {
                    const bool filled = y == 0 && x >= 1 && x < 3;
                    EXPECT_EQ(surface.Color(x, y), filled ? RGB(128, 128, 128) : RGB(0, 0, 0))
                        << bits << " bits, top-down " << topDown << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(GdiTest, CopiesClipStretchAndMirror) {
    TSurface source(4, 2, 24);
    Fill(source.DC, {0, 0, 2, 2}, RGB(255, 0, 0));
    Fill(source.DC, {2, 0, 4, 2}, RGB(0, 0, 255));
    TSurface target(8, 4, 32);

    // A plain copy that runs past the target's edge is clipped.
    EXPECT_TRUE(BitBlt(target.DC, 6, 3, 4, 2, source.DC, 0, 0, SRCCOPY));
    EXPECT_EQ(target.Color(6, 3), RGB(255, 0, 0));
    EXPECT_EQ(target.Color(7, 3), RGB(255, 0, 0));
    EXPECT_EQ(target.Color(5, 3), RGB(0, 0, 0));

    // Twice the size: each source pixel becomes 2 by 2.
    EXPECT_TRUE(StretchBlt(target.DC, 0, 0, 8, 4, source.DC, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(target.Color(3, 3), RGB(255, 0, 0));
    EXPECT_EQ(target.Color(4, 0), RGB(0, 0, 255));
    // Mirrored: blue comes first.
    EXPECT_TRUE(StretchBlt(target.DC, 4, 0, -4, 2, source.DC, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(target.Color(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(target.Color(3, 1), RGB(255, 0, 0));

    // Raster operations combine source and target.
    Fill(target.DC, {0, 0, 8, 4}, RGB(0, 255, 0));
    EXPECT_TRUE(BitBlt(target.DC, 0, 0, 4, 2, source.DC, 0, 0, SRCPAINT));
    EXPECT_EQ(target.Color(0, 0), RGB(255, 255, 0));
    EXPECT_TRUE(BitBlt(target.DC, 0, 0, 4, 2, source.DC, 0, 0, SRCINVERT));
    EXPECT_EQ(target.Color(0, 0), RGB(0, 255, 0));
    EXPECT_TRUE(BitBlt(target.DC, 0, 2, 8, 2, nullptr, 0, 0, WHITENESS));
    EXPECT_EQ(target.Color(7, 3), RGB(255, 255, 255));
    EXPECT_FALSE(BitBlt(target.DC, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
}

TEST_F(GdiTest, RasterOperationsAndSavedStatesComeBack) {
    TSurface surface(2, 1, 32);
    TSurface other(2, 1, 32);
    Fill(surface.DC, {0, 0, 2, 1}, RGB(255, 0, 0));
    EXPECT_EQ(SaveDC(surface.DC), 1);
    EXPECT_EQ(SetROP2(surface.DC, R2_XORPEN), R2_COPYPEN);
    SetTextColor(surface.DC, RGB(1, 2, 3));
    Fill(surface.DC, {0, 0, 1, 1}, RGB(255, 255, 0));
    EXPECT_EQ(surface.Color(0, 0), RGB(0, 255, 0));
    // A bitmap selected while saved goes back out on restore.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP loose = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_EQ(SelectObject(surface.DC, loose), surface.Bitmap);
    EXPECT_TRUE(RestoreDC(surface.DC, -1));
    EXPECT_TRUE(DeleteObject(loose));
    EXPECT_EQ(GetROP2(surface.DC), R2_COPYPEN);
    EXPECT_EQ(GetCurrentObject(surface.DC, OBJ_BITMAP), surface.Bitmap);
    EXPECT_EQ(SetTextColor(surface.DC, 0), RGB(0, 0, 0));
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
    EXPECT_EQ(extent.cy, 13);
    SetTextColor(surface.DC, RGB(0, 0, 0));
    SetBkMode(surface.DC, TRANSPARENT);
    RECT area{0, 0, 80, 30};
    EXPECT_EQ(DrawTextA(surface.DC, "Wide", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 13);
    int32_t left = 80;
    int32_t right = -1;
    int inked = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            const COLORREF color = surface.Color(x, y);
            ASSERT_TRUE(color == RGB(0, 0, 0) || color == RGB(255, 255, 255));
            if (color == RGB(0, 0, 0)) {
                ++inked;
                left = std::min(left, x);
                right = std::max(right, x);
                EXPECT_GE(y, (30 - 13) / 2);
                EXPECT_LT(y, (30 - 13) / 2 + 13);
            }
        }
    EXPECT_GT(inked, 20);
    // Centred: the margins on either side differ by a few pixels of side bearing at most.
    EXPECT_LE(std::abs(left - (79 - right)), 3) << left << " " << right;

    // An opaque line fills its cell with the background colour first.
    Fill(surface.DC, {0, 0, 80, 30}, RGB(255, 255, 255));
    SetBkMode(surface.DC, OPAQUE);
    SetBkColor(surface.DC, RGB(0, 0, 255));
    ASSERT_TRUE(TextOutA(surface.DC, 2, 2, "Wide", 4));
    EXPECT_EQ(surface.Color(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(surface.Color(2 + extent.cx, 2), RGB(255, 255, 255));

    const HFONT large = CreateFontA(-26, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "any");
    const HGDIOBJ old = SelectObject(surface.DC, large);
    SIZE bigger{};
    GetTextExtentPoint32A(surface.DC, "Wide", 4, &bigger);
    EXPECT_EQ(bigger.cy, 26);
    EXPECT_GT(bigger.cx, extent.cx);
    SelectObject(surface.DC, old);
    DeleteObject(large);
}

TEST_F(GdiTest, RowsMoveToAndFromPackedMemory) {
    TSurface surface(3, 2, 32);
    Fill(surface.DC, {0, 0, 3, 1}, RGB(10, 20, 30));
    // Bottom-up 24-bit rows of 3 pixels: 9 bytes padded to 12.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::array<uint8_t, 24> packed{};
    EXPECT_EQ(GetDIBits(surface.DC, surface.Bitmap, 0, 2, packed.data(), &info, DIB_RGB_COLORS), 2);
    // The top row is the second in memory.
    EXPECT_EQ((std::array{packed[12], packed[13], packed[14]}),
              (std::array<uint8_t, 3>{30, 20, 10}));
    EXPECT_EQ(packed[0], 0);

    packed.fill(0xFF);
    EXPECT_EQ(SetDIBits(surface.DC, surface.Bitmap, 0, 1, packed.data(), &info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(surface.Color(0, 1), RGB(255, 255, 255));
    EXPECT_EQ(surface.Color(0, 0), RGB(10, 20, 30));
}

TEST_F(GdiTest, BadShapesMakeNoSection) {
    struct TCase {
        int32_t Width;
        int32_t Height;
        uint16_t Bits;
    };
    const TCase cases[] = {{0, 1, 32}, {1, 0, 32},         {-2, 2, 24},       {4, 4, 16},
                           {1, 4, 1},  {65536, 65536, 32}, {1, INT32_MIN, 32}};
    for (const TCase& test : cases) {
        BITMAPINFO info{};
        info.bmiHeader = {
            sizeof(BITMAPINFOHEADER), test.Width, test.Height, 1, test.Bits, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = &info;
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
            << test.Width << "x" << test.Height << "x" << test.Bits;
        EXPECT_EQ(bits, nullptr);
    }
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    EXPECT_FALSE(DeleteDC(nullptr));
    EXPECT_EQ(FillRect(nullptr, nullptr, nullptr), 0);
}

} // namespace

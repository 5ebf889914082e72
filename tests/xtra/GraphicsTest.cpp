// The sprites' off-screen buffers: sections of each bit count made into a memory context with
// the header described, and freed again.

#include "xtra/DXGraphics.h"

#include <gtest/gtest.h>

namespace {

TEST(GraphicsTest, CreateDIBMakesASelectedSectionOfEachBitCount) {
    const int32_t baseline = platform::GdiObjectCount();
    for (const uint16_t bits : {uint16_t(8), uint16_t(24), uint16_t(32)}) {
        HBITMAP bitmap = nullptr;
        HDC dc = nullptr;
        BITMAPINFOHEADER header{};
        void* pixels = nullptr;
        ASSERT_TRUE(CreateDIB(6, 3, bits, bitmap, dc, header, pixels)) << bits;
        EXPECT_NE(pixels, nullptr);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), bitmap);
        EXPECT_EQ((std::array<int64_t, 11>{header.biSize, header.biWidth, header.biHeight,
                                           header.biPlanes, header.biBitCount, header.biCompression,
                                           header.biSizeImage, header.biXPelsPerMeter,
                                           header.biYPelsPerMeter, header.biClrUsed,
                                           header.biClrImportant}),
                  (std::array<int64_t, 11>{40, 6, 3, 1, bits, 0, 0, 1000, 1000, 0, 0}));
        FreeDIB(bitmap, dc);
        EXPECT_EQ(bitmap, nullptr);
        EXPECT_EQ(dc, nullptr);
    }

    // A section that cannot be made leaves the context, which FreeDIB frees.
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    BITMAPINFOHEADER header{};
    void* pixels = &header;
    EXPECT_FALSE(CreateDIB24(0, 3, bitmap, dc, header, pixels));
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_NE(dc, nullptr);
    FreeDIB(bitmap, dc);
    EXPECT_EQ(platform::GdiObjectCount(), baseline);
}

} // namespace

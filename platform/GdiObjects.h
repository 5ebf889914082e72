#pragma once

// The drawing objects of the process and the one table that holds them, shared by the handle,
// blit and text services (GdiObjects.cpp, GdiBlits.cpp, GdiText.cpp). Everything is used under
// Locked().

#include "platform/Gdi.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace platform::gdi {

constexpr size_t MaxPixelBytes = size_t(256) << 20;
constexpr int32_t DefaultFontHeight = 13;

// Pixels in memory: a bitmap's own or a packed bitmap the caller describes.
struct TPixels {
    int32_t Width = 0;
    int32_t Height = 0;
    uint16_t Bits = 32;
    bool TopDown = false;
    size_t Stride = 0;
    uint8_t* Data = nullptr;
    const RGBQUAD* Colors = nullptr;
    size_t ColorCount = 0;

    uint8_t* Row(int32_t y) const { return Data + size_t(TopDown ? y : Height - 1 - y) * Stride; }
    size_t PixelBytes() const { return Bits / 8; }

    void Set(int32_t x, int32_t y, COLORREF color) const { Write(Row(y), x, color); }

    // The colour of index `index` of an 8-bit section: black past the colour table.
    COLORREF Entry(uint8_t index) const {
        if (index >= ColorCount)
            return 0;
        const RGBQUAD& entry = Colors[index];
        return RGB(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
    }

    COLORREF Read(const uint8_t* row, int32_t x) const {
        switch (Bits) {
        case 8:
            return Entry(row[x]);
        case 24:
            row += size_t(x) * 3;
            return RGB(row[2], row[1], row[0]);
        default:
            row += size_t(x) * 4;
            return RGB(row[2], row[1], row[0]);
        }
    }

    void Write(uint8_t* row, int32_t x, COLORREF color) const {
        Encode(color, row + size_t(x) * PixelBytes());
    }

    // The bytes of one pixel of the colour; 32-bit pixels leave their fourth byte 0.
    void Encode(COLORREF color, uint8_t* pixel) const {
        switch (Bits) {
        case 8:
            pixel[0] = Nearest(color);
            break;
        case 24:
            pixel[0] = GetBValue(color);
            pixel[1] = GetGValue(color);
            pixel[2] = GetRValue(color);
            break;
        default:
            pixel[0] = GetBValue(color);
            pixel[1] = GetGValue(color);
            pixel[2] = GetRValue(color);
            pixel[3] = 0;
            break;
        }
    }

    uint8_t Nearest(COLORREF color) const {
        size_t best = 0;
        int64_t bestDistance = INT64_MAX;
        for (size_t i = 0; i < ColorCount; ++i) {
            const int64_t r = int64_t(Colors[i].rgbRed) - GetRValue(color);
            const int64_t g = int64_t(Colors[i].rgbGreen) - GetGValue(color);
            const int64_t b = int64_t(Colors[i].rgbBlue) - GetBValue(color);
            const int64_t distance = r * r + g * g + b * b;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return uint8_t(best);
    }
};

struct TBitmapObject {
    TPixels Shape;
    std::vector<uint8_t> Pixels;
    std::vector<RGBQUAD> Colors;
    HDC SelectedInto = nullptr;

    const TPixels& View() {
        Shape.Data = Pixels.data();
        Shape.Colors = Colors.data();
        Shape.ColorCount = Colors.size();
        return Shape;
    }
};

struct TBrushObject {
    COLORREF Color;
};

struct TFontObject {
    int32_t Height;
};

using TObject = std::variant<TBitmapObject, TBrushObject, TFontObject>;

struct TClip {
    int32_t Left;
    int32_t Top;
    int32_t Right;
    int32_t Bottom;
};

struct TContextState {
    HBITMAP Bitmap = nullptr;
    HFONT Font = nullptr;
    HBRUSH Brush = nullptr;
    COLORREF TextColor = RGB(0, 0, 0);
    COLORREF BackColor = RGB(255, 255, 255);
    int32_t BackMode = OPAQUE;
    int32_t Rop2 = R2_COPYPEN;
};

struct TContext {
    TContextState State;
    std::vector<TContextState> Saved;
    // The box of what was drawn since the last reset, while accumulating.
    bool Accumulate = false;
    TClip Bounds{};
    // The 1-by-1 bitmap a new context starts with.
    HBITMAP Own = nullptr;
    bool Screen = false;
};

// The one handle table of the process. Everything happens under its lock.
struct TGdi {
    std::recursive_mutex Lock;
    std::unordered_map<uintptr_t, TObject> Objects;
    std::unordered_map<uintptr_t, TContext> Contexts;
    uintptr_t Next = 0x10000;
    HFONT StockFont = nullptr;

    TGdi() {
        StockFont = HFONT(++Next);
        Objects.emplace(uintptr_t(StockFont), TFontObject{DefaultFontHeight});
    }

    HGDIOBJ Add(TObject object) {
        const uintptr_t id = ++Next;
        Objects.emplace(id, std::move(object));
        return HGDIOBJ(id);
    }

    template <class T>
    T* Find(HGDIOBJ handle) {
        const auto found = Objects.find(uintptr_t(handle));
        return found != Objects.end() ? std::get_if<T>(&found->second) : nullptr;
    }

    TContext* FindContext(HDC dc) {
        const auto found = Contexts.find(uintptr_t(dc));
        return found != Contexts.end() ? &found->second : nullptr;
    }

    TBitmapObject* Surface(TContext& context) { return Find<TBitmapObject>(context.State.Bitmap); }
};

TGdi& Gdi();

inline std::unique_lock<std::recursive_mutex> Locked() {
    return std::unique_lock(Gdi().Lock);
}

// Bytes of one row of a packed bitmap of this width and bit count.
inline size_t RowBytes(int32_t width, uint16_t bits) {
    return (size_t(width) * bits + 31) / 32 * 4;
}

inline bool SupportedBits(uint16_t bits) {
    return bits == 8 || bits == 24 || bits == 32;
}

inline TClip Intersection(const TClip& one, const TClip& other) {
    return {std::max(one.Left, other.Left), std::max(one.Top, other.Top),
            std::min(one.Right, other.Right), std::min(one.Bottom, other.Bottom)};
}

inline TClip Clipped(const TClip& area, const TPixels& bitmap) {
    return Intersection(area, {0, 0, bitmap.Width, bitmap.Height});
}

inline bool IsEmpty(const TClip& area) {
    return area.Left >= area.Right || area.Top >= area.Bottom;
}

inline TClip Union(const TClip& one, const TClip& other) {
    if (IsEmpty(one))
        return other;
    if (IsEmpty(other))
        return one;
    return {std::min(one.Left, other.Left), std::min(one.Top, other.Top),
            std::max(one.Right, other.Right), std::max(one.Bottom, other.Bottom)};
}

// Widens the context's bounds by `area` while it accumulates them.
void Touch(TContext& context, const TClip& area);
COLORREF BrushColor(const TContext& context);
// Fills the area, clipped to the bitmap, with the colour under the binary raster operation.
// Answers the pixels it covered.
TClip FillArea(const TPixels& bitmap, TClip area, COLORREF color, int32_t rop);
// A view of caller memory described by a header; false for a shape the platform does not draw.
bool PackedView(const BITMAPINFO* info, const void* bits, TPixels& view);

} // namespace platform::gdi

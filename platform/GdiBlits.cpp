/*
 * Moves and combines pixels between bitmaps, packed memory and solid colours for the drawing
 * calls. Each exported call takes the lock, resolves its handles through Gdi() and turns its
 * bitmaps into TPixels views; caller memory becomes such a view through PackedView. BitBlt,
 * StretchBlt and StretchDIBits then end in Stretch, FillRect in FillArea, and GetDIBits and
 * SetDIBits in CopyLines. Stretch and CopyLines leave the pixel format to a TConverter made for
 * that one call. Stretch and FillArea answer the rectangle they covered, which the callers hand to
 * Touch so that the context's bounds stay in step with the drawing.
 */
#include "platform/GdiObjects.h"

#include <array>
#include <cstring>

using namespace platform::gdi;

namespace {

// A binary raster operation (1 to 16) as a truth table over pen and destination bits.
uint32_t ApplyRop2(int32_t rop, uint32_t pen, uint32_t dest) {
    // The code less one is the table itself, one bit per pen and destination pair. R2_XORPEN is 7,
    // so the table is 6 (binary 0110): the two middle terms apply, ~pen & dest and pen & ~dest,
    // which together are pen ^ dest. R2_COPYPEN gives 12 (1100), which leaves just the pen.
    const uint32_t table = uint32_t(std::clamp(rop, 1, 16) - 1);
    uint32_t result = 0;
    if (table & 1)
        result |= ~pen & ~dest;
    if (table & 2)
        result |= ~pen & dest;
    if (table & 4)
        result |= pen & ~dest;
    if (table & 8)
        result |= pen & dest;
    // The complements set the top byte too; a COLORREF keeps it zero.
    return result & 0xFFFFFF;
}

// A ternary raster operation's code byte as a truth table over pattern, source and destination.
uint32_t ApplyRop3(uint8_t code, uint32_t pattern, uint32_t source, uint32_t dest) {
    uint32_t result = 0;
    // Bit `index` of the code is the result for one combination: 4 stands for a set pattern bit, 2
    // for source, 1 for destination. SRCAND has code 0x88, bits 3 and 7, so the result is set
    // where source and destination both are, whatever the pattern. All 24 colour bits are worked
    // out at once.
    for (uint32_t index = 0; index < 8; ++index) {
        if ((code >> index & 1) == 0)
            continue;
        const uint32_t p = index & 4 ? pattern : ~pattern;
        const uint32_t s = index & 2 ? source : ~source;
        const uint32_t d = index & 1 ? dest : ~dest;
        result |= p & s & d;
    }
    return result & 0xFFFFFF;
}

// Fills `count` pixels from `to` with the pixel's bytes, doubling what is already written.
void FillSpan(uint8_t* to, const uint8_t* pixel, size_t bytes, size_t count) {
    if (bytes == 1) {
        std::memset(to, pixel[0], count);
        return;
    }
    // The first pixel is written whatever the count is, so `count` must be at least 1; FillArea
    // makes sure of it by leaving early on an empty area.
    std::memcpy(to, pixel, bytes);
    // For 5 pixels the copies add 1, 2 and then 1, taking `done` from 1 to 2, 4 and 5. `more`
    // never passes `done`, so the two ranges don't overlap and memcpy is allowed.
    for (size_t done = 1; done < count;) {
        const size_t more = std::min(done, count - done);
        std::memcpy(to + done * bytes, to, more * bytes);
        done += more;
    }
}

// Turns pixels of one bitmap into pixels of another. The palette lookups of an 8-bit target
// are remembered: per index from an 8-bit source, else the last colour.
class TConverter {
public:
    // Both views are kept by reference and must outlive the converter. Its remembered lookups hold
    // only for these two colour tables, so it can't be reused for another pair. An index of -1
    // means not looked up yet.
    TConverter(const TPixels& target, const TPixels& source) : Target(target), Source(source) {
        Indexes.fill(-1);
    }

    // `count` pixels from `from` to `to`, each pointing at its first pixel.
    void Span(uint8_t* to, const uint8_t* from, size_t count) {
        if (Target.Bits == 24 && Source.Bits == 24) {
            std::memmove(to, from, count * 3);
            return;
        }
        // The unused fourth byte is cleared rather than carried over, as on the other paths that
        // write 32-bit pixels here.
        if (Target.Bits == 32 && Source.Bits == 32) {
            std::memmove(to, from, count * 4);
            for (size_t at = 3; at < count * 4; at += 4)
                to[at] = 0;
            return;
        }
        const size_t toBytes = Target.PixelBytes();
        const size_t fromBytes = Source.PixelBytes();
        // 24- and 32-bit pixels both start with blue, green and red, so three bytes move without
        // going through a COLORREF.
        if (toBytes >= 3 && fromBytes >= 3) {
            for (size_t x = 0; x < count; ++x, to += toBytes, from += fromBytes) {
                std::memcpy(to, from, 3);
                if (toBytes == 4)
                    to[3] = 0;
            }
            return;
        }
        // What is left has 8 bits on at least one side and needs a colour table for each pixel.
        for (size_t x = 0; x < count; ++x)
            Copy(to + x * toBytes, from + x * fromBytes);
    }

    void Copy(uint8_t* to, const uint8_t* from) {
        // An index only has meaning in its own colour table, so it is translated by colour even
        // when both sides have 8 bits. At most 256 nearest-colour searches are made, however many
        // pixels there are.
        if (Target.Bits == 8 && Source.Bits == 8) {
            int16_t& index = Indexes[*from];
            if (index < 0)
                index = Target.Nearest(Source.Entry(*from));
            *to = uint8_t(index);
            return;
        }
        Put(to, Color(from));
    }

    COLORREF Color(const uint8_t* from) const { return Source.Read(from, 0); }

    void Put(uint8_t* to, COLORREF color) {
        if (Target.Bits != 8) {
            Target.Encode(color, to);
            return;
        }
        // Neighbouring pixels often share a colour, so remembering a single one already saves many
        // searches of the table.
        if (color != LastColor) {
            LastColor = color;
            LastIndex = Target.Nearest(color);
        }
        *to = LastIndex;
    }

private:
    const TPixels& Target;
    const TPixels& Source;
    // Wider than a byte because 0 to 255 are all real indexes and -1 must stay apart from them.
    std::array<int16_t, 256> Indexes{};
    // CLR_INVALID has its top byte set, so no 24-bit colour matches it and the first Put does a
    // real lookup.
    COLORREF LastColor = CLR_INVALID;
    uint8_t LastIndex = 0;
};

// Nearest-pixel copy of the source rectangle onto the target rectangle, both clipped to their
// pixels; a negative size on either side mirrors that axis. Answers the target pixels it
// covered.
TClip Stretch(const TPixels& target, int32_t x, int32_t y, int32_t width, int32_t height,
              const TPixels& source, int32_t sx, int32_t sy, int32_t sourceWidth,
              int32_t sourceHeight, uint32_t rop, COLORREF pattern) {
    // Two negative sizes cancel out: mirroring depends on the signs differing, not on either one
    // alone.
    const bool mirrorX = (width < 0) != (sourceWidth < 0);
    const bool mirrorY = (height < 0) != (sourceHeight < 0);
    // 64 bits let the edges be added and a size of INT32_MIN be negated without overflow. The
    // product in `sourceOf` fits as well, even at the largest sizes.
    int64_t left = x;
    int64_t top = y;
    int64_t across = width;
    int64_t down = height;
    int64_t fromLeft = sx;
    int64_t fromTop = sy;
    int64_t fromAcross = sourceWidth;
    int64_t fromDown = sourceHeight;
    // A negative size extends to the left of x: x 20 with width -10 becomes left 10, across 10.
    // The same is done for the other three sizes, so all that follows sees positive sizes and the
    // two mirror flags.
    if (across < 0) {
        left += across;
        across = -across;
    }
    if (down < 0) {
        top += down;
        down = -down;
    }
    if (fromAcross < 0) {
        fromLeft += fromAcross;
        fromAcross = -fromAcross;
    }
    if (fromDown < 0) {
        fromTop += fromDown;
        fromDown = -fromDown;
    }
    if (across == 0 || down == 0 || fromAcross == 0 || fromDown == 0)
        return {};
    // The columns and rows of the target rectangle that fall on the target.
    const int64_t firstColumn = std::max<int64_t>(0, -left);
    // Columns count from the rectangle's left edge, not the bitmap's. With left -3, across 10 and
    // a target 5 wide, columns 3 to 7 remain and land on pixels 0 to 4.
    const int64_t endColumn = std::min<int64_t>(across, target.Width - left);
    const int64_t firstRow = std::max<int64_t>(0, -top);
    const int64_t endRow = std::min<int64_t>(down, target.Height - top);
    if (firstColumn >= endColumn || firstRow >= endRow)
        return {};
    // Takes the source pixel under the centre of the target pixel. Two source pixels stretched
    // over four give 0, 0, 1, 1; four shrunk to two give 1 and 3; equal sizes give `at` itself.
    // Clipping must not change `size` or `fromSize`, or a partly hidden image would be scaled
    // differently.
    const auto sourceOf = [](int64_t at, int64_t size, int64_t fromSize, bool mirror) {
        const int64_t from = (at * 2 + 1) * fromSize / (size * 2);
        return mirror ? fromSize - 1 - from : from;
    };
    // An unscaled, unmirrored row is one span of the source.
    const bool span = across == fromAcross && !mirrorX && rop == SRCCOPY;
    // The columns whose source pixel exists: fromLeft + column must lie from 0 to source.Width -
    // 1. The range may come out empty, which is checked before the span is copied.
    int64_t spanFirst = std::max(firstColumn, -fromLeft);
    int64_t spanEnd = std::min(endColumn, source.Width - fromLeft);
    // Otherwise each target column has its source column.
    std::vector<std::pair<int32_t, int32_t>> columns;
    // The mapping is the same for every row, so it is worked out once. Columns whose source falls
    // outside the source bitmap are left out, and their target pixels keep their value.
    if (!span) {
        columns.reserve(size_t(endColumn - firstColumn));
        for (int64_t column = firstColumn; column < endColumn; ++column) {
            const int64_t fx = fromLeft + sourceOf(column, across, fromAcross, mirrorX);
            if (fx >= 0 && fx < source.Width)
                columns.emplace_back(int32_t(left + column), int32_t(fx));
        }
    }
    const auto code = uint8_t(rop >> 16);
    const size_t toBytes = target.PixelBytes();
    const size_t fromBytes = source.PixelBytes();
    TConverter converter(target, source);
    for (int64_t row = firstRow; row < endRow; ++row) {
        // Rows may still be scaled or mirrored when `span` is set, as that flag is only about
        // columns. A row without a source row is left as it was.
        const int64_t fy = fromTop + sourceOf(row, down, fromDown, mirrorY);
        if (fy < 0 || fy >= source.Height)
            continue;
        uint8_t* to = target.Row(int32_t(top + row));
        const uint8_t* from = source.Row(int32_t(fy));
        if (span) {
            if (spanFirst < spanEnd)
                converter.Span(to + size_t(left + spanFirst) * toBytes,
                               from + size_t(fromLeft + spanFirst) * fromBytes,
                               size_t(spanEnd - spanFirst));
            continue;
        }
        // SRCCOPY goes through Copy, which can use the per-index memory; other operations need the
        // real colours of source and destination and so go through Color, Read and Put.
        for (const auto& [tx, fx] : columns) {
            uint8_t* pixel = to + size_t(tx) * toBytes;
            const uint8_t* fromPixel = from + size_t(fx) * fromBytes;
            if (rop == SRCCOPY)
                converter.Copy(pixel, fromPixel);
            else
                converter.Put(pixel, ApplyRop3(code, pattern, converter.Color(fromPixel),
                                               target.Read(pixel, 0)));
        }
    }
    // This is the target rectangle clipped to the target alone. It also takes in pixels skipped
    // for want of a source pixel.
    return {int32_t(left + firstColumn), int32_t(top + firstRow), int32_t(left + endColumn),
            int32_t(top + endRow)};
}

// Copies scan lines start .. start + lines - 1 (counted from the bottom) between a bitmap and
// packed memory that holds just those lines in its header's row order.
int32_t CopyLines(TBitmapObject& bitmap, uint32_t start, uint32_t lines, const void* bits,
                  const BITMAPINFO* info, bool toBitmap) {
    const TPixels& own = bitmap.View();
    if (info == nullptr || bits == nullptr || start >= uint32_t(own.Height))
        return 0;
    // Cuts the request at the top of the bitmap: with 10 rows, start 7 and 5 lines, 3 are copied.
    // Subtracting first avoids the overflow that start + lines could have.
    lines = std::min(lines, uint32_t(own.Height) - start);
    // The header may give the height of the whole image while the memory holds just these lines,
    // so a copy gets the line count as its height, with the row order's sign kept.
    BITMAPINFO shape = *info;
    shape.bmiHeader.biHeight = info->bmiHeader.biHeight < 0 ? -int32_t(lines) : int32_t(lines);
    TPixels memory;
    if (lines == 0 || !PackedView(&shape, bits, memory))
        return 0;
    // BITMAPINFO declares one colour entry, so the copy in `shape` has lost the rest of the table.
    // The view must point at the caller's own table instead.
    memory.Colors = info->bmiColors;
    // Reading a 24- or 32-bit bitmap into 8-bit memory is refused; only an 8-bit bitmap has
    // indexes to give.
    if (memory.Bits == 8 && !toBitmap && own.Bits != 8)
        return 0;
    const auto width = size_t(std::min(own.Width, memory.Width));
    TConverter converter = toBitmap ? TConverter(own, memory) : TConverter(memory, own);
    // Lines count from the bottom, Row from the top. For 10 rows, start 2 and 3 lines, bitmap rows
    // 7, 6, 5 pair with memory rows 2, 1, 0.
    for (uint32_t line = 0; line < lines; ++line) {
        uint8_t* bitmapRow = own.Row(own.Height - 1 - int32_t(start + line));
        uint8_t* memoryRow = memory.Row(int32_t(lines - 1 - line));
        // Reading 8 bits to 8 bits copies the raw indexes, because GetDIBits has already given the
        // caller the bitmap's own colour table.
        if (toBitmap)
            converter.Span(bitmapRow, memoryRow, width);
        else if (memory.Bits == 8)
            std::memmove(memoryRow, bitmapRow, width);
        else
            converter.Span(memoryRow, bitmapRow, width);
    }
    return int32_t(lines);
}

} // namespace

namespace platform::gdi {

// Callers pass any rectangle and get back the part on the bitmap, or an empty one when nothing was
// drawn.
TClip FillArea(const TPixels& bitmap, TClip area, COLORREF color, int32_t rop) {
    area = Clipped(area, bitmap);
    if (IsEmpty(area))
        return {};
    const size_t bytes = bitmap.PixelBytes();
    const size_t offset = size_t(area.Left) * bytes;
    const auto count = size_t(area.Right - area.Left);
    // A plain fill doesn't depend on the old pixels, so one row is built and copied to the others.
    if (rop == R2_COPYPEN) {
        uint8_t pixel[4] = {};
        bitmap.Encode(color, pixel);
        uint8_t* first = bitmap.Row(area.Top) + offset;
        FillSpan(first, pixel, bytes, count);
        for (int32_t y = area.Top + 1; y < area.Bottom; ++y)
            std::memcpy(bitmap.Row(y) + offset, first, count * bytes);
        return area;
    }
    // The operation works bit by bit, so each byte (each index of an 8-bit section) of the
    // destination has one result.
    std::array<std::array<uint8_t, 256>, 3> results{};
    // The tables are built once per fill, so the pixel loop only looks up bytes. With R2_XORPEN, a
    // colour byte of 0xFF turns 0x0F into 0xF0. For 8 bits the operation runs on the entry's
    // colour, not on the index, and the nearest entry to the result is stored. The three tables
    // follow the byte order blue, green, red.
    for (uint32_t value = 0; value < 256; ++value) {
        if (bitmap.Bits == 8) {
            results[0][value] = bitmap.Nearest(ApplyRop2(rop, color, bitmap.Entry(uint8_t(value))));
            continue;
        }
        results[0][value] = uint8_t(ApplyRop2(rop, GetBValue(color), value));
        results[1][value] = uint8_t(ApplyRop2(rop, GetGValue(color), value));
        results[2][value] = uint8_t(ApplyRop2(rop, GetRValue(color), value));
    }
    for (int32_t y = area.Top; y < area.Bottom; ++y) {
        uint8_t* pixel = bitmap.Row(y) + offset;
        for (size_t x = 0; x < count; ++x, pixel += bytes) {
            for (size_t byte = 0; byte < std::min<size_t>(bytes, 3); ++byte)
                pixel[byte] = results[byte][pixel[byte]];
            if (bytes == 4)
                pixel[3] = 0;
        }
    }
    return area;
}

// The view borrows both the pixels and the colour table, so `bits` and `info` must outlive it. The
// size of the memory can't be checked here; the caller vouches for it. On false the view is left
// as it was.
bool PackedView(const BITMAPINFO* info, const void* bits, TPixels& view) {
    if (info == nullptr || bits == nullptr)
        return false;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // INT32_MIN is refused because its negation, needed below for the height, doesn't fit in an
    // int32_t.
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN ||
        !SupportedBits(header.biBitCount) || header.biCompression != BI_RGB)
        return false;
    view.Width = header.biWidth;
    view.Height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    view.TopDown = header.biHeight < 0;
    view.Bits = header.biBitCount;
    view.Stride = RowBytes(view.Width, view.Bits);
    view.Data = static_cast<uint8_t*>(const_cast<void*>(bits));
    view.Colors = info->bmiColors;
    view.ColorCount =
        view.Bits == 8 ? (header.biClrUsed == 0 ? 256 : std::min(header.biClrUsed, 256u)) : 0;
    return true;
}

} // namespace platform::gdi

extern "C" {

int32_t WINAPI GetDIBits(HDC, HBITMAP handle, uint32_t start, uint32_t lines, void* bits,
                         BITMAPINFO* info, uint32_t) {
    auto lock = Locked();
    TBitmapObject* bitmap = Gdi().Find<TBitmapObject>(handle);
    if (bitmap == nullptr || info == nullptr)
        return 0;
    const TPixels& own = bitmap->View();
    // The size query: a bit count already in the header is kept and the rest is overwritten, with
    // a positive height. A row of 5 pixels at 24 bits counts as 16 bytes, 15 padded to 4.
    if (bits == nullptr) {
        BITMAPINFOHEADER& header = info->bmiHeader;
        const uint16_t count = header.biBitCount != 0 ? header.biBitCount : own.Bits;
        header = {sizeof(BITMAPINFOHEADER),
                  own.Width,
                  own.Height,
                  1,
                  count,
                  BI_RGB,
                  uint32_t(RowBytes(own.Width, count) * size_t(own.Height)),
                  0,
                  0,
                  0,
                  0};
        return 1;
    }
    // The caller's `info` must have room for the bitmap's whole colour table, not just the one
    // declared entry.
    if (info->bmiHeader.biBitCount == 8 && own.Bits == 8)
        std::ranges::copy(bitmap->Colors, info->bmiColors);
    return CopyLines(*bitmap, start, lines, bits, info, false);
}

int32_t WINAPI SetDIBits(HDC, HBITMAP handle, uint32_t start, uint32_t lines, const void* bits,
                         const BITMAPINFO* info, uint32_t) {
    auto lock = Locked();
    TBitmapObject* bitmap = Gdi().Find<TBitmapObject>(handle);
    return bitmap != nullptr ? CopyLines(*bitmap, start, lines, bits, info, true) : 0;
}

bool WINAPI BitBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, HDC source,
                   int32_t sourceX, int32_t sourceY, uint32_t rop) {
    // Takes no lock of its own, since StretchBlt does. Passing the same size for both sides means
    // no scaling, and negative sizes cancel instead of mirroring.
    return StretchBlt(target, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

bool WINAPI StretchBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, HDC source,
                       int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
                       uint32_t rop) {
    auto lock = Locked();
    TGdi& gdi = Gdi();
    TContext* to = gdi.FindContext(target);
    TBitmapObject* toBitmap = to != nullptr ? gdi.Surface(*to) : nullptr;
    if (toBitmap == nullptr)
        return false;
    // Operations that ignore the source need none.
    const auto code = uint8_t(rop >> 16);
    // The source matters when flipping its bit changes the result, so code bits 2, 3, 6 and 7 are
    // compared with bits 0, 1, 4 and 5. SRCCOPY (0xCC) compares 0x33 with 0 and needs a source;
    // BLACKNESS (0x00) and WHITENESS (0xFF) compare equal.
    const bool usesSource = ((code >> 2) & 0x33) != (code & 0x33);
    TContext* from = gdi.FindContext(source);
    TBitmapObject* fromBitmap = from != nullptr ? gdi.Surface(*from) : nullptr;
    if (fromBitmap == nullptr && usesSource)
        return false;
    // A copy within one bitmap reads a snapshot, so overlapping areas come out whole.
    TBitmapObject snapshot;
    if (fromBitmap == toBitmap) {
        snapshot.Shape = toBitmap->Shape;
        snapshot.Pixels = toBitmap->Pixels;
        snapshot.Colors = toBitmap->Colors;
        fromBitmap = &snapshot;
    }
    // Without a source the target's own view fills the parameter; the operation's result doesn't
    // depend on what is read from it.
    const TPixels& sourcePixels = fromBitmap != nullptr ? fromBitmap->View() : toBitmap->View();
    Touch(*to, Stretch(toBitmap->View(), x, y, width, height, sourcePixels, sourceX, sourceY,
                       sourceWidth, sourceHeight, rop, BrushColor(*to)));
    return true;
}

int32_t WINAPI StretchDIBits(HDC target, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                             int32_t sourceHeight, const void* bits, const BITMAPINFO* info,
                             uint32_t, uint32_t rop) {
    auto lock = Locked();
    TGdi& gdi = Gdi();
    TContext* to = gdi.FindContext(target);
    TBitmapObject* toBitmap = to != nullptr ? gdi.Surface(*to) : nullptr;
    TPixels source;
    if (toBitmap == nullptr || !PackedView(info, bits, source))
        return 0;
    Touch(*to, Stretch(toBitmap->View(), x, y, width, height, source, sourceX, sourceY, sourceWidth,
                       sourceHeight, rop, BrushColor(*to)));
    // The source height asked for, even when clipping left fewer rows or none to draw.
    return std::abs(sourceHeight);
}

int32_t WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    auto lock = Locked();
    TGdi& gdi = Gdi();
    TContext* context = gdi.FindContext(dc);
    TBitmapObject* bitmap = context != nullptr ? gdi.Surface(*context) : nullptr;
    const TBrushObject* fill = gdi.Find<TBrushObject>(brush);
    if (bitmap == nullptr || rect == nullptr || fill == nullptr)
        return 0;
    // Uses the brush passed in, not the one selected into the context, but does apply the
    // context's raster operation. A rectangle wholly off the bitmap still counts as success.
    Touch(*context, FillArea(bitmap->View(), {rect->left, rect->top, rect->right, rect->bottom},
                             fill->Color, context->State.Rop2));
    return 1;
}

} // extern "C"

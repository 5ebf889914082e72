/*
 * Carries out GDI drawing calls in memory, on 8-, 24- and 32-bit bitmaps, with FreeType for text.
 * The exported functions work under one process-wide lock: they look handles up in a table, take a
 * view of the pixels and pass it to the fill, stretch, line-copy or text routines. The drawing
 * routines answer the box they covered, which goes into the context's bounds while these are
 * accumulated. A bitmap is drawn on through the context it is selected into, and belongs to one
 * context at a time. Views borrow their memory and must not outlive it.
 */
#include "platform/Gdi.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace {

// 256 MiB, the most that one bitmap's pixels may take.
constexpr size_t MaxPixelBytes = size_t(256) << 20;
// The line height in pixels of the stock font, of fonts asked for with height 0, and of contexts
// whose font no longer exists.
constexpr int32_t DefaultFontHeight = 13;

// Pixels in memory: a bitmap's own or a packed bitmap the caller describes.
struct TPixels {
    int32_t Width = 0;
    // Positive also for top-down bitmaps, whose row order is kept in TopDown.
    int32_t Height = 0;
    uint16_t Bits = 32;
    bool TopDown = false;
    size_t Stride = 0;
    // Borrowed, like Colors: the view frees neither.
    uint8_t* Data = nullptr;
    const RGBQUAD* Colors = nullptr;
    size_t ColorCount = 0;

    // y counts from the top in both row orders. In a bottom-up bitmap of height 10, row 0
    // therefore starts 9 strides into the memory.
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

    // Pixels lie in memory as blue, green, red, so red is the third byte. The fourth byte of a
    // 32-bit pixel is ignored.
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

    // Searches the whole colour table for the smallest squared distance. Among equal distances the
    // lowest index wins, and an empty table answers 0. The cost per call is why callers remember
    // results.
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

// Owns the pixels and the colour table. Shape only describes them, and its pointers are current
// only after View.
struct TBitmapObject {
    TPixels Shape;
    std::vector<uint8_t> Pixels;
    std::vector<RGBQUAD> Colors;
    // The context that holds the bitmap, null while it is free. It blocks a second selection and
    // deletion.
    HDC SelectedInto = nullptr;

    // Sets the pointers anew on each call, because after the object has been moved or copied those
    // in Shape may still point at other storage.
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
    // Height of a text line in pixels, not the em size that FreeType is given.
    int32_t Height;
};

using TObject = std::variant<TBitmapObject, TBrushObject, TFontObject>;

// Right and Bottom are the first column and row not covered, so equal or crossed edges mean an
// empty area.
struct TClip {
    int32_t Left;
    int32_t Top;
    int32_t Right;
    int32_t Bottom;
};

// What SaveDC copies. It holds handles only, so a saved state keeps no object alive.
struct TContextState {
    HBITMAP Bitmap = nullptr;
    HFONT Font = nullptr;
    // While this is null, operations with a pattern use white.
    HBRUSH Brush = nullptr;
    COLORREF TextColor = RGB(0, 0, 0);
    COLORREF BackColor = RGB(255, 255, 255);
    int32_t BackMode = OPAQUE;
    int32_t Rop2 = R2_COPYPEN;
};

struct TContext {
    TContextState State;
    // Level 1 is at index 0.
    std::vector<TContextState> Saved;
    // The box of what was drawn since the last reset, while accumulating.
    bool Accumulate = false;
    TClip Bounds{};
    // The 1-by-1 bitmap a new context starts with.
    HBITMAP Own = nullptr;
    // Set for contexts from GetDC. ReleaseDC ends only these and DeleteDC only the others.
    bool Screen = false;
};

// The one handle table of the process. Everything happens under its lock.
struct TGdi {
    // Recursive, so that a function holding it may call another that takes it.
    std::recursive_mutex Lock;
    // Adding entries does not move the existing ones, so a pointer from Find stays valid until its
    // own entry is erased.
    std::unordered_map<uintptr_t, TObject> Objects;
    std::unordered_map<uintptr_t, TContext> Contexts;
    // Objects and contexts draw from one counter, so a handle value never names both.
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

    // Answers null for an unknown handle and for one of another kind, so callers need a single
    // test.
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

TGdi& Gdi() {
    static TGdi gdi;
    return gdi;
}

// The result must be kept in a variable for the whole call; dropped at once, it would unlock at
// once.
std::unique_lock<std::recursive_mutex> Locked() {
    return std::unique_lock(Gdi().Lock);
}

// A binary raster operation (1 to 16) as a truth table over pen and destination bits.
uint32_t ApplyRop2(int32_t rop, uint32_t pen, uint32_t dest) {
    // The operation's number less one is the table itself: R2_COPYPEN is 13, so 12 sets the two
    // cases where the pen bit is 1, and the result is the pen. Clamping keeps other numbers within
    // the table.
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
    // The complements also set the top byte, which is not part of a colour.
    return result & 0xFFFFFF;
}

// A ternary raster operation's code byte as a truth table over pattern, source and destination.
uint32_t ApplyRop3(uint8_t code, uint32_t pattern, uint32_t source, uint32_t dest) {
    uint32_t result = 0;
    // Each index is one combination of bits: 4 for the pattern, 2 for the source, 1 for the
    // destination. SRCCOPY's code 0xCC sets indexes 2, 3, 6 and 7, exactly those with the source
    // bit, so the source comes through.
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

// Bytes of one row of a packed bitmap of this width and bit count.
size_t RowBytes(int32_t width, uint16_t bits) {
    // Rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which take 4
    // words or 16 bytes.
    return (size_t(width) * bits + 31) / 32 * 4;
}

bool SupportedBits(uint16_t bits) {
    return bits == 8 || bits == 24 || bits == 32;
}

// Fills `count` pixels from `to` with the pixel's bytes, doubling what is already written.
void FillSpan(uint8_t* to, const uint8_t* pixel, size_t bytes, size_t count) {
    if (bytes == 1) {
        std::memset(to, pixel[0], count);
        return;
    }
    // The first pixel is written unconditionally, so `count` must be at least 1.
    std::memcpy(to, pixel, bytes);
    // Five pixels take copies of 1, 2 and 1. A copy is never longer than the part already written,
    // so the two ranges do not overlap, as memcpy requires.
    for (size_t done = 1; done < count;) {
        const size_t more = std::min(done, count - done);
        std::memcpy(to + done * bytes, to, more * bytes);
        done += more;
    }
}

// Areas that do not meet give crossed edges, which IsEmpty recognises.
TClip Intersection(const TClip& one, const TClip& other) {
    return {std::max(one.Left, other.Left), std::max(one.Top, other.Top),
            std::min(one.Right, other.Right), std::min(one.Bottom, other.Bottom)};
}

TClip Clipped(const TClip& area, const TPixels& bitmap) {
    return Intersection(area, {0, 0, bitmap.Width, bitmap.Height});
}

bool IsEmpty(const TClip& area) {
    return area.Left >= area.Right || area.Top >= area.Bottom;
}

// An empty box is left out instead of merged, otherwise its zeros would stretch the result to the
// origin.
TClip Union(const TClip& one, const TClip& other) {
    if (IsEmpty(one))
        return other;
    if (IsEmpty(other))
        return one;
    return {std::min(one.Left, other.Left), std::min(one.Top, other.Top),
            std::max(one.Right, other.Right), std::max(one.Bottom, other.Bottom)};
}

// Answers the pixels it covered.
TClip FillArea(const TPixels& bitmap, TClip area, COLORREF color, int32_t rop) {
    // Nothing further down checks bounds, so the area must lie within the bitmap from here on.
    area = Clipped(area, bitmap);
    if (IsEmpty(area))
        return {};
    const size_t bytes = bitmap.PixelBytes();
    const size_t offset = size_t(area.Left) * bytes;
    const auto count = size_t(area.Right - area.Left);
    // The colour is encoded once and one row is filled; the others are copies of it. For an 8-bit
    // bitmap this means a single palette search.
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
    for (uint32_t value = 0; value < 256; ++value) {
        if (bitmap.Bits == 8) {
            // The operation is applied to the colour behind the index, and the result is matched
            // to the palette again. The table limits this to 256 searches, however large the area.
            results[0][value] = bitmap.Nearest(ApplyRop2(rop, color, bitmap.Entry(uint8_t(value))));
            continue;
        }
        // Table 0 is for blue, because that is a pixel's first byte in memory.
        results[0][value] = uint8_t(ApplyRop2(rop, GetBValue(color), value));
        results[1][value] = uint8_t(ApplyRop2(rop, GetGValue(color), value));
        results[2][value] = uint8_t(ApplyRop2(rop, GetRValue(color), value));
    }
    for (int32_t y = area.Top; y < area.Bottom; ++y) {
        uint8_t* pixel = bitmap.Row(y) + offset;
        for (size_t x = 0; x < count; ++x, pixel += bytes) {
            for (size_t byte = 0; byte < std::min<size_t>(bytes, 3); ++byte)
                pixel[byte] = results[byte][pixel[byte]];
            // Written as 0 here too, as Encode does, so both ways of filling leave the same bytes.
            if (bytes == 4)
                pixel[3] = 0;
        }
    }
    return area;
}

// Turns pixels of one bitmap into pixels of another. The palette lookups of an 8-bit target
// are remembered: per index from an 8-bit source, else the last colour.
class TConverter {
public:
    // Keeps references, so both views must outlive the converter.
    TConverter(const TPixels& target, const TPixels& source) : Target(target), Source(source) {
        // -1 marks a source index whose match has not been looked up yet.
        Indexes.fill(-1);
    }

    // `count` pixels from `from` to `to`, each pointing at its first pixel.
    void Span(uint8_t* to, const uint8_t* from, size_t count) {
        // Equal layouts need no decoding. memmove allows the two ranges to overlap.
        if (Target.Bits == 24 && Source.Bits == 24) {
            std::memmove(to, from, count * 3);
            return;
        }
        if (Target.Bits == 32 && Source.Bits == 32) {
            std::memmove(to, from, count * 4);
            // Whatever the source holds in the fourth byte is not passed on.
            for (size_t at = 3; at < count * 4; at += 4)
                to[at] = 0;
            return;
        }
        const size_t toBytes = Target.PixelBytes();
        const size_t fromBytes = Source.PixelBytes();
        if (toBytes >= 3 && fromBytes >= 3) {
            for (size_t x = 0; x < count; ++x, to += toBytes, from += fromBytes) {
                // 24- and 32-bit pixels share their first three bytes, so no colour has to be
                // built.
                std::memcpy(to, from, 3);
                if (toBytes == 4)
                    to[3] = 0;
            }
            return;
        }
        for (size_t x = 0; x < count; ++x)
            Copy(to + x * toBytes, from + x * fromBytes);
    }

    void Copy(uint8_t* to, const uint8_t* from) {
        if (Target.Bits == 8 && Source.Bits == 8) {
            // Filled on the first use of each source index: a row with 1000 pixels in 5 colours
            // costs 5 palette searches.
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
        // Colours have 24 bits and CLR_INVALID has its top byte set, so the first colour is always
        // looked up. Runs of one colour then cost one search.
        if (color != LastColor) {
            LastColor = color;
            LastIndex = Target.Nearest(color);
        }
        *to = LastIndex;
    }

private:
    const TPixels& Target;
    const TPixels& Source;
    std::array<int16_t, 256> Indexes{};
    COLORREF LastColor = CLR_INVALID;
    uint8_t LastIndex = 0;
};

// ---------------------------------------------------------------------------------------------
// Text: the built-in face, drawn without smoothing.

struct TFace {
    // If the library or the font cannot be loaded, Face stays null. Text then measures 0 wide and
    // draws nothing, without an error.
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;

    TFace() {
        if (FT_Init_FreeType(&Library) != 0)
            return;
        const std::string path = FontPath();
        if (path.empty() || FT_New_Face(Library, path.c_str(), 0, &Face) != 0)
            Face = nullptr;
    }
    ~TFace() {
        // The face belongs to the library and has to go first.
        if (Face != nullptr)
            FT_Done_Face(Face);
        if (Library != nullptr)
            FT_Done_FreeType(Library);
    }

    // QUILLON_FONT names a font file; otherwise the system's match for the built-in face.
    static std::string FontPath() {
        // An empty variable counts as unset.
        if (const char* chosen = std::getenv("QUILLON_FONT"); chosen != nullptr && *chosen)
            return chosen;
        std::string path;
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (config == nullptr)
            return path;
        FcPattern* pattern =
            FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:style=Book"));
        // Both substitutions must come before the match, which expects a completed pattern.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* file = nullptr;
            // The file name belongs to the matched pattern, so it is copied into `path` before the
            // pattern is destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
                path = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        FcConfigDestroy(config);
        return path;
    }

    // Sizes the face so that a line of text is `height` pixels; answers the ascent.
    int32_t Size(int32_t height) {
        // The descender is negative, so this is the full line height in font units.
        const int32_t span = Face->ascender - Face->descender;
        const int32_t em = std::max(1, span > 0 ? height * Face->units_per_EM / span : height);
        FT_Set_Pixel_Sizes(Face, 0, FT_UInt(em));
        // FreeType gives the ascender in 64ths of a pixel; adding 32 rounds to the nearest pixel,
        // so 680 becomes 11.
        return int32_t((Face->size->metrics.ascender + 32) >> 6);
    }
};

// One face serves all contexts and keeps the last size set, so it is used only under the lock and
// sized before each use.
TFace& Face() {
    static TFace face;
    return face;
}

// A font may be deleted while it is selected; the default height then takes its place.
int32_t FontHeight(TContext& context) {
    const TFontObject* font = Gdi().Find<TFontObject>(context.State.Font);
    return font != nullptr ? font->Height : DefaultFontHeight;
}

// Width of the text in the current font; 0 without a face.
int32_t TextWidth(TContext& context, std::string_view text) {
    TFace& face = Face();
    if (face.Face == nullptr)
        return 0;
    face.Size(FontHeight(context));
    int32_t width = 0;
    // Each byte is taken as one character code from 0 to 255. The cast to unsigned keeps bytes
    // from 0x80 up from turning into huge codes.
    for (const char c : text) {
        // A character that cannot be loaded adds no width, just as DrawLine moves on without
        // advancing for it.
        if (FT_Load_Char(face.Face, FT_ULong(uint8_t(c)), FT_LOAD_TARGET_MONO) == 0)
            width += int32_t(face.Face->glyph->advance.x >> 6);
    }
    return width;
}

// Draws the text with its line's top-left corner at (x, y), clipped to `clip`. Answers the box
// of what it drew.
TClip DrawLine(TContext& context, const TPixels& bitmap, int32_t x, int32_t y,
               std::string_view text, TClip clip) {
    // Set does not check bounds, so the clip has to lie within the bitmap before any glyph is
    // drawn.
    clip = Clipped(clip, bitmap);
    const int32_t height = FontHeight(context);
    TClip drawn{};
    // The background goes in first, as one box as wide as the text, so the glyphs lie on top. It
    // is a plain copy, whatever raster operation the context has set.
    if (context.State.BackMode == OPAQUE) {
        const int32_t width = TextWidth(context, text);
        drawn = FillArea(bitmap,
                         {std::max(x, clip.Left), std::max(y, clip.Top),
                          std::min(x + width, clip.Right), std::min(y + height, clip.Bottom)},
                         context.State.BackColor, R2_COPYPEN);
    }
    TFace& face = Face();
    if (face.Face == nullptr)
        return drawn;
    // Glyphs are placed from the baseline, which lies one ascent below the top of the line.
    const int32_t baseline = y + face.Size(height);
    int32_t pen = x;
    for (const char c : text) {
        if (FT_Load_Char(face.Face, FT_ULong(uint8_t(c)),
                         FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
            continue;
        const FT_GlyphSlot glyph = face.Face->glyph;
        const FT_Bitmap& shape = glyph->bitmap;
        const int32_t left = pen + glyph->bitmap_left;
        // bitmap_top counts upwards from the baseline: with the baseline at 20 and a value of 9
        // the glyph's first row is 11.
        const int32_t top = baseline - glyph->bitmap_top;
        // Adds the glyph's whole clipped box, including pixels that are off. A glyph fully outside
        // the clip gives crossed edges and adds nothing.
        drawn = Union(
            drawn, Intersection({left, top, left + int32_t(shape.width), top + int32_t(shape.rows)},
                                clip));
        for (uint32_t row = 0; row < shape.rows; ++row) {
            const int32_t py = top + int32_t(row);
            if (py < clip.Top || py >= clip.Bottom)
                continue;
            // The pitch is signed, and the row number is made signed too, so a negative pitch
            // steps backwards correctly.
            const uint8_t* bits = shape.buffer + ptrdiff_t(row) * shape.pitch;
            for (uint32_t column = 0; column < shape.width; ++column) {
                const int32_t px = left + int32_t(column);
                if (px < clip.Left || px >= clip.Right)
                    continue;
                // One-bit shapes pack 8 pixels to a byte with the leftmost in the highest bit:
                // column 10 is bit 5 of byte 1. Other shapes have one byte per pixel and are cut
                // at half coverage.
                const bool on = shape.pixel_mode == FT_PIXEL_MODE_MONO
                                    ? (bits[column / 8] >> (7 - column % 8) & 1) != 0
                                    : bits[column] >= 128;
                if (on)
                    bitmap.Set(px, py, context.State.TextColor);
            }
        }
        // Advances come in 64ths of a pixel and are cut to whole pixels, the same way as in
        // TextWidth, so the drawn and the measured widths agree.
        pen += int32_t(glyph->advance.x >> 6);
    }
    return drawn;
}

// The context gets a black 1-by-1 bitmap of 32 bits, so it has a surface before the caller selects
// one.
HDC NewContext(bool screen) {
    TGdi& gdi = Gdi();
    TBitmapObject own;
    own.Shape.Width = own.Shape.Height = 1;
    own.Shape.Stride = 4;
    own.Pixels.assign(4, 0);
    const HBITMAP ownBitmap = gdi.Add(std::move(own));
    const uintptr_t id = ++gdi.Next;
    TContext& context = gdi.Contexts[id];
    context.Own = ownBitmap;
    context.Screen = screen;
    context.State.Bitmap = ownBitmap;
    context.State.Font = gdi.StockFont;
    // Marks the bitmap as in use, which keeps it from being deleted or selected elsewhere while it
    // is the context's surface.
    gdi.Find<TBitmapObject>(ownBitmap)->SelectedInto = HDC(id);
    return HDC(id);
}

void DeleteContext(HDC dc) {
    TGdi& gdi = Gdi();
    TContext* context = gdi.FindContext(dc);
    if (context == nullptr)
        return;
    // A bitmap of the caller's outlives the context and can be selected elsewhere or deleted from
    // now on.
    if (TBitmapObject* selected = gdi.Surface(*context); selected != nullptr)
        selected->SelectedInto = nullptr;
    // Copied out first, because erasing the context ends the life of what `context` points to.
    const HBITMAP own = context->Own;
    gdi.Contexts.erase(uintptr_t(dc));
    gdi.Objects.erase(uintptr_t(own));
}

// Selects a bitmap into a context; the old one is free again.
bool SelectBitmap(TContext& context, HDC dc, HBITMAP bitmap) {
    TGdi& gdi = Gdi();
    TBitmapObject* object = gdi.Find<TBitmapObject>(bitmap);
    // Selecting a bitmap again into the context that already holds it is allowed.
    if (object == nullptr || (object->SelectedInto != nullptr && object->SelectedInto != dc))
        return false;
    // The old bitmap is released before the new one is marked. In the other order, selecting the
    // same bitmap again would leave it marked as free.
    if (TBitmapObject* old = gdi.Surface(context); old != nullptr)
        old->SelectedInto = nullptr;
    object->SelectedInto = dc;
    context.State.Bitmap = bitmap;
    return true;
}

void Touch(TContext& context, const TClip& area) {
    if (context.Accumulate)
        context.Bounds = Union(context.Bounds, area);
}

// Answers white when no brush is selected or the selected one has been deleted.
COLORREF BrushColor(const TContext& context) {
    const TBrushObject* brush = Gdi().Find<TBrushObject>(context.State.Brush);
    return brush != nullptr ? brush->Color : RGB(255, 255, 255);
}

// Nearest-pixel copy of the source rectangle onto the target rectangle, both clipped to their
// pixels; a negative size on either side mirrors that axis. Answers the target pixels it
// covered.
TClip Stretch(const TPixels& target, int32_t x, int32_t y, int32_t width, int32_t height,
              const TPixels& source, int32_t sx, int32_t sy, int32_t sourceWidth,
              int32_t sourceHeight, uint32_t rop, COLORREF pattern) {
    // Negative sizes on both sides cancel out, so the axis is mirrored only when one of them is
    // negative.
    const bool mirrorX = (width < 0) != (sourceWidth < 0);
    const bool mirrorY = (height < 0) != (sourceHeight < 0);
    // 64 bits, so that adding and negating any 32-bit position and size cannot overflow.
    int64_t left = x;
    int64_t top = y;
    int64_t across = width;
    int64_t down = height;
    int64_t fromLeft = sx;
    int64_t fromTop = sy;
    int64_t fromAcross = sourceWidth;
    int64_t fromDown = sourceHeight;
    // A negative width extends to the left of x: x = 10 with width -4 covers columns 6 to 9. The
    // other three sizes are turned round likewise.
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
    // Leaves before sourceOf, which divides by the target size.
    if (across == 0 || down == 0 || fromAcross == 0 || fromDown == 0)
        return {};
    // The columns and rows of the target rectangle that fall on the target.
    const int64_t firstColumn = std::max<int64_t>(0, -left);
    // Columns count from the rectangle's own left edge: 10 columns from x = -3 on a target 5 wide
    // leave columns 3 to 7.
    const int64_t endColumn = std::min<int64_t>(across, target.Width - left);
    const int64_t firstRow = std::max<int64_t>(0, -top);
    const int64_t endRow = std::min<int64_t>(down, target.Height - top);
    if (firstColumn >= endColumn || firstRow >= endRow)
        return {};
    const auto sourceOf = [](int64_t at, int64_t size, int64_t fromSize, bool mirror) {
        // Takes the source pixel under the middle of the target pixel: shrinking 4 columns to 2
        // picks 1 and 3. With equal sizes the result is `at` itself.
        const int64_t from = (at * 2 + 1) * fromSize / (size * 2);
        return mirror ? fromSize - 1 - from : from;
    };
    // An unscaled, unmirrored row is one span of the source.
    const bool span = across == fromAcross && !mirrorX && rop == SRCCOPY;
    // The span is cut to the source as well: with fromLeft = -2 it begins at column 2, and the
    // target pixels before it keep their content.
    int64_t spanFirst = std::max(firstColumn, -fromLeft);
    int64_t spanEnd = std::min(endColumn, source.Width - fromLeft);
    // Otherwise each target column has its source column.
    std::vector<std::pair<int32_t, int32_t>> columns;
    if (!span) {
        columns.reserve(size_t(endColumn - firstColumn));
        for (int64_t column = firstColumn; column < endColumn; ++column) {
            const int64_t fx = fromLeft + sourceOf(column, across, fromAcross, mirrorX);
            // Target columns whose source lies outside the bitmap are left out, so they stay
            // unchanged.
            if (fx >= 0 && fx < source.Width)
                columns.emplace_back(int32_t(left + column), int32_t(fx));
        }
    }
    // The truth table is in bits 16 to 23: SRCCOPY is 0x00CC0020 and gives 0xCC.
    const auto code = uint8_t(rop >> 16);
    const size_t toBytes = target.PixelBytes();
    const size_t fromBytes = source.PixelBytes();
    // One converter for all rows, so that palette matches found in one row serve the next.
    TConverter converter(target, source);
    for (int64_t row = firstRow; row < endRow; ++row) {
        // Rows are mapped in span mode too, so an image scaled or mirrored only vertically still
        // copies whole rows.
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
        for (const auto& [tx, fx] : columns) {
            uint8_t* pixel = to + size_t(tx) * toBytes;
            const uint8_t* fromPixel = from + size_t(fx) * fromBytes;
            // Other operations also need the pixel that is there now, which is read before it is
            // overwritten.
            if (rop == SRCCOPY)
                converter.Copy(pixel, fromPixel);
            else
                converter.Put(pixel, ApplyRop3(code, pattern, converter.Color(fromPixel),
                                               target.Read(pixel, 0)));
        }
    }
    // The target rectangle as clipped to the target, including pixels skipped because their source
    // lay outside.
    return {int32_t(left + firstColumn), int32_t(top + firstRow), int32_t(left + endColumn),
            int32_t(top + endRow)};
}

// A view of caller memory described by a header; false for a shape the platform does not draw.
bool PackedView(const BITMAPINFO* info, const void* bits, TPixels& view) {
    if (info == nullptr || bits == nullptr)
        return false;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // INT32_MIN has no positive counterpart, so it is refused before the height is negated.
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN ||
        !SupportedBits(header.biBitCount) || header.biCompression != BI_RGB)
        return false;
    view.Width = header.biWidth;
    view.Height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    view.TopDown = header.biHeight < 0;
    view.Bits = header.biBitCount;
    view.Stride = RowBytes(view.Width, view.Bits);
    // The cast serves sources and destinations alike. When the caller's memory is const, the view
    // may only be read.
    view.Data = static_cast<uint8_t*>(const_cast<void*>(bits));
    view.Colors = info->bmiColors;
    // A count of 0 stands for the full table of 256 colours, and larger counts are cut to 256.
    // Deeper formats use no table.
    view.ColorCount =
        view.Bits == 8 ? (header.biClrUsed == 0 ? 256 : std::min(header.biClrUsed, 256u)) : 0;
    return true;
}

// Copies scan lines start .. start + lines - 1 (counted from the bottom) between a bitmap and
// packed memory that holds just those lines in its header's row order.
int32_t CopyLines(TBitmapObject& bitmap, uint32_t start, uint32_t lines, const void* bits,
                  const BITMAPINFO* info, bool toBitmap) {
    const TPixels& own = bitmap.View();
    if (info == nullptr || bits == nullptr || start >= uint32_t(own.Height))
        return 0;
    // `start` is below the height here, so the subtraction cannot wrap.
    lines = std::min(lines, uint32_t(own.Height) - start);
    // The header is copied to replace its height by the number of lines, since the caller's memory
    // holds just those. The sign, and with it the row order, is kept.
    BITMAPINFO shape = *info;
    shape.bmiHeader.biHeight = info->bmiHeader.biHeight < 0 ? -int32_t(lines) : int32_t(lines);
    TPixels memory;
    if (lines == 0 || !PackedView(&shape, bits, memory))
        return 0;
    // The copied structure has room for a single colour entry, so the view is pointed back at the
    // caller's full table.
    memory.Colors = info->bmiColors;
    // Only an 8-bit bitmap can be read out as 8 bits, because its indexes are handed over
    // unconverted.
    if (memory.Bits == 8 && !toBitmap && own.Bits != 8)
        return 0;
    // The narrower side decides; pixels beyond it in a wider row are left alone.
    const auto width = size_t(std::min(own.Width, memory.Width));
    TConverter converter = toBitmap ? TConverter(own, memory) : TConverter(memory, own);
    for (uint32_t line = 0; line < lines; ++line) {
        // Lines count from the bottom and Row from the top: with height 10 and start 2, the first
        // line is row 7. The row below is turned round in the same way within the transferred
        // lines.
        uint8_t* bitmapRow = own.Row(own.Height - 1 - int32_t(start + line));
        uint8_t* memoryRow = memory.Row(int32_t(lines - 1 - line));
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

extern "C" {

HDC WINAPI CreateCompatibleDC(HDC) {
    auto lock = Locked();
    return NewContext(false);
}

bool WINAPI DeleteDC(HDC dc) {
    auto lock = Locked();
    TContext* context = Gdi().FindContext(dc);
    // Contexts from GetDC are refused here and have to go through ReleaseDC.
    if (context == nullptr || context->Screen)
        return false;
    DeleteContext(dc);
    return true;
}

// The window is ignored: drawing goes to the context's own 1-by-1 bitmap until another one is
// selected.
HDC WINAPI GetDC(HWND) {
    auto lock = Locked();
    return NewContext(true);
}

int32_t WINAPI ReleaseDC(HWND, HDC dc) {
    auto lock = Locked();
    TContext* context = Gdi().FindContext(dc);
    if (context == nullptr || !context->Screen)
        return 0;
    DeleteContext(dc);
    return 1;
}

HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* info, uint32_t, void** bits, void*,
                                uint32_t) {
    // Cleared first, so that every failure leaves the caller with null.
    if (bits != nullptr)
        *bits = nullptr;
    if (info == nullptr || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        info->bmiHeader.biPlanes != 1)
        return nullptr;
    TBitmapObject bitmap;
    // PackedView refuses null memory, and there are no pixels yet. This byte's address only lets
    // the header be checked; View sets the real pointer later.
    static const uint8_t probe = 0;
    if (!PackedView(info, &probe, bitmap.Shape))
        return nullptr;
    // Dividing the limit avoids a product of stride and height that might overflow. The height is
    // not 0 after PackedView.
    if (bitmap.Shape.Stride > MaxPixelBytes / size_t(bitmap.Shape.Height))
        return nullptr;
    bitmap.Pixels.assign(bitmap.Shape.Stride * size_t(bitmap.Shape.Height), 0);
    // A copy, so the caller's header is not needed after this call.
    bitmap.Colors.assign(info->bmiColors, info->bmiColors + bitmap.Shape.ColorCount);
    auto lock = Locked();
    const HBITMAP handle = Gdi().Add(std::move(bitmap));
    // `bitmap` has been moved into the table, so the stored object is looked up. Its pixel vector
    // is never resized afterwards, which keeps the address given to the caller valid until the
    // bitmap is deleted.
    TBitmapObject* made = Gdi().Find<TBitmapObject>(handle);
    made->View();
    if (bits != nullptr)
        *bits = made->Pixels.data();
    return handle;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    auto lock = Locked();
    TGdi& gdi = Gdi();
    TContext* context = gdi.FindContext(dc);
    const auto found = gdi.Objects.find(uintptr_t(object));
    if (context == nullptr || found == gdi.Objects.end())
        return nullptr;
    if (std::holds_alternative<TBitmapObject>(found->second)) {
        const HBITMAP old = context->State.Bitmap;
        // Null also when another context holds the bitmap; the current one then stays selected.
        return SelectBitmap(*context, dc, object) ? old : nullptr;
    }
    // Fonts and brushes carry no mark of their context, so one may be selected into several at
    // once.
    if (std::holds_alternative<TFontObject>(found->second))
        return std::exchange(context->State.Font, object);
    // A new context has no brush, so the first successful selection of one answers null.
    return std::exchange(context->State.Brush, object);
}

bool WINAPI DeleteObject(HGDIOBJ object) {
    auto lock = Locked();
    TGdi& gdi = Gdi();
    if (object == gdi.StockFont)
        return false;
    const auto found = gdi.Objects.find(uintptr_t(object));
    if (found == gdi.Objects.end())
        return false;
    // A selected bitmap stays, as its context would lose its surface. Fonts and brushes may go
    // while selected, and drawing then falls back to defaults.
    if (const auto* bitmap = std::get_if<TBitmapObject>(&found->second);
        bitmap != nullptr && bitmap->SelectedInto != nullptr)
        return false;
    gdi.Objects.erase(found);
    return true;
}

HGDIOBJ WINAPI GetStockObject(int32_t which) {
    auto lock = Locked();
    return which == DEFAULT_GUI_FONT ? Gdi().StockFont : nullptr;
}

HGDIOBJ WINAPI GetCurrentObject(HDC dc, uint32_t type) {
    auto lock = Locked();
    TContext* context = Gdi().FindContext(dc);
    if (context == nullptr)
        return nullptr;
    switch (type) {
    case OBJ_BITMAP:
        return context->State.Bitmap;
    case OBJ_FONT:
        return context->State.Font;
    case OBJ_BRUSH:
        return context->State.Brush;
    default:
        return nullptr;
    }
}

int32_t WINAPI GetObjectA(HGDIOBJ object, int32_t size, void* buffer) {
    auto lock = Locked();
    TBitmapObject* bitmap = Gdi().Find<TBitmapObject>(object);
    // Only bitmaps can be described, and the buffer must hold at least a BITMAP.
    if (bitmap == nullptr || buffer == nullptr || size < int32_t(sizeof(BITMAP)))
        return 0;
    const TPixels& shape = bitmap->View();
    DIBSECTION section{};
    section.dsBm.bmWidth = shape.Width;
    section.dsBm.bmHeight = shape.Height;
    section.dsBm.bmWidthBytes = int32_t(shape.Stride);
    section.dsBm.bmPlanes = 1;
    section.dsBm.bmBitsPixel = shape.Bits;
    section.dsBm.bmBits = shape.Data;
    section.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    section.dsBmih.biWidth = shape.Width;
    // The sign tells the row order here, while bmHeight above is positive in both cases.
    section.dsBmih.biHeight = shape.TopDown ? -shape.Height : shape.Height;
    section.dsBmih.biPlanes = 1;
    section.dsBmih.biBitCount = shape.Bits;
    section.dsBmih.biCompression = BI_RGB;
    section.dsBmih.biSizeImage = uint32_t(bitmap->Pixels.size());
    section.dsBmih.biClrUsed = uint32_t(shape.ColorCount);
    // The BITMAP is the first member of the DIBSECTION, so copying just its size hands smaller
    // buffers a complete BITMAP.
    const int32_t written =
        size >= int32_t(sizeof(DIBSECTION)) ? int32_t(sizeof(DIBSECTION)) : int32_t(sizeof(BITMAP));
    std::memcpy(buffer, &section, size_t(written));
    return written;
}

int32_t WINAPI GetDIBits(HDC, HBITMAP handle, uint32_t start, uint32_t lines, void* bits,
                         BITMAPINFO* info, uint32_t) {
    auto lock = Locked();
    TBitmapObject* bitmap = Gdi().Find<TBitmapObject>(handle);
    if (bitmap == nullptr || info == nullptr)
        return 0;
    const TPixels& own = bitmap->View();
    // Without memory this is a query: the header is filled in and no pixels are copied.
    if (bits == nullptr) {
        BITMAPINFOHEADER& header = info->bmiHeader;
        // Taken before the header is overwritten. A bit count set by the caller is kept, so the
        // image size is given for that depth.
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
    // The indexes are copied unchanged and mean nothing without their colours. The caller's table
    // must have room for all of the bitmap's entries.
    if (info->bmiHeader.biBitCount == 8 && own.Bits == 8)
        std::ranges::copy(bitmap->Colors, info->bmiColors);
    return CopyLines(*bitmap, start, lines, bits, info, false);
}

int32_t WINAPI SetDIBits(HDC, HBITMAP handle, uint32_t start, uint32_t lines, const void* bits,
                         const BITMAPINFO* info, uint32_t) {
    auto lock = Locked();
    TBitmapObject* bitmap = Gdi().Find<TBitmapObject>(handle);
    // The bitmap keeps its own colour table; incoming colours are matched to the nearest entry
    // when it has 8 bits.
    return bitmap != nullptr ? CopyLines(*bitmap, start, lines, bits, info, true) : 0;
}

bool WINAPI BitBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, HDC source,
                   int32_t sourceX, int32_t sourceY, uint32_t rop) {
    // Equal sizes on both sides let Stretch copy whole rows for SRCCOPY.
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
    // Compares the table's results for source bit 1 with those for 0. PATCOPY's 0xF0 gives 0x30
    // both times and needs no source; SRCCOPY's 0xCC gives 0x33 and 0.
    const bool usesSource = ((code >> 2) & 0x33) != (code & 0x33);
    TContext* from = gdi.FindContext(source);
    TBitmapObject* fromBitmap = from != nullptr ? gdi.Surface(*from) : nullptr;
    if (fromBitmap == nullptr && usesSource)
        return false;
    // A copy within one bitmap reads a snapshot, so overlapping areas come out whole.
    TBitmapObject snapshot;
    // A bitmap is in one context at a time, so this is the case where source and target are the
    // same context.
    if (fromBitmap == toBitmap) {
        snapshot.Shape = toBitmap->Shape;
        snapshot.Pixels = toBitmap->Pixels;
        snapshot.Colors = toBitmap->Colors;
        fromBitmap = &snapshot;
    }
    // Without a source the target's own pixels take its place. Their colours drop out of the
    // result, but the source rectangle is still clipped to them.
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
    // The number of lines asked for, even when clipping left fewer or none to draw.
    return std::abs(sourceHeight);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    auto lock = Locked();
    return Gdi().Add(TBrushObject{color & 0xFFFFFF});
}

int32_t WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    auto lock = Locked();
    TGdi& gdi = Gdi();
    TContext* context = gdi.FindContext(dc);
    TBitmapObject* bitmap = context != nullptr ? gdi.Surface(*context) : nullptr;
    const TBrushObject* fill = gdi.Find<TBrushObject>(brush);
    // The brush has to be passed explicitly; the one selected into the context is not used here.
    if (bitmap == nullptr || rect == nullptr || fill == nullptr)
        return 0;
    // A rectangle with equal or crossed edges fills nothing and still counts as success. The
    // context's raster operation applies to the fill.
    Touch(*context, FillArea(bitmap->View(), {rect->left, rect->top, rect->right, rect->bottom},
                             fill->Color, context->State.Rop2));
    return 1;
}

int32_t WINAPI SetROP2(HDC dc, int32_t mode) {
    auto lock = Locked();
    TContext* context = Gdi().FindContext(dc);
    if (context == nullptr || mode < 1 || mode > 16)
        return 0;
    return std::exchange(context->State.Rop2, mode);
}

int32_t WINAPI GetROP2(HDC dc) {
    auto lock = Locked();
    TContext* context = Gdi().FindContext(dc);
    return context != nullptr ? context->State.Rop2 : 0;
}

uint32_t WINAPI SetBoundsRect(HDC dc, const RECT* rect, uint32_t flags) {
    auto lock = Locked();
    TContext* context = Gdi().FindContext(dc);
    if (context == nullptr)
        return 0;
    // Taken before any flag takes effect, since the answer describes the previous state.
    const uint32_t old = (context->Accumulate ? DCB_ENABLE : DCB_DISABLE) |
                         (IsEmpty(context->Bounds) ? DCB_RESET : DCB_SET);
    // The reset comes before the merge, so both flags together replace the box by the given
    // rectangle.
    if (flags & DCB_RESET)
        context->Bounds = {};
    if ((flags & DCB_ACCUMULATE) && rect != nullptr)
        context->Bounds =
            Union(context->Bounds, {rect->left, rect->top, rect->right, rect->bottom});
    // Enabling wins when both flags are given; with neither, the setting stays.
    if (flags & DCB_ENABLE)
        context->Accumulate = true;
    else if (flags & DCB_DISABLE)
        context->Accumulate = false;
    return old;
}

uint32_t WINAPI GetBoundsRect(HDC dc, RECT* rect, uint32_t flags) {
    auto lock = Locked();
    TContext* context = Gdi().FindContext(dc);
    if (context == nullptr || rect == nullptr)
        return 0;
    const TClip& bounds = context->Bounds;
    *rect = {bounds.Left, bounds.Top, bounds.Right, bounds.Bottom};
    // Judged before the reset, because `bounds` refers to the very box that is cleared.
    const bool empty = IsEmpty(bounds);
    if (flags & DCB_RESET)
        context->Bounds = {};
    return empty ? DCB_RESET : DCB_SET;
}

int32_t WINAPI SaveDC(HDC dc) {
    auto lock = Locked();
    TContext* context = Gdi().FindContext(dc);
    if (context == nullptr)
        return 0;
    context->Saved.push_back(context->State);
    // The new depth is also the level by which RestoreDC finds this state.
    return int32_t(context->Saved.size());
}

bool WINAPI RestoreDC(HDC dc, int32_t level) {
    auto lock = Locked();
    TGdi& gdi = Gdi();
    TContext* context = gdi.FindContext(dc);
    if (context == nullptr || level == 0)
        return false;
    const auto depth = int32_t(context->Saved.size());
    // Negative levels count back from the newest: with 3 saved states -1 is level 3 and -3 is
    // level 1.
    const int32_t target = level < 0 ? depth + level + 1 : level;
    if (target < 1 || target > depth)
        return false;
    // A copy, because the resize below destroys this entry together with the newer ones.
    const TContextState saved = context->Saved[size_t(target - 1)];
    context->Saved.resize(size_t(target - 1));
    // The saved bitmap comes back when it still exists and is free; otherwise the current one
    // stays selected.
    const HBITMAP current = context->State.Bitmap;
    context->State = saved;
    // The current bitmap is put back first, so that SelectBitmap releases the one that is really
    // selected. Taking over the saved handle directly would leave the SelectedInto marks wrong.
    context->State.Bitmap = current;
    if (saved.Bitmap != current)
        SelectBitmap(*context, dc, saved.Bitmap);
    return true;
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) {
    auto lock = Locked();
    TContext* context = Gdi().FindContext(dc);
    // The top byte is cut off, so a previous colour can never be mistaken for CLR_INVALID.
    return context != nullptr ? std::exchange(context->State.TextColor, color & 0xFFFFFF)
                              : CLR_INVALID;
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF color) {
    auto lock = Locked();
    TContext* context = Gdi().FindContext(dc);
    return context != nullptr ? std::exchange(context->State.BackColor, color & 0xFFFFFF)
                              : CLR_INVALID;
}

int32_t WINAPI SetBkMode(HDC dc, int32_t mode) {
    auto lock = Locked();
    TContext* context = Gdi().FindContext(dc);
    if (context == nullptr || (mode != OPAQUE && mode != TRANSPARENT))
        return 0;
    return std::exchange(context->State.BackMode, mode);
}

HFONT WINAPI CreateFontA(int32_t height, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t,
                         uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const char*) {
    auto lock = Locked();
    // The sign is dropped: 12 and -12 both make a line of 12 pixels. The other font attributes are
    // ignored.
    const int32_t cell = height == 0 ? DefaultFontHeight : std::clamp(std::abs(height), 1, 1024);
    return Gdi().Add(TFontObject{cell});
}

bool WINAPI TextOutA(HDC dc, int32_t x, int32_t y, const char* text, int32_t length) {
    auto lock = Locked();
    TGdi& gdi = Gdi();
    TContext* context = gdi.FindContext(dc);
    TBitmapObject* bitmap = context != nullptr ? gdi.Surface(*context) : nullptr;
    // Null text is accepted only together with length 0.
    if (bitmap == nullptr || (text == nullptr && length != 0) || length < 0)
        return false;
    const TPixels& pixels = bitmap->View();
    Touch(*context, DrawLine(*context, pixels, x, y, std::string_view(text, size_t(length)),
                             {0, 0, pixels.Width, pixels.Height}));
    return true;
}

bool WINAPI GetTextExtentPoint32A(HDC dc, const char* text, int32_t length, SIZE* size) {
    auto lock = Locked();
    TContext* context = Gdi().FindContext(dc);
    if (context == nullptr || size == nullptr || (text == nullptr && length != 0) || length < 0)
        return false;
    // Measured with the context's current font, so select the font first. The height is that of
    // one line, even for empty text.
    size->cx = TextWidth(*context, std::string_view(text, size_t(length)));
    size->cy = FontHeight(*context);
    return true;
}

int32_t WINAPI DrawTextA(HDC dc, const char* text, int32_t length, RECT* rect, uint32_t format) {
    auto lock = Locked();
    TGdi& gdi = Gdi();
    TContext* context = gdi.FindContext(dc);
    TBitmapObject* bitmap = context != nullptr ? gdi.Surface(*context) : nullptr;
    // -1 means zero-terminated text; anything lower is refused.
    if (bitmap == nullptr || rect == nullptr || text == nullptr || length < -1)
        return 0;
    const std::string_view line =
        length == -1 ? std::string_view(text) : std::string_view(text, size_t(length));
    const int32_t width = TextWidth(*context, line);
    const int32_t height = FontHeight(*context);
    int32_t x = rect->left;
    // In a rectangle from 0 to 100, text 40 wide starts at 30. Text wider than the rectangle
    // sticks out on both sides and is clipped.
    if (format & DT_CENTER)
        x = rect->left + (rect->right - rect->left - width) / 2;
    else if (format & DT_RIGHT)
        x = rect->right - width;
    int32_t y = rect->top;
    // Vertical placement takes effect only with DT_SINGLELINE. In either case the text is drawn as
    // one line, without wrapping.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - height) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - height;
    }
    Touch(*context, DrawLine(*context, bitmap->View(), x, y, line,
                             {rect->left, rect->top, rect->right, rect->bottom}));
    // The line height, whether or not any of the text fell inside the rectangle.
    return height;
}

} // extern "C"

namespace platform {

int32_t GdiObjectCount() {
    auto lock = Locked();
    // The stock font and each context's own bitmap are no one's to free.
    return int32_t(Gdi().Objects.size() - 1);
}

} // namespace platform

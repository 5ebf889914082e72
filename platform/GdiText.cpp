/*
 * Measures and draws lines of text into the bitmap selected in a device context, from FreeType
 * glyphs rendered at one bit per pixel. The exported functions take the table's lock, look up the
 * context and check their arguments, then rely on TextWidth and DrawLine. Both use one
 * process-wide face whose pixel size is shared state, so they set it from the context's font
 * before loading glyphs. The box DrawLine answers goes to Touch, which widens the context's
 * bounds.
 */
#include "platform/GdiObjects.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// Text: the built-in face, drawn without smoothing.

using namespace platform::gdi;

namespace {

// Owns the FreeType library and the one face loaded from it. A failure at either step leaves Face
// null, which callers must test before calling Size or loading a glyph.
struct TFace {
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
        // Releasing the library also discards its faces, so the face has to go first.
        if (Face != nullptr)
            FT_Done_Face(Face);
        if (Library != nullptr)
            FT_Done_FreeType(Library);
    }

    // QUILLON_FONT names a font file; otherwise the system's match for the built-in face.
    static std::string FontPath() {
        if (const char* chosen = std::getenv("QUILLON_FONT"); chosen != nullptr && *chosen)
            return chosen;
        std::string path;
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (config == nullptr)
            return path;
        FcPattern* pattern =
            FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:style=Book"));
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* file = nullptr;
            // The string belongs to the match, so it is copied into `path` before the match is
            // destroyed.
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
        // Scales the em so that ascender to descender, not the em square, fills the height: with
        // 2048 units per em, ascender 1900 and descender -500, a height of 13 gives 13 * 2048 /
        // 2400 = 11 pixels.
        const int32_t span = Face->ascender - Face->descender;
        const int32_t em = std::max(1, span > 0 ? height * Face->units_per_EM / span : height);
        FT_Set_Pixel_Sizes(Face, 0, FT_UInt(em));
        // The metric counts 64ths of a pixel and adding 32 rounds to the nearest: 680 gives 712 >>
        // 6 = 11.
        return int32_t((Face->size->metrics.ascender + 32) >> 6);
    }
};

TFace& Face() {
    static TFace face;
    return face;
}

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
    for (const char c : text) {
        // Uses the same monochrome target as DrawLine, so the sum agrees with its pen steps. The
        // cast keeps bytes above 127 from becoming huge character codes where char is signed.
        if (FT_Load_Char(face.Face, FT_ULong(uint8_t(c)), FT_LOAD_TARGET_MONO) == 0)
            width += int32_t(face.Face->glyph->advance.x >> 6);
    }
    return width;
}

// Draws the text with its line's top-left corner at (x, y), clipped to `clip`. Answers the box
// of what it drew.
TClip DrawLine(TContext& context, const TPixels& bitmap, int32_t x, int32_t y,
               std::string_view text, TClip clip) {
    // TPixels::Set checks no bounds, so the clip must lie inside the bitmap before pixels are
    // written.
    clip = Clipped(clip, bitmap);
    const int32_t height = FontHeight(context);
    TClip drawn{};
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
    // Sized here as well, because a transparent background skips TextWidth.
    const int32_t baseline = y + face.Size(height);
    int32_t pen = x;
    for (const char c : text) {
        if (FT_Load_Char(face.Face, FT_ULong(uint8_t(c)),
                         FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
            continue;
        const FT_GlyphSlot glyph = face.Face->glyph;
        const FT_Bitmap& shape = glyph->bitmap;
        const int32_t left = pen + glyph->bitmap_left;
        const int32_t top = baseline - glyph->bitmap_top;
        drawn = Union(
            drawn, Intersection({left, top, left + int32_t(shape.width), top + int32_t(shape.rows)},
                                clip));
        for (uint32_t row = 0; row < shape.rows; ++row) {
            const int32_t py = top + int32_t(row);
            if (py < clip.Top || py >= clip.Bottom)
                continue;
            // The pitch is signed in FreeType, so the row offset is computed as a signed number.
            const uint8_t* bits = shape.buffer + ptrdiff_t(row) * shape.pitch;
            for (uint32_t column = 0; column < shape.width; ++column) {
                const int32_t px = left + int32_t(column);
                if (px < clip.Left || px >= clip.Right)
                    continue;
                // Monochrome rows hold eight pixels a byte, leftmost in the highest bit: column 10
                // is bit 5 of byte 1.
                const bool on = shape.pixel_mode == FT_PIXEL_MODE_MONO
                                    ? (bits[column / 8] >> (7 - column % 8) & 1) != 0
                                    : bits[column] >= 128;
                if (on)
                    bitmap.Set(px, py, context.State.TextColor);
            }
        }
        pen += int32_t(glyph->advance.x >> 6);
    }
    return drawn;
}

} // namespace

extern "C" {

HFONT WINAPI CreateFontA(int32_t height, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t,
                         uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const char*) {
    auto lock = Locked();
    // The sign of the height is dropped, so -16 and 16 give the same 16-pixel line; 0 takes the
    // default.
    const int32_t cell = height == 0 ? DefaultFontHeight : std::clamp(std::abs(height), 1, 1024);
    return Gdi().Add(TFontObject{cell});
}

bool WINAPI TextOutA(HDC dc, int32_t x, int32_t y, const char* text, int32_t length) {
    auto lock = Locked();
    TGdi& gdi = Gdi();
    TContext* context = gdi.FindContext(dc);
    TBitmapObject* bitmap = context != nullptr ? gdi.Surface(*context) : nullptr;
    // Null text is accepted with length 0, which draws nothing but still succeeds.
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
    size->cx = TextWidth(*context, std::string_view(text, size_t(length)));
    size->cy = FontHeight(*context);
    return true;
}

int32_t WINAPI DrawTextA(HDC dc, const char* text, int32_t length, RECT* rect, uint32_t format) {
    auto lock = Locked();
    TGdi& gdi = Gdi();
    TContext* context = gdi.FindContext(dc);
    TBitmapObject* bitmap = context != nullptr ? gdi.Surface(*context) : nullptr;
    if (bitmap == nullptr || rect == nullptr || text == nullptr || length < -1)
        return 0;
    // A length of -1 means the text ends at its null character.
    const std::string_view line =
        length == -1 ? std::string_view(text) : std::string_view(text, size_t(length));
    const int32_t width = TextWidth(*context, line);
    const int32_t height = FontHeight(*context);
    int32_t x = rect->left;
    // A rectangle from 0 to 100 and a text 40 wide start at x = 30. A wider text starts left of
    // the rectangle and is clipped on both sides. DT_CENTER wins over DT_RIGHT.
    if (format & DT_CENTER)
        x = rect->left + (rect->right - rect->left - width) / 2;
    else if (format & DT_RIGHT)
        x = rect->right - width;
    int32_t y = rect->top;
    // Vertical placement counts just for DT_SINGLELINE; otherwise the line stays at the top.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - height) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - height;
    }
    Touch(*context, DrawLine(*context, bitmap->View(), x, y, line,
                             {rect->left, rect->top, rect->right, rect->bottom}));
    return height;
}

} // extern "C"

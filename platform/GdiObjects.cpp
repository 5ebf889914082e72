/*
 * Keeps the drawing objects and contexts behind their handles, and the state that drawing reads.
 * Handles are keys into the tables of the single TGdi, so each call takes the lock, looks its
 * handle up and answers a failure value when it isn't found. The helpers take no lock and rely on
 * their caller holding it. A bitmap's SelectedInto and its context's State.Bitmap describe the
 * same link from both ends and must change together, which is why selecting, restoring and
 * deleting contexts go through SelectBitmap or DeleteContext.
 */
#include "platform/GdiObjects.h"

#include <cstring>

using namespace platform::gdi;

namespace platform::gdi {

// Built on first use, so it doesn't depend on the order in which static objects are initialised.
TGdi& Gdi() {
    static TGdi gdi;
    return gdi;
}

// `area` must already be clipped to the bitmap, as FillArea and Stretch answer it; nothing is
// clipped here.
void Touch(TContext& context, const TClip& area) {
    if (context.Accumulate)
        context.Bounds = Union(context.Bounds, area);
}

// Gives the pattern colour for copies. White stands in when the context's brush handle finds no
// brush.
COLORREF BrushColor(const TContext& context) {
    const TBrushObject* brush = Gdi().Find<TBrushObject>(context.State.Brush);
    return brush != nullptr ? brush->Color : RGB(255, 255, 255);
}

} // namespace platform::gdi

namespace {

// `screen` decides which call may end the context: ReleaseDC for true, DeleteDC for false. The
// context starts with a 1-by-1 bitmap of its own, so there is a surface to draw on before the
// caller selects one.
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
    // Marks the bitmap as taken, so that it can't be deleted or selected elsewhere while this
    // context draws on it.
    gdi.Find<TBitmapObject>(ownBitmap)->SelectedInto = HDC(id);
    return HDC(id);
}

void DeleteContext(HDC dc) {
    TGdi& gdi = Gdi();
    TContext* context = gdi.FindContext(dc);
    if (context == nullptr)
        return;
    // A caller's bitmap outlives the context and only becomes free for another one. Without this
    // it would stay tied to a dead handle, and neither SelectObject nor DeleteObject would accept
    // it.
    if (TBitmapObject* selected = gdi.Surface(*context); selected != nullptr)
        selected->SelectedInto = nullptr;
    // Copied first, because `context` points into the table entry that the next line erases.
    const HBITMAP own = context->Own;
    gdi.Contexts.erase(uintptr_t(dc));
    gdi.Objects.erase(uintptr_t(own));
}

// Selects a bitmap into a context; the old one is free again.
bool SelectBitmap(TContext& context, HDC dc, HBITMAP bitmap) {
    TGdi& gdi = Gdi();
    TBitmapObject* object = gdi.Find<TBitmapObject>(bitmap);
    // A bitmap already in this same context is accepted. A refusal comes before any change, so the
    // old selection stays whole.
    if (object == nullptr || (object->SelectedInto != nullptr && object->SelectedInto != dc))
        return false;
    // The old bitmap is released before the new one is marked. When both are the same bitmap, the
    // other order would leave it selected but marked as free.
    if (TBitmapObject* old = gdi.Surface(context); old != nullptr)
        old->SelectedInto = nullptr;
    object->SelectedInto = dc;
    context.State.Bitmap = bitmap;
    return true;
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
    if (context == nullptr || context->Screen)
        return false;
    DeleteContext(dc);
    return true;
}

// The window plays no part, and each call makes a separate context, so state set on one isn't seen
// through another.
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
    // Cleared before any check, so every failure leaves the caller with null.
    if (bits != nullptr)
        *bits = nullptr;
    if (info == nullptr || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        info->bmiHeader.biPlanes != 1)
        return nullptr;
    TBitmapObject bitmap;
    // PackedView refuses null pixels, and there are none yet. The address of this byte lets it
    // check the header and fill in the shape; the byte itself is never read here.
    static const uint8_t probe = 0;
    if (!PackedView(info, &probe, bitmap.Shape))
        return nullptr;
    // Dividing the limit avoids a product that could overflow. At 256 MiB and 1024 rows, a row may
    // take up to 262144 bytes. PackedView has already ruled out a height of 0.
    if (bitmap.Shape.Stride > MaxPixelBytes / size_t(bitmap.Shape.Height))
        return nullptr;
    bitmap.Pixels.assign(bitmap.Shape.Stride * size_t(bitmap.Shape.Height), 0);
    // ColorCount is 0 for 24 and 32 bits, which leaves the table empty. For 8 bits the caller's
    // info must really hold that many entries.
    bitmap.Colors.assign(info->bmiColors, info->bmiColors + bitmap.Shape.ColorCount);
    auto lock = Locked();
    const HBITMAP handle = Gdi().Add(std::move(bitmap));
    TBitmapObject* made = Gdi().Find<TBitmapObject>(handle);
    made->View();
    // The address is taken from the object in its final place in the table. The caller draws
    // through it directly, so Pixels must not be resized while the section lives.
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
    // Bitmaps need SelectBitmap for the one-context rule. Fonts and brushes carry no such link, so
    // they are simply exchanged and may be in several contexts at once.
    if (std::holds_alternative<TBitmapObject>(found->second)) {
        const HBITMAP old = context->State.Bitmap;
        return SelectBitmap(*context, dc, object) ? old : nullptr;
    }
    if (std::holds_alternative<TFontObject>(found->second))
        return std::exchange(context->State.Font, object);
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
    // SelectedInto also covers a context's own bitmap while it is the current one.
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
    if (bitmap == nullptr || buffer == nullptr || size < int32_t(sizeof(BITMAP)))
        return 0;
    const TPixels& shape = bitmap->View();
    // BITMAP is the first member of DIBSECTION, so one filled structure serves both sizes: a
    // smaller buffer gets just its beginning. The row order shows only in the sign of biHeight, as
    // bmHeight is positive either way.
    DIBSECTION section{};
    section.dsBm.bmWidth = shape.Width;
    section.dsBm.bmHeight = shape.Height;
    section.dsBm.bmWidthBytes = int32_t(shape.Stride);
    section.dsBm.bmPlanes = 1;
    section.dsBm.bmBitsPixel = shape.Bits;
    section.dsBm.bmBits = shape.Data;
    section.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    section.dsBmih.biWidth = shape.Width;
    section.dsBmih.biHeight = shape.TopDown ? -shape.Height : shape.Height;
    section.dsBmih.biPlanes = 1;
    section.dsBmih.biBitCount = shape.Bits;
    section.dsBmih.biCompression = BI_RGB;
    section.dsBmih.biSizeImage = uint32_t(bitmap->Pixels.size());
    section.dsBmih.biClrUsed = uint32_t(shape.ColorCount);
    const int32_t written =
        size >= int32_t(sizeof(DIBSECTION)) ? int32_t(sizeof(DIBSECTION)) : int32_t(sizeof(BITMAP));
    std::memcpy(buffer, &section, size_t(written));
    return written;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    auto lock = Locked();
    return Gdi().Add(TBrushObject{color & 0xFFFFFF});
}

int32_t WINAPI SetROP2(HDC dc, int32_t mode) {
    auto lock = Locked();
    TContext* context = Gdi().FindContext(dc);
    // Valid modes start at 1, so an answer of 0 can't be taken for an old mode.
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
    // Read before the flags are applied, since the answer describes the state as it was.
    const uint32_t old = (context->Accumulate ? DCB_ENABLE : DCB_DISABLE) |
                         (IsEmpty(context->Bounds) ? DCB_RESET : DCB_SET);
    // Resetting comes before adding, so DCB_SET starts from an empty box and replaces the old one
    // instead of growing it. If both DCB_ENABLE and DCB_DISABLE are given, enabling wins.
    if (flags & DCB_RESET)
        context->Bounds = {};
    if ((flags & DCB_ACCUMULATE) && rect != nullptr)
        context->Bounds =
            Union(context->Bounds, {rect->left, rect->top, rect->right, rect->bottom});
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
    // `bounds` refers to the context's own box, so this must be read before the reset below or the
    // answer would always be DCB_RESET.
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
    // Only State is saved; the bounds and whether they are gathered lie outside it, so RestoreDC
    // doesn't bring them back.
    context->Saved.push_back(context->State);
    return int32_t(context->Saved.size());
}

bool WINAPI RestoreDC(HDC dc, int32_t level) {
    auto lock = Locked();
    TGdi& gdi = Gdi();
    TContext* context = gdi.FindContext(dc);
    if (context == nullptr || level == 0)
        return false;
    const auto depth = int32_t(context->Saved.size());
    // With 3 saves, level -1 means save 3, -2 means save 2, and a positive 1 means the first.
    // Results outside 1 to the depth are refused below.
    const int32_t target = level < 0 ? depth + level + 1 : level;
    if (target < 1 || target > depth)
        return false;
    // Taken by value, because the resize drops this entry along with all saves above it.
    const TContextState saved = context->Saved[size_t(target - 1)];
    context->Saved.resize(size_t(target - 1));
    // The saved bitmap comes back when it still exists and is free; otherwise the current one
    // stays selected.
    const HBITMAP current = context->State.Bitmap;
    // The current bitmap is put back into the restored state first, so that SelectBitmap finds it
    // as the old one and frees it. Otherwise it would stay marked as selected here for good.
    context->State = saved;
    context->State.Bitmap = current;
    if (saved.Bitmap != current)
        SelectBitmap(*context, dc, saved.Bitmap);
    return true;
}

// Masking to 24 bits means an old colour answered later can't equal CLR_INVALID, the failure
// value.
COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) {
    auto lock = Locked();
    TContext* context = Gdi().FindContext(dc);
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
    // Neither mode is 0, which leaves 0 free to mean failure.
    if (context == nullptr || (mode != OPAQUE && mode != TRANSPARENT))
        return 0;
    return std::exchange(context->State.BackMode, mode);
}

} // extern "C"

namespace platform {

// Contexts aren't added separately: each new one puts its own bitmap in Objects and so raises the
// count by one. One is taken off for the stock font, so two contexts and three brushes give 5.
int32_t GdiObjectCount() {
    auto lock = Locked();
    // The stock font and each context's own bitmap are no one's to free.
    return int32_t(Gdi().Objects.size() - 1);
}

} // namespace platform

#pragma once

#include "xtra/DXAsset.h"

#include <span>
#include <string>

// The common base of the module's assets.
class TQuillonCustomAsset : public TDXAsset {
public:
    // In authoring mode, prints the module's file name and file version.
    void Create() override;
    // Writes "Quillon" at the top-left corner.
    void PaintImage(HDC dc, const RECT& rect) override;

    // True when the list has exactly as many arguments as `kinds` and each is of its kind.
    static bool CheckArgs(TDXArgList& args, std::span<const TDXValueKind> kinds);

protected:
    ~TQuillonCustomAsset() override = default;
};

// "name V:version\r" for the module file.
std::string ModuleVersionLine();
// A bitmap resource of the module as a bitmap of its own (24-bit resources); null when the
// module has none of that number. The caller deletes it.
HBITMAP LoadBitmapResource(uint16_t id);

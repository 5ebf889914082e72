/*
 * Gives the module's assets what they share: a version line, a check of script arguments, and
 * bitmaps built from the module's resources. On creation in authoring mode an asset prints the
 * line that ModuleVersionLine composes from the module path and the file's version block. Failures
 * are reported by value, as an empty version, false or a null bitmap, and callers have to test for
 * them.
 */
#include "recorder/QuillonClasses.h"

#include "platform/Modules.h"
#include "platform/Resources.h"
#include "platform/Version.h"
#include "recorder/TaperMessages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The FileVersion of the first language of the module file's version information; empty when
// there is none.
std::string FileVersion(const std::string& file) {
    uint32_t handle = 0;
    const uint32_t size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    if (size == 0) {
        return {};
    }
    std::vector<uint8_t> block(size);
    if (!GetFileVersionInfoA(file.c_str(), handle, size, block.data())) {
        return {};
    }
    void* translation = nullptr;
    uint32_t length = 0;
    // One translation entry takes four bytes, so a shorter block holds no complete language and
    // code page pair.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length) ||
        length < 4) {
        return {};
    }
    const auto* words = static_cast<const uint8_t*>(translation);
    const unsigned language = words[0] | words[1] << 8;
    const unsigned codePage = words[2] | words[3] << 8;
    char path[64];
    // The words are little-endian: bytes 09 04 E4 04 give 0x0409 and 0x04E4, hence the key
    // 040904E4.
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04X%04X\\FileVersion", language, codePage);
    void* value = nullptr;
    if (!VerQueryValueA(block.data(), path, &value, &length) || length == 0) {
        return {};
    }
    // The length counts the terminating null, which is dropped here; zero was refused above, so
    // the subtraction cannot wrap.
    return std::string(static_cast<const char*>(value), length - 1);
}

} // namespace

std::string ModuleVersionLine() {
    const std::string& path = ModulePath();
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name + " V:" + FileVersion(path) + "\r";
}

void TQuillonCustomAsset::Create() {
    TDXAsset::Create();
    if (IsAuthoring()) {
        PrintMessage(ModuleVersionLine());
    }
}

void TQuillonCustomAsset::PaintImage(HDC dc, const RECT& rect) {
    TDXAsset::PaintImage(dc, rect);
    TextOutA(dc, rect.left, rect.top, TaperMessages::Thumbnail.data(),
             static_cast<int32_t>(TaperMessages::Thumbnail.size()));
}

bool TQuillonCustomAsset::CheckArgs(TDXArgList& args, std::span<const TDXValueKind> kinds) {
    // Comparing the counts first keeps each index below within the list.
    if (args.Count() != static_cast<int32_t>(kinds.size())) {
        return false;
    }
    for (size_t i = 0; i < kinds.size(); ++i) {
        TDXValue* value = args.At(static_cast<int32_t>(i));
        if (value == nullptr || value->GetKind() != kinds[i]) {
            return false;
        }
    }
    return true;
}

HBITMAP LoadBitmapResource(uint16_t id) {
    const HMODULE module = ThisModule();
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), RT_BITMAP);
    if (resource == nullptr) {
        return nullptr;
    }
    const uint32_t size = SizeofResource(module, resource);
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, resource)));
    BITMAPINFO info{};
    if (data == nullptr || size < sizeof info.bmiHeader) {
        return nullptr;
    }
    std::memcpy(&info.bmiHeader, data, sizeof info.bmiHeader);
    const BITMAPINFOHEADER& header = info.bmiHeader;
    // An uncompressed 24-bit image with the plain header has no colour table, so its pixels start
    // right after the header. A negative height, meaning top-down rows, is accepted.
    if (header.biSize != sizeof header || header.biBitCount != 24 ||
        header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight == 0) {
        return nullptr;
    }
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    const size_t rowBytes = (size_t(header.biWidth) * 3 + 3) / 4 * 4;
    const size_t pixelBytes = rowBytes * size_t(std::abs(header.biHeight));
    // The size was found to cover the header above, so this subtraction cannot wrap.
    if (pixelBytes > size - sizeof header) {
        return nullptr;
    }
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr) {
        std::memcpy(bits, data + sizeof header, pixelBytes);
    }
    return bitmap;
}

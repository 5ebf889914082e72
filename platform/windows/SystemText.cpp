/*
 * Converts text between UTF-8 and the system's ANSI code page. ASCII is returned unchanged, which
 * also covers empty text; the rest goes through Recode.
 */
#include "platform/SystemText.h"

#include <algorithm>

namespace {

// `text` from one code page to another through the system's wide characters; empty when it is
// not text of the first.
std::string Recode(std::string_view text, UINT from, DWORD strict, UINT to) {
    const int size = int(text.size());
    // Called once for the size and again to fill the buffer. With MB_ERR_INVALID_CHARS, malformed
    // input gives 0 here.
    const int wideSize = MultiByteToWideChar(from, strict, text.data(), size, nullptr, 0);
    if (wideSize <= 0) {
        return {};
    }
    std::wstring wide(size_t(wideSize), L'\0');
    MultiByteToWideChar(from, strict, text.data(), size, wide.data(), wideSize);
    const int resultSize =
        WideCharToMultiByte(to, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string result(size_t(std::max(resultSize, 0)), '\0');
    WideCharToMultiByte(to, 0, wide.data(), wideSize, result.data(), resultSize, nullptr, nullptr);
    return result;
}

bool IsAscii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

namespace platform {

std::string ToSystemText(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::string(utf8);
    }
    // Malformed UTF-8 comes back from Recode empty, and the caller then gets its own bytes.
    // Characters the code page lacks are replaced by the system's default character.
    std::string text = Recode(utf8, CP_UTF8, MB_ERR_INVALID_CHARS, CP_ACP);
    return text.empty() ? std::string(utf8) : text;
}

std::string FromSystemText(std::string_view text) {
    return IsAscii(text) ? std::string(text) : Recode(text, CP_ACP, 0, CP_UTF8);
}

} // namespace platform

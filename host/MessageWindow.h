#pragma once

// The host's message window: what modules print, kept in memory and optionally echoed.

#include <functional>
#include <string>
#include <string_view>

class THostMessageWindow {
public:
    // Texts arrive as given; a carriage return or line feed ends a line.
    void Print(std::string_view text);
    // Everything printed so far.
    const std::string& Text() const { return Contents; }
    void Clear() { Contents.clear(); }
    // Called with each printed text as it arrives.
    void SetEcho(std::function<void(std::string_view)> echo) { Echo = std::move(echo); }

private:
    std::string Contents;
    std::function<void(std::string_view)> Echo;
};

/*
 * Keeps a table of resources for each registered module and answers lookups from it. Registering
 * turns types and names into keys but stores only pointers to the data. A lookup returns the
 * address of the matching table item as the handle, and size and data are then read through that
 * handle without the lock, so a handle is good only until its module is registered again or
 * withdrawn.
 */
#include "platform/Resources.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

struct TResourceItem {
    // A number and a text never compare equal here: 101 given as a number matches "#101" but not
    // the text "101".
    std::variant<uint16_t, std::string> Type;
    std::variant<uint16_t, std::string> Name;
    const uint8_t* Data;
    uint32_t Size;
};

namespace {

using TKey = std::variant<uint16_t, std::string>;

std::string Upper(std::string_view text) {
    std::string upper(text);
    // Only ASCII letters change, whatever the locale, so the bytes of other UTF-8 characters stay
    // intact.
    std::ranges::transform(upper, upper.begin(), [](unsigned char c) {
        return char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return upper;
}

// "#101" is the number 101, as the system reads it.
TKey KeyOf(const char* name) {
    // A pointer value below 65536 is itself the number and must not be read as a text.
    if (IS_INTRESOURCE(name))
        return uint16_t(reinterpret_cast<uintptr_t>(name));
    const std::string_view text(name);
    if (text.size() > 1 && text[0] == '#') {
        uint16_t number = 0;
        const auto [end, error] =
            std::from_chars(text.data() + 1, text.data() + text.size(), number);
        // The digits must run to the end and fit 16 bits; "#12a" and "#70000" fail this and stay
        // texts.
        if (error == std::errc() && end == text.data() + text.size())
            return number;
    }
    return Upper(text);
}

struct TResourceTable {
    std::mutex Lock;
    // Items are kept in place while their module is registered; handles point at them.
    std::map<HMODULE, std::vector<TResourceItem>> Modules;
};

TResourceTable& Table() {
    // Built on first use, so a module that registers during static initialisation finds it ready.
    static TResourceTable table;
    return table;
}

} // namespace

extern "C" {

PLATFORM_API HRSRC WINAPI FindResourceA(HMODULE module, const char* name, const char* type) {
    // Null would otherwise pass as the number 0.
    if (name == nullptr || type == nullptr)
        return nullptr;
    const TKey wantedName = KeyOf(name);
    const TKey wantedType = KeyOf(type);
    auto& table = Table();
    const std::lock_guard lock(table.Lock);
    const auto found = table.Modules.find(module);
    if (found == table.Modules.end())
        return nullptr;
    for (const TResourceItem& item : found->second) {
        if (item.Name == wantedName && item.Type == wantedType)
            return &item;
    }
    return nullptr;
}

PLATFORM_API uint32_t WINAPI SizeofResource(HMODULE, HRSRC resource) {
    return resource != nullptr ? resource->Size : 0;
}

PLATFORM_API HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
    return resource != nullptr ? resource->Data : nullptr;
}

PLATFORM_API const void* WINAPI LockResource(HGLOBAL data) {
    return data;
}
}

namespace platform {

PLATFORM_API void RegisterResources(HMODULE module, std::span<const TResourceEntry> entries) {
    std::vector<TResourceItem> items;
    items.reserve(entries.size());
    for (const TResourceEntry& entry : entries)
        items.push_back({KeyOf(entry.Type), KeyOf(entry.Name), entry.Data, entry.Size});
    auto& table = Table();
    const std::lock_guard lock(table.Lock);
    table.Modules[module] = std::move(items);
}

PLATFORM_API void UnregisterResources(HMODULE module) {
    auto& table = Table();
    const std::lock_guard lock(table.Lock);
    table.Modules.erase(module);
}

} // namespace platform

#include "xtra/DXHandlers.h"

#include <algorithm>

const TDXNamedHandler* TDXHandlerTable::Find(std::string_view name) const {
    for (const TDXHandlerTable* table = this; table != nullptr; table = table->Parent) {
        const auto found =
            std::ranges::find_if(table->Handlers, [&](const TDXNamedHandler& handler) {
                return DXSameName(handler.Name, name);
            });
        if (found != table->Handlers.end())
            return &*found;
    }
    return nullptr;
}

bool DXSameName(std::string_view a, std::string_view b) {
    constexpr auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, {}, lower, lower);
}

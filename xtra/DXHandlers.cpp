/*
 * Finds a class's named handler for a property or method. A symbol is turned into its name by the
 * host, joined to the prefix and searched for in the chain of handler tables, from the class up
 * through its ancestors. The name tests and the recursion message serve the call templates in the
 * header.
 */
#include "xtra/DXHandlers.h"

#include "xtra/DXValues.h"

#include <algorithm>

namespace {

char LowerAscii(char c) {
    // Other bytes pass unchanged, so the result does not depend on the locale.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

bool DXSameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

const TDXNamedHandler* TDXHandlerTable::Find(std::string_view name) const {
    // The nearest table wins, so a class overrides its ancestor's handler by reusing the name;
    // within one table the first match counts.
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

bool TDXHandlerTable::Empty() const {
    for (const TDXHandlerTable* table = this; table != nullptr; table = table->Parent) {
        if (!table->Handlers.empty())
            return false;
    }
    return true;
}

// Names longer than 63 characters come back cut.
std::string DXSymbolName(IMoaMmValue* values, TMoaMmSymbol symbol) {
    return DXSymbolName(values, symbol, 64);
}

const TDXNamedHandler* DXFindHandler(const TDXClass& self, std::string_view prefix,
                                     std::string_view name) {
    // An empty name is refused, so a bare "get_" is not looked up.
    const TDXHandlerTable* table = self.ClassType().NamedHandlers();
    if (table == nullptr || name.empty())
        return nullptr;
    char full[72];
    // The prefix must fit the 72 characters, or the subtraction wraps. After "get_" 68 remain,
    // enough for the 63 a symbol name can have; a longer name is cut before the search.
    const size_t length = std::min(name.size(), sizeof full - prefix.size());
    std::ranges::copy(prefix, full);
    std::ranges::copy(name.substr(0, length), full + prefix.size());
    return table->Find(std::string_view(full, prefix.size() + length));
}

const TDXNamedHandler* DXFindHandler(const TDXClass& self, IMoaMmValue* values,
                                     std::string_view prefix, TMoaMmSymbol symbol) {
    const TDXHandlerTable* table = self.ClassType().NamedHandlers();
    // Testing the whole chain first saves the host call for the symbol's name.
    if (table == nullptr || table->Empty())
        return nullptr;
    return DXFindHandler(self, prefix, DXSymbolName(values, symbol));
}

bool DXIsPropertyHandlerName(std::string_view name) {
    // A name shorter than four characters is taken whole and so cannot match; "Get_speed" does.
    const std::string_view head = name.substr(0, 4);
    return DXSameName(head, "get_") || DXSameName(head, "set_");
}

void DXReportRecursion(TDXClass& self, std::string_view name) {
    std::string message(RecursiveLoopMessage);
    message += '"';
    message += name;
    message += '"';
    message += '\r';
    self.PrintMessage(message);
}

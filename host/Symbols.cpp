/*
 * Numbers names by their lower-case form in one table shared by the process. SymbolOf adds a name
 * on first sight, and SymbolName and IsSymbol check numbers against the stored spellings, each
 * under the table's lock.
 */
#include "host/Symbols.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace host {

namespace {

struct TSymbolTable {
    std::mutex Lock;
    std::unordered_map<std::string, TSymbol> ByFoldedName;
    std::vector<std::string> Names; // index = symbol - 1
};

TSymbolTable& Table() {
    static TSymbolTable table;
    return table;
}

std::string Folded(std::string_view name) {
    std::string folded(name);
    // Taken as unsigned char because tolower is undefined for negative values other than EOF.
    std::ranges::transform(folded, folded.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

} // namespace

bool SameName(std::string_view a, std::string_view b) {
    return Folded(a) == Folded(b);
}

TSymbol SymbolOf(std::string_view name) {
    TSymbolTable& table = Table();
    std::lock_guard lock(table.Lock);
    // In an empty table "Foo" gets 1; "FOO" later folds to the same key, so it finds 1 and adds no
    // spelling.
    auto [found, added] =
        table.ByFoldedName.try_emplace(Folded(name), static_cast<TSymbol>(table.Names.size() + 1));
    if (added) {
        table.Names.emplace_back(name);
    }
    return found->second;
}

// Returns a copy, since another thread's new symbol may move the stored names once the lock is
// released.
std::string SymbolName(TSymbol symbol) {
    TSymbolTable& table = Table();
    std::lock_guard lock(table.Lock);
    if (symbol == 0 || symbol > table.Names.size()) {
        return {};
    }
    return table.Names[symbol - 1];
}

bool IsSymbol(TSymbol symbol) {
    TSymbolTable& table = Table();
    std::lock_guard lock(table.Lock);
    return symbol != 0 && symbol <= table.Names.size();
}

} // namespace host

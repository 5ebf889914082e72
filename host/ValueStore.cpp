/*
 * Keeps counted values in a hash map and hands out rising numbers as their handles. Make starts a
 * count at 1, AddRef and Release move it, and the slot is erased at 0, after which that number is
 * never handed out again. Using a dead handle in AddRef, Release or Take is written to FaultLog.
 */
#include "host/ValueStore.h"

#include "host/HostMessages.h"
#include "host/ListSyntax.h"

#include <algorithm>

namespace host {

TValueStore::THandle TValueStore::Make(TValue value) {
    const THandle handle = NextHandle++;
    Slots.emplace(handle, TSlot{std::move(value)});
    return handle;
}

const TValue* TValueStore::Find(THandle handle) const {
    // One void serves each lookup of handle 0, which leaves null to mean a dead handle alone.
    static const TValue Void;
    if (handle == 0) {
        return &Void;
    }
    const auto found = Slots.find(handle);
    return found == Slots.end() ? nullptr : &found->second.Value;
}

bool TValueStore::AddRef(THandle handle) {
    if (handle == 0) {
        return true;
    }
    const auto found = Slots.find(handle);
    if (found == Slots.end()) {
        FaultLog.push_back(HostMessages::ReferenceToDeadValue(handle));
        return false;
    }
    ++found->second.Count;
    return true;
}

bool TValueStore::Release(THandle handle) {
    if (handle == 0) {
        return true;
    }
    const auto found = Slots.find(handle);
    if (found == Slots.end()) {
        FaultLog.push_back(HostMessages::ReleaseOfDeadValue(handle));
        return false;
    }
    if (--found->second.Count == 0) {
        Slots.erase(found);
    }
    return true;
}

TValue TValueStore::Take(THandle handle) {
    if (handle == 0) {
        return {};
    }
    const auto found = Slots.find(handle);
    if (found == Slots.end()) {
        FaultLog.push_back(HostMessages::ReleaseOfDeadValue(handle));
        return {};
    }
    // Other holders remain, so the value is copied rather than moved out from under them.
    if (--found->second.Count > 0) {
        return found->second.Value;
    }
    TValue value = std::move(found->second.Value);
    Slots.erase(found);
    return value;
}

std::vector<std::string> TValueStore::LeakReport() const {
    std::vector<std::pair<THandle, const TSlot*>> live;
    for (const auto& [handle, slot] : Slots) {
        live.emplace_back(handle, &slot);
    }
    // The map has no order of its own. Handles are unique, so the sort never compares the slot
    // pointers.
    std::ranges::sort(live);
    std::vector<std::string> lines;
    for (const auto& [handle, slot] : live) {
        lines.push_back(HostMessages::LiveValue(handle, slot->Count, PrintValue(slot->Value)));
    }
    return lines;
}

} // namespace host

/*
 * Keeps one dictionary per pair of class and interface ID, and holds a reference to every
 * dictionary it made until the registry itself is destroyed.
 */
#include "host/HostRegistry.h"

#include <algorithm>

TResult XTRA_CALL THostRegistry::EnumerateEntries(TRegistryEnumProc procedure, intptr_t reference) {
    if (procedure == nullptr)
        return ResultFailed;
    // A copy: the procedure may register further entries.
    const std::vector<TEntry> entries = Items;
    for (const TEntry& entry : entries) {
        // A nonzero answer ends the walk early, which still counts as success. The ID pointers
        // reach into the local copy, so they die with this call.
        if (procedure(entry.Dictionary, &entry.ClassID, &entry.InterfaceID, reference) != 0)
            break;
    }
    return ResultOk;
}

TResult XTRA_CALL THostRegistry::CreateEntry(uint32_t, const TGUID* classId,
                                             const TGUID* interfaceId, IMoaDict** dictionary) {
    if (classId == nullptr || interfaceId == nullptr || dictionary == nullptr)
        return ResultFailed;
    THostDictionary* created = THostDictionary::Create();
    const auto existing = std::ranges::find_if(Items, [&](const TEntry& entry) {
        return entry.ClassID == *classId && entry.InterfaceID == *interfaceId;
    });
    if (existing != Items.end()) {
        // The old dictionary is parked, not released: Find and a running enumeration hand out
        // pointers without adding a reference.
        ReplacedItems.push_back(*existing);
        existing->Dictionary = created;
    } else {
        Items.push_back({*classId, *interfaceId, created});
    }
    // This second reference is the caller's; the one from Create stays with the registry for its
    // destructor.
    created->AddRef();
    *dictionary = created;
    return ResultOk;
}

THostDictionary* THostRegistry::Find(const TGUID& classId, const TGUID& interfaceId) const {
    const auto found = std::ranges::find_if(Items, [&](const TEntry& entry) {
        return entry.ClassID == classId && entry.InterfaceID == interfaceId;
    });
    return found != Items.end() ? found->Dictionary : nullptr;
}

THostRegistry::~THostRegistry() {
    for (const TEntry& entry : Items)
        entry.Dictionary->Release();
    for (const TEntry& entry : ReplacedItems)
        entry.Dictionary->Release();
}

#pragma once

// The host's registry of what loaded modules offer: one dictionary per (class ID, interface
// ID) entry, filled by registration classes through the registrar and read back through the
// cache.

#include "host/HostDictionary.h"
#include "host/HostObject.h"

#include <vector>

class THostRegistry final : public THostObject<IHostRegistryCache, IHostRegistrar> {
public:
    static THostRegistry* Create() { return new THostRegistry; }

    TResult XTRA_CALL Reserved3() override { return ResultFailed; }
    TResult XTRA_CALL Reserved4() override { return ResultFailed; }
    TResult XTRA_CALL Reserved5() override { return ResultFailed; }
    TResult XTRA_CALL Reserved6() override { return ResultFailed; }
    // Calls the procedure for each entry in creation order until it answers nonzero.
    TResult XTRA_CALL EnumerateEntries(TRegistryEnumProc procedure, intptr_t reference) override;
    // A new entry replaces an existing one for the same IDs.
    TResult XTRA_CALL CreateEntry(uint32_t context, const TGUID* classId, const TGUID* interfaceId,
                                  IMoaDict** dictionary) override;

    struct TEntry {
        TGUID ClassID;
        TGUID InterfaceID;
        THostDictionary* Dictionary;
    };
    const std::vector<TEntry>& Entries() const { return Items; }
    // Entries a later one replaced; kept (with the host's reference) so that a module still
    // holding one of their dictionaries can be found out at close.
    const std::vector<TEntry>& Replaced() const { return ReplacedItems; }
    // The entry's dictionary without a reference; null when there is none. Valid while the
    // registry lives: it keeps a replaced dictionary until then.
    THostDictionary* Find(const TGUID& classId, const TGUID& interfaceId) const;

private:
    THostRegistry() = default;
    ~THostRegistry() override;

    std::vector<TEntry> Items;
    std::vector<TEntry> ReplacedItems;
};

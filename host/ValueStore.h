#pragma once

#include "host/Value.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace host {

// The host's live values. Every value handed out is a counted handle: it lives until its
// count drops to zero, so the store can tell which values were never released. Handle 0 is
// the void value, which is neither counted nor released. Host thread only.
class TValueStore {
public:
    using THandle = uint64_t;

    // A new handle with a count of 1.
    THandle Make(TValue value);
    // The value behind a live handle, or null for a handle that is not (or no longer) live;
    // valid until the store next changes.
    const TValue* Find(THandle handle) const;
    // Both answer false, and note a fault, for a handle that is not live.
    bool AddRef(THandle handle);
    bool Release(THandle handle);
    // Release that answers the value: moved out when this was its last count, void (and a
    // fault noted) for a handle that is not live.
    TValue Take(THandle handle);

    // Values made and not yet released.
    size_t LiveCount() const { return Slots.size(); }
    // One line per live value: its handle, count and printed form.
    std::vector<std::string> LeakReport() const;
    // Releases and additions of handles that were not live, in the order they happened.
    const std::vector<std::string>& Faults() const { return FaultLog; }
    void NoteFault(std::string fault) { FaultLog.push_back(std::move(fault)); }

private:
    struct TSlot {
        TValue Value;
        uint32_t Count = 1;
    };

    std::unordered_map<THandle, TSlot> Slots;
    THandle NextHandle = 1;
    std::vector<std::string> FaultLog;
};

} // namespace host

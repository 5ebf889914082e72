#pragma once

// The host's allocator: every block is counted, and faults are reported instead of being
// passed to the system (a double free, a free of a block it never gave out, and, at shutdown,
// the blocks still held).

#include "host/HostObject.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

class THostAllocator final : public THostObject<IHostAllocator> {
public:
    static THostAllocator* Create() { return new THostAllocator; }

    void* XTRA_CALL Alloc(uint32_t size) override;
    void XTRA_CALL Free(void* block) override;

    // Blocks given out and not freed.
    size_t LiveCount() const { return Blocks.size(); }
    // The size of a live block, 0 for anything else.
    uint32_t BlockSize(const void* block) const;
    // The serial number of a live block (each allocation gets a new one), 0 for anything else.
    uint64_t Serial(const void* block) const;
    // Double frees and frees of unknown blocks so far.
    const std::vector<std::string>& Faults() const { return FaultList; }
    // One line per live block.
    std::vector<std::string> LeakReport() const;
    // Keeps the allocator alive, past its owner's last reference, until this live block is
    // freed: for a block that a module frees later, when its instance goes.
    void Keep(const void* block);
    // From now on Alloc answers null (for tests of exhausted memory).
    void FailAllocations(bool fail) { Failing = fail; }

private:
    THostAllocator() = default;
    ~THostAllocator() override;

    struct TBlock {
        uint32_t Size;
        uint64_t Serial;
    };

    std::map<const void*, TBlock> Blocks;
    std::unordered_set<const void*> Freed;
    std::unordered_set<const void*> Kept;
    std::vector<std::string> FaultList;
    uint64_t NextSerial = 1;
    bool Failing = false;
};

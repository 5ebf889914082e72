/*
 * Tracks blocks in a map from address to size and serial number, and each free is checked against
 * that map before the system heap is touched. Bad frees become lines in the fault list, and blocks
 * still in the map make up the leak report. Kept blocks tie the allocator's own reference count to
 * their lifetime.
 */
#include "host/HostAllocator.h"

#include "host/HostMessages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string Describe(const char* what, const void* block, uint32_t size = 0) {
    char text[96];
    if (size != 0)
        std::snprintf(text, sizeof text, "%s %p (%u bytes)", what, block, size);
    else
        std::snprintf(text, sizeof text, "%s %p", what, block);
    return text;
}

// New blocks are filled with a pattern, so that code relying on zeroed host memory shows.
constexpr uint8_t FreshPattern = 0xCD;

} // namespace

void* XTRA_CALL THostAllocator::Alloc(uint32_t size) {
    if (Failing)
        return nullptr;
    // A zero-size request still takes one byte, so it gets a real address and null keeps meaning
    // failure.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        return nullptr;
    std::memset(block, FreshPattern, size);
    Blocks[block] = {size, NextSerial++};
    // The heap may hand out an address again, so it leaves the freed set once it is live.
    Freed.erase(block);
    return block;
}

void XTRA_CALL THostAllocator::Free(void* block) {
    if (block == nullptr)
        return;
    const auto found = Blocks.find(block);
    if (found == Blocks.end()) {
        FaultList.push_back(Describe(
            Freed.contains(block) ? HostMessages::DoubleFree : HostMessages::UnknownFree, block));
        return;
    }
    Blocks.erase(found);
    Freed.insert(block);
    std::free(block);
    // Release may destroy this allocator, so it has to stay the last step, after the block has
    // left the map.
    if (Kept.erase(block) != 0)
        Release();
}

// A second call for the same block adds no reference, matching the single Release in Free.
void THostAllocator::Keep(const void* block) {
    if (Blocks.contains(block) && Kept.insert(block).second)
        AddRef();
}

uint32_t THostAllocator::BlockSize(const void* block) const {
    const auto found = Blocks.find(block);
    return found != Blocks.end() ? found->second.Size : 0;
}

uint64_t THostAllocator::Serial(const void* block) const {
    const auto found = Blocks.find(block);
    return found != Blocks.end() ? found->second.Serial : 0;
}

std::vector<std::string> THostAllocator::LeakReport() const {
    std::vector<std::string> report;
    for (const auto& [block, info] : Blocks)
        report.push_back(Describe(HostMessages::LeakedBlock, block, info.Size));
    return report;
}

THostAllocator::~THostAllocator() {
    for (const auto& [block, info] : Blocks)
        std::free(const_cast<void*>(block));
}

/*
 * Keeps global memory blocks as zero-filled byte vectors in one process-wide map, keyed by handle.
 * Each exported function takes the map's mutex and looks its handle up there, so calls from
 * several threads take turns. The pointer GlobalLock returns outlives that mutex: map nodes stay
 * put and a block's vector is not resized after GlobalAlloc, so it holds until GlobalFree.
 */
#include "platform/Memory.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct TBlock {
    std::vector<uint8_t> Bytes;
    int32_t Locks = 0;
};

struct TBlocks {
    std::mutex Lock;
    std::map<HGLOBAL, TBlock> Live;
    // Starts above 0, since a null handle means failure.
    uintptr_t Next = 0x10;
};

TBlocks& Blocks() {
    static TBlocks blocks;
    return blocks;
}

} // namespace

HGLOBAL WINAPI GlobalAlloc(uint32_t, size_t size) {
    TBlocks& blocks = Blocks();
    const std::lock_guard lock(blocks.Lock);
    try {
        // Handles are numbers, never addresses: a handle used as a pointer faults at once.
        const auto handle = reinterpret_cast<HGLOBAL>(blocks.Next);
        blocks.Live[handle].Bytes.assign(size, 0);
        blocks.Next += 0x10;
        return handle;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

void* WINAPI GlobalLock(HGLOBAL block) {
    TBlocks& blocks = Blocks();
    const std::lock_guard lock(blocks.Lock);
    const auto found = blocks.Live.find(block);
    if (found == blocks.Live.end())
        return nullptr;
    ++found->second.Locks;
    // A block of no bytes still has an address.
    static uint8_t empty = 0;
    return found->second.Bytes.empty() ? &empty : found->second.Bytes.data();
}

bool WINAPI GlobalUnlock(HGLOBAL block) {
    TBlocks& blocks = Blocks();
    const std::lock_guard lock(blocks.Lock);
    const auto found = blocks.Live.find(block);
    if (found == blocks.Live.end() || found->second.Locks == 0)
        return false;
    // Two locks need two unlocks: the first takes 2 to 1 and gives true, the second 1 to 0 and
    // gives false.
    return --found->second.Locks > 0;
}

size_t WINAPI GlobalSize(HGLOBAL block) {
    TBlocks& blocks = Blocks();
    const std::lock_guard lock(blocks.Lock);
    const auto found = blocks.Live.find(block);
    return found != blocks.Live.end() ? found->second.Bytes.size() : 0;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
    TBlocks& blocks = Blocks();
    const std::lock_guard lock(blocks.Lock);
    // Erases the block whatever its lock count; pointers from GlobalLock end with it.
    return blocks.Live.erase(block) != 0 ? nullptr : block;
}

namespace platform {

int32_t GlobalBlockCount() {
    TBlocks& blocks = Blocks();
    const std::lock_guard lock(blocks.Lock);
    return int32_t(blocks.Live.size());
}

} // namespace platform

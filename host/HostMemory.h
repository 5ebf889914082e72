#pragma once

// The host's memory handles (IMoaHandleMemory): blocks a module allocates, locks, reads and
// frees, and that the host hands out with media. Handles are numbers, never addresses. Every
// handle is counted, so the host can report the ones never freed.

#include "host/HostObject.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

class THostHandles final : public THostObject<IMoaHandleMemory> {
public:
    static THostHandles* Create() { return new THostHandles; }

    // A new handle holding a copy of the bytes, for the caller to free.
    TMoaHandle Make(std::span<const uint8_t> bytes);
    // The bytes of a live handle; nothing for any other.
    const std::vector<uint8_t>* Find(TMoaHandle handle) const;
    size_t LiveCount() const { return Blocks.size(); }
    // One line per handle never freed, and the faults (frees of unknown handles, unlocks
    // without a lock).
    std::vector<std::string> Report() const;
    // From now on NewHandle answers null.
    void FailAllocations(bool fail) { Failing = fail; }

    TMoaHandle XTRA_CALL NewHandle(int32_t size) override;
    TResult XTRA_CALL Reserved4() override { return ResultFailed; }
    void XTRA_CALL FreeHandle(TMoaHandle handle) override;
    int32_t XTRA_CALL GetHandleSize(TMoaHandle handle) override;
    TResult XTRA_CALL Reserved7() override { return ResultFailed; }
    void* XTRA_CALL LockHandle(TMoaHandle handle) override;
    void XTRA_CALL UnlockHandle(TMoaHandle handle) override;

private:
    THostHandles() = default;
    ~THostHandles() override = default;

    struct TBlock {
        std::vector<uint8_t> Bytes;
        int32_t Locks = 0;
    };

    std::map<TMoaHandle, TBlock> Blocks;
    std::vector<std::string> FaultList;
    uintptr_t Next = 0x100;
    bool Failing = false;
};

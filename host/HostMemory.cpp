/*
 * Keeps a module's memory blocks in a map from handle number to bytes and lock count, and collects
 * misuse as text lines for the closing report. Failed module calls answer null or -1 or add a
 * fault line.
 */
#include "host/HostMemory.h"

#include "host/HostMessages.h"

#include <new>

namespace {

std::string Named(TMoaHandle handle) {
    return HostMessages::Handle(reinterpret_cast<uintptr_t>(handle));
}

} // namespace

TMoaHandle THostHandles::Make(std::span<const uint8_t> bytes) {
    // Numbers run 0x100, 0x110, 0x120 and are not used again, so a freed handle stays unknown
    // instead of naming a newer block.
    const auto handle = reinterpret_cast<TMoaHandle>(Next);
    Next += 0x10;
    Blocks[handle].Bytes.assign(bytes.begin(), bytes.end());
    return handle;
}

const std::vector<uint8_t>* THostHandles::Find(TMoaHandle handle) const {
    const auto found = Blocks.find(handle);
    return found != Blocks.end() ? &found->second.Bytes : nullptr;
}

std::vector<std::string> THostHandles::Report() const {
    std::vector<std::string> report = FaultList;
    for (const auto& [handle, block] : Blocks)
        report.push_back(HostMessages::LeakedMemory(Named(handle), block.Bytes.size()));
    return report;
}

TMoaHandle XTRA_CALL THostHandles::NewHandle(int32_t size) {
    if (Failing || size < 0)
        return nullptr;
    try {
        // Running out of memory becomes null, so that this exception does not cross the module's
        // call.
        return Make(std::vector<uint8_t>(size_t(size)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void XTRA_CALL THostHandles::FreeHandle(TMoaHandle handle) {
    if (handle == nullptr)
        return;
    // A second free of the same handle finds nothing to erase and is reported here too.
    if (Blocks.erase(handle) == 0)
        FaultList.push_back(HostMessages::UnknownMemoryFree(Named(handle)));
}

int32_t XTRA_CALL THostHandles::GetHandleSize(TMoaHandle handle) {
    const auto found = Blocks.find(handle);
    return found != Blocks.end() ? int32_t(found->second.Bytes.size()) : -1;
}

void* XTRA_CALL THostHandles::LockHandle(TMoaHandle handle) {
    const auto found = Blocks.find(handle);
    if (found == Blocks.end())
        return nullptr;
    ++found->second.Locks;
    // An empty vector may give a null pointer, which would look like an unknown handle, so a
    // shared byte is lent instead.
    static uint8_t empty = 0;
    return found->second.Bytes.empty() ? &empty : found->second.Bytes.data();
}

void XTRA_CALL THostHandles::UnlockHandle(TMoaHandle handle) {
    const auto found = Blocks.find(handle);
    if (found == Blocks.end() || found->second.Locks == 0) {
        FaultList.push_back(HostMessages::UnlockNotLocked(Named(handle)));
        return;
    }
    --found->second.Locks;
}

#pragma once

#include "host/HostObject.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// A host stream over a byte buffer: the saved data of one member. Opening for writing empties
// it, opening for reading goes back to its start. It can be told to refuse the read or write
// that would pass a given number of bytes (counted since it was made), to stand for a damaged
// or full movie file; a refused call moves nothing. Reading past the end is refused too. Made
// with a count of 1 and freed by the last Release.
class THostStream final : public THostObject<IMoaStream> {
public:
    static THostStream* Create(std::span<const uint8_t> data = {});

    const std::vector<uint8_t>& Data() const { return Bytes; }
    void RefuseReadsAfter(uint32_t count) { ReadLimit = count; }
    void RefuseWritesAfter(uint32_t count) { WriteLimit = count; }
    // Calls of Read and Write, refused ones included.
    uint32_t Calls() const { return CallCount; }

    TResult XTRA_CALL Open(int32_t mode, int32_t flags) override;
    TResult XTRA_CALL Close() override;
    TResult XTRA_CALL Read(void* buffer, uint32_t count, uint32_t* actual) override;
    TResult XTRA_CALL Reserved6() override;
    TResult XTRA_CALL Write(const void* buffer, uint32_t count, uint32_t* actual) override;

private:
    THostStream() = default;
    ~THostStream() = default;

    std::vector<uint8_t> Bytes;
    size_t Position = 0;
    uint64_t BytesRead = 0;
    uint64_t BytesWritten = 0;
    std::optional<uint32_t> ReadLimit;
    std::optional<uint32_t> WriteLimit;
    uint32_t CallCount = 0;
};

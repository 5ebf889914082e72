#pragma once

#include "xtra/DXInt.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace host {

// A host stream over a byte buffer: the saved data of one member. Opening for writing empties
// it, opening for reading goes back to its start. It can be told to refuse the read or write
// that would pass a given number of bytes (counted since it was made), to stand for a damaged
// or full movie file; a refused call moves nothing. Reading past the end is refused too. Made
// with a count of 1 and freed by the last Release.
class THostStream final : public IMoaStream {
public:
    static THostStream* Create(std::span<const uint8_t> data = {});
    THostStream(const THostStream&) = delete;
    THostStream& operator=(const THostStream&) = delete;

    const std::vector<uint8_t>& Data() const { return Bytes; }
    void RefuseReadsAfter(uint32_t count) { ReadLimit = count; }
    void RefuseWritesAfter(uint32_t count) { WriteLimit = count; }
    // Calls of Read and Write, refused ones included.
    uint32_t Calls() const { return CallCount; }

    TResult XTRA_CALL QueryInterface(const TGUID* id, void** object) override;
    uint32_t XTRA_CALL AddRef() override;
    uint32_t XTRA_CALL Release() override;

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
    std::atomic<int32_t> References{1};
};

} // namespace host

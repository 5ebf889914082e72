/*
 * Keeps a stream in memory where reads and writes share one position in a byte vector. Open puts
 * the position at the start; Read and Write move it on and add to running totals that the limits
 * are checked against. Both check before they move bytes, so a refused call leaves position,
 * totals and contents alone.
 */
#include "host/HostStream.h"

#include "host/HostResults.h"

#include <cstring>

THostStream* THostStream::Create(std::span<const uint8_t> data) {
    auto* stream = new THostStream;
    stream->Bytes.assign(data.begin(), data.end());
    return stream;
}

TResult XTRA_CALL THostStream::Open(int32_t mode, int32_t) {
    if (mode == kMoaStreamOpen_Write) {
        Bytes.clear();
    } else if (mode != kMoaStreamOpen_Read) {
        return HostErrBadArgument;
    }
    Position = 0;
    return ResultOk;
}

TResult XTRA_CALL THostStream::Close() {
    return ResultOk;
}

TResult XTRA_CALL THostStream::Read(void* buffer, uint32_t count, uint32_t* actual) {
    ++CallCount;
    if (actual != nullptr) {
        *actual = 0;
    }
    if (buffer == nullptr && count > 0) {
        return HostErrBadArgument;
    }
    // Open does not reset the total; with a limit of 10 and 8 bytes read, a request for 3 is
    // refused and one for 2 passes.
    if (ReadLimit && BytesRead + count > *ReadLimit) {
        return HostErrStreamRefused;
    }
    // Position never passes the end of Bytes, so this subtraction cannot wrap.
    if (count > Bytes.size() - Position) {
        return HostErrEndOfStream;
    }
    if (count > 0) {
        std::memcpy(buffer, Bytes.data() + Position, count);
    }
    Position += count;
    BytesRead += count;
    if (actual != nullptr) {
        *actual = count;
    }
    return ResultOk;
}

TResult XTRA_CALL THostStream::Reserved6() {
    return HostErrBadArgument;
}

TResult XTRA_CALL THostStream::Write(const void* buffer, uint32_t count, uint32_t* actual) {
    ++CallCount;
    if (actual != nullptr) {
        *actual = 0;
    }
    if (buffer == nullptr && count > 0) {
        return HostErrBadArgument;
    }
    if (WriteLimit && BytesWritten + count > *WriteLimit) {
        return HostErrStreamRefused;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (Position + count > Bytes.size()) {
        Bytes.resize(Position + count);
    }
    if (count > 0) {
        std::memcpy(Bytes.data() + Position, bytes, count);
    }
    Position += count;
    BytesWritten += count;
    if (actual != nullptr) {
        *actual = count;
    }
    return ResultOk;
}

/*
 * Turns typed reads and writes into byte transfers on a host stream, with numbers laid out in
 * little-endian order. The typed methods go through Read or Write, where a missing stream or a
 * failed host call becomes false or, with raise set, an exception. A string travels as a 16-bit
 * byte count followed by its bytes, without a terminator. The write side also totals the accepted
 * bytes, so a count-only pass measures data without storing it.
 */
#include "xtra/DXStreams.h"

#include "platform/LittleEndian.h"

#include <algorithm>
#include <array>

namespace {

// Bytes of a text read per host call.
constexpr uint32_t StringChunk = 1024;

} // namespace

// TDXReadStream

bool XTRA_CALL TDXReadStream::Read(void* buffer, uint32_t count, bool raise) {
    // The count actually read is not requested, so the result code alone decides success.
    const bool done = Stream && Stream->Read(buffer, count, nullptr) == ResultOk;
    if (!done && raise)
        throw EDXStreamException(StreamReadFailed);
    return done;
}

uint8_t XTRA_CALL TDXReadStream::ReadByte() {
    std::array<uint8_t, 1> bytes;
    // Raising matters here: the array is uninitialised, and the exception keeps its contents from
    // being returned after a failed read.
    Read(bytes.data(), bytes.size(), true);
    return bytes[0];
}

uint16_t XTRA_CALL TDXReadStream::ReadWord() {
    std::array<uint8_t, 2> bytes;
    Read(bytes.data(), bytes.size(), true);
    // The low byte comes first: bytes 34 12 give 0x1234.
    return LittleEndian::Get<uint16_t>(bytes.data());
}

int32_t XTRA_CALL TDXReadStream::ReadInteger() {
    std::array<uint8_t, 4> bytes;
    Read(bytes.data(), bytes.size(), true);
    return LittleEndian::Get<int32_t>(bytes.data());
}

double XTRA_CALL TDXReadStream::ReadDouble() {
    std::array<uint8_t, 8> bytes;
    Read(bytes.data(), bytes.size(), true);
    return LittleEndian::Get<double>(bytes.data());
}

std::string XTRA_CALL TDXReadStream::ReadString() {
    const uint32_t count = ReadWord();
    std::string text;
    // A count of 2500 is read as 1024, 1024 and 452 bytes; a count of 0 makes no further read.
    while (text.size() < count) {
        const uint32_t chunk = std::min<uint32_t>(StringChunk, count - uint32_t(text.size()));
        const size_t at = text.size();
        text.resize(at + chunk);
        Read(text.data() + at, chunk, true);
    }
    return text;
}

void* TDXReadStream::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IDXReadStream>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

// TDXWriteStream

bool XTRA_CALL TDXWriteStream::Write(const void* buffer, uint32_t count, bool raise) {
    // CountOnly is tested first, so a counting stream makes no host call even when it holds one.
    const bool done = CountOnly || (Stream && Stream->Write(buffer, count, nullptr) == ResultOk);
    // The size is a signed 32-bit count: past 2 GiB it stays at its largest value.
    if (done)
        Written = int32_t(std::min<int64_t>(int64_t(Written) + count, INT32_MAX));
    else if (raise)
        throw EDXStreamException(StreamWriteFailed);
    return done;
}

void XTRA_CALL TDXWriteStream::WriteByte(uint8_t value) {
    Write(&value, 1, true);
}

void XTRA_CALL TDXWriteStream::WriteWord(uint16_t value) {
    const auto bytes = LittleEndian::Bytes(value);
    Write(bytes.data(), bytes.size(), true);
}

void XTRA_CALL TDXWriteStream::WriteInteger(int32_t value) {
    const auto bytes = LittleEndian::Bytes(value);
    Write(bytes.data(), bytes.size(), true);
}

void XTRA_CALL TDXWriteStream::WriteDouble(double value) {
    const auto bytes = LittleEndian::Bytes(value);
    Write(bytes.data(), bytes.size(), true);
}

bool XTRA_CALL TDXWriteStream::WriteString(std::string_view value) {
    // A text of more than 65535 bytes is stored cut to its length modulo 65536.
    const uint16_t count = uint16_t(value.size());
    // The count raises on failure, while a failed text write is reported by the result. "abc" adds
    // 5 to the size: 2 for the count, 3 for the text.
    WriteWord(count);
    return Write(value.data(), count, false);
}

void* TDXWriteStream::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IDXWriteStream>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

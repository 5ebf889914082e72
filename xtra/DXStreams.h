#pragma once

// Typed little-endian streams over the host stream that holds an asset's saved data.

#include "xtra/DXObject.h"

#include <stdexcept>
#include <string>

class EDXStreamException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* StreamReadFailed = "Could not read from stream";
inline constexpr const char* StreamWriteFailed = "Could not write to stream";

class TDXReadStream : public TDXObject, public TDXInterface<TDXReadStream, IDXReadStream> {
public:
    explicit TDXReadStream(IMoaStream* stream) : Stream(stream) {}

    bool XTRA_CALL Read(void* buffer, uint32_t count, bool raise) override;
    uint8_t XTRA_CALL ReadByte() override;
    uint16_t XTRA_CALL ReadWord() override;
    int32_t XTRA_CALL ReadInteger() override;
    double XTRA_CALL ReadDouble() override;
    // Grows the text as its bytes arrive, so a count beyond the data costs no more than the
    // data.
    std::string XTRA_CALL ReadString() override;
    void XTRA_CALL ReadBuffer(void* buffer, uint32_t count) override { Read(buffer, count, true); }

protected:
    void* FindInterface(const TGUID& id) override;

private:
    TDXRef<IMoaStream> Stream;
};

class TDXWriteStream : public TDXObject, public TDXInterface<TDXWriteStream, IDXWriteStream> {
public:
    // Without a host stream, or with countOnly, the stream only counts what it is given.
    TDXWriteStream(IMoaStream* stream, bool countOnly) : Stream(stream), CountOnly(countOnly) {}

    bool XTRA_CALL Write(const void* buffer, uint32_t count, bool raise) override;
    void XTRA_CALL WriteByte(uint8_t value) override;
    void XTRA_CALL WriteWord(uint16_t value) override;
    void XTRA_CALL WriteInteger(int32_t value) override;
    void XTRA_CALL WriteDouble(double value) override;
    bool XTRA_CALL WriteString(std::string_view value) override;
    void XTRA_CALL WriteBuffer(const void* buffer, uint32_t count) override {
        Write(buffer, count, true);
    }
    int32_t XTRA_CALL Size() override { return Written; }

    bool IsCountOnly() const { return CountOnly; }

protected:
    void* FindInterface(const TGUID& id) override;

private:
    TDXRef<IMoaStream> Stream;
    bool CountOnly;
    int32_t Written = 0;
};

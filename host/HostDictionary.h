#pragma once

#include "host/HostObject.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A host dictionary: typed entries under text keys (letter case counts). Integers are 4
// bytes, Booleans 1, raw bytes any size, strings are kept with their terminator. Made with a
// count of 1 and freed by the last Release.
class THostDictionary final : public THostObject<IMoaDict> {
public:
    struct TEntry {
        int32_t Type = 0;
        std::vector<uint8_t> Bytes;
    };

    static THostDictionary* Create() { return new THostDictionary; }

    // Direct access for the host's own code and for tests.
    const std::map<std::string, TEntry, std::less<>>& Entries() const { return Items; }
    // The keys in the order they were first written.
    const std::vector<std::string>& KeyOrder() const { return Order; }
    std::optional<std::string> StringAt(std::string_view key) const;
    std::optional<int32_t> IntegerAt(std::string_view key) const;

    TResult XTRA_CALL Reserved3() override;
    TResult XTRA_CALL Reserved4() override;
    // A string that does not fit is cut and answered with HostErrBufferTooSmall.
    TResult XTRA_CALL Get(int32_t type, void* buffer, int32_t size, const char* key) override;
    TResult XTRA_CALL Put(int32_t type, const void* data, int32_t size, const char* key) override;
    TResult XTRA_CALL Reserved7() override;
    TResult XTRA_CALL Reserved8() override;
    TResult XTRA_CALL Reserved9() override;
    TResult XTRA_CALL GetEntryInfo(int32_t* type, int32_t* size, const char* key) override;

private:
    THostDictionary() = default;
    ~THostDictionary() = default;

    std::map<std::string, TEntry, std::less<>> Items;
    std::vector<std::string> Order;
};

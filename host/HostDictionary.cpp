/*
 * Stores typed entries as raw bytes under string keys, with a separate list recording the order in
 * which keys first appeared. Put checks the type and size and copies the data in, and the readers
 * depend on the layouts it guarantees: four bytes for an integer, one for a boolean, and a
 * trailing zero for a string. Get and the typed lookups match types exactly and convert nothing.
 * Errors come back as result codes, or as an empty optional from the typed lookups.
 */
#include "host/HostDictionary.h"

#include "host/HostResults.h"

#include <algorithm>
#include <cstring>

namespace {

// The fixed size of an entry type; nothing for the types whose size the caller gives.
std::optional<size_t> FixedSize(int32_t type) {
    switch (type) {
    case kMoaDictType_Integer:
        return 4;
    case kMoaDictType_Boolean:
        return 1;
    default:
        return std::nullopt;
    }
}

bool KnownType(int32_t type) {
    return type == kMoaDictType_Integer || type == kMoaDictType_Boolean ||
           type == kMoaDictType_Bytes || type == kMoaDictType_CString;
}

} // namespace

std::optional<std::string> THostDictionary::StringAt(std::string_view key) const {
    const auto found = Items.find(key);
    if (found == Items.end() || found->second.Type != kMoaDictType_CString) {
        return std::nullopt;
    }
    const auto& bytes = found->second.Bytes;
    // Dropping the last byte is valid because Put stores the terminator with every string, so even
    // an empty one holds one byte.
    return std::string(bytes.begin(), bytes.end() - 1);
}

std::optional<int32_t> THostDictionary::IntegerAt(std::string_view key) const {
    const auto found = Items.find(key);
    if (found == Items.end() || found->second.Type != kMoaDictType_Integer) {
        return std::nullopt;
    }
    int32_t value = 0;
    // Copied rather than cast, because the entry is a plain byte array; Put guarantees the four
    // bytes read here.
    std::memcpy(&value, found->second.Bytes.data(), sizeof value);
    return value;
}

TResult XTRA_CALL THostDictionary::Reserved3() {
    return HostErrBadArgument;
}

TResult XTRA_CALL THostDictionary::Reserved4() {
    return HostErrBadArgument;
}

TResult XTRA_CALL THostDictionary::Get(int32_t type, void* buffer, int32_t size, const char* key) {
    if (key == nullptr || buffer == nullptr || size < 0) {
        return HostErrBadArgument;
    }
    const auto found = Items.find(std::string_view(key));
    if (found == Items.end()) {
        return HostErrKeyNotFound;
    }
    const TEntry& entry = found->second;
    if (entry.Type != type) {
        return HostErrTypeMismatch;
    }
    const auto room = static_cast<size_t>(size);
    if (type == kMoaDictType_CString) {
        // Without this check, room - 1 below would wrap around to a huge count.
        if (room == 0) {
            return HostErrBufferTooSmall;
        }
        // A string that does not fit is cut and still terminated, but reported as too small. For
        // "hello" and a buffer of 4, min(5, 3) copies "hel" plus the zero; a buffer of 6 takes it
        // whole.
        const size_t count = std::min(entry.Bytes.size() - 1, room - 1);
        std::memcpy(buffer, entry.Bytes.data(), count);
        static_cast<char*>(buffer)[count] = '\0';
        return count < entry.Bytes.size() - 1 ? HostErrBufferTooSmall : ResultOk;
    }
    // Other types are copied whole or not at all, so the buffer is untouched on this error.
    if (room < entry.Bytes.size()) {
        return HostErrBufferTooSmall;
    }
    std::memcpy(buffer, entry.Bytes.data(), entry.Bytes.size());
    return ResultOk;
}

// The entry is built completely before the map changes, so a refused call leaves an existing entry
// as it was.
TResult XTRA_CALL THostDictionary::Put(int32_t type, const void* data, int32_t size,
                                       const char* key) {
    if (key == nullptr || data == nullptr || size < 0 || !KnownType(type)) {
        return HostErrBadArgument;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    TEntry entry{type, {}};
    if (type == kMoaDictType_CString) {
        // The length comes from the terminator, not from the size argument, which for strings only
        // has to be non-negative.
        const size_t length = std::strlen(static_cast<const char*>(data));
        entry.Bytes.assign(bytes, bytes + length + 1);
    } else {
        const auto fixed = FixedSize(type);
        // Integers may be given with size 0: the size is the type's own.
        const bool ownSize = type == kMoaDictType_Integer && size == 0;
        // A boolean must be given with size 1, an integer with 4 or 0; byte entries take any
        // non-negative size.
        if (fixed && static_cast<size_t>(size) != *fixed && !ownSize) {
            return HostErrBadArgument;
        }
        entry.Bytes.assign(bytes, bytes + (fixed ? *fixed : static_cast<size_t>(size)));
    }
    // Replacing a key may change its type and size, but it keeps its first place in the order;
    // only a new key is appended.
    if (Items.insert_or_assign(std::string(key), std::move(entry)).second) {
        Order.emplace_back(key);
    }
    return ResultOk;
}

TResult XTRA_CALL THostDictionary::Reserved7() {
    return HostErrBadArgument;
}

TResult XTRA_CALL THostDictionary::Reserved8() {
    return HostErrBadArgument;
}

TResult XTRA_CALL THostDictionary::Reserved9() {
    return HostErrBadArgument;
}

// Either output may be null when the caller doesn't need it. The size counts a string's
// terminator, so "hello" reports 6, exactly the buffer Get needs.
TResult XTRA_CALL THostDictionary::GetEntryInfo(int32_t* type, int32_t* size, const char* key) {
    if (key == nullptr) {
        return HostErrBadArgument;
    }
    const auto found = Items.find(std::string_view(key));
    if (found == Items.end()) {
        return HostErrKeyNotFound;
    }
    if (type != nullptr) {
        *type = found->second.Type;
    }
    if (size != nullptr) {
        *size = static_cast<int32_t>(found->second.Bytes.size());
    }
    return ResultOk;
}

#include "host/HostValues.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

struct TStoredValue {
    int32_t Type;
    int32_t Payload;
};
static_assert(sizeof(TStoredValue) == sizeof(TMoaMmValue));

TStoredValue Read(const TMoaMmValue* value) {
    TStoredValue stored;
    std::memcpy(&stored, value, sizeof stored);
    return stored;
}

void Write(TMoaMmValue* value, int32_t type, int32_t payload) {
    const TStoredValue stored{type, payload};
    std::memcpy(value, &stored, sizeof stored);
}

std::string Folded(std::string_view name) {
    std::string folded(name);
    std::ranges::transform(folded, folded.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
    return folded;
}

// Copies the text with its terminator, cut to the buffer.
TResult CopyText(const std::string& text, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0)
        return ResultFailed;
    const size_t length = std::min(text.size(), size_t(size) - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return ResultOk;
}

} // namespace

TMoaMmSymbol THostValues::Symbol(std::string_view name) {
    const auto [found, added] = Symbols.try_emplace(Folded(name), TMoaMmSymbol(Names.size() + 1));
    if (added)
        Names.emplace_back(name);
    return found->second;
}

std::string THostValues::SymbolName(TMoaMmSymbol symbol) const {
    if (symbol < 1 || size_t(symbol) > Names.size())
        return {};
    return Names[size_t(symbol) - 1];
}

TResult XTRA_CALL THostValues::StringToSymbol(const char* text, TMoaMmSymbol* symbol) {
    if (text == nullptr || symbol == nullptr)
        return ResultFailed;
    *symbol = Symbol(text);
    return ResultOk;
}

TResult XTRA_CALL THostValues::SymbolToString(TMoaMmSymbol symbol, char* buffer, int32_t size) {
    if (symbol < 1 || size_t(symbol) > Names.size())
        return ResultFailed;
    return CopyText(Names[size_t(symbol) - 1], buffer, size);
}

TResult XTRA_CALL THostValues::ValueType(const TMoaMmValue* value, int32_t* type) {
    if (value == nullptr || type == nullptr)
        return ResultFailed;
    *type = Read(value).Type;
    return ResultOk;
}

TResult XTRA_CALL THostValues::ValueAddRef(TMoaMmValue*) {
    return ResultOk;
}

TResult XTRA_CALL THostValues::ValueRelease(TMoaMmValue* value) {
    if (value == nullptr)
        return ResultFailed;
    Write(value, kMoaMmValueType_Void, 0);
    return ResultOk;
}

TResult XTRA_CALL THostValues::ValueToInteger(const TMoaMmValue* value, int32_t* number) {
    if (value == nullptr || number == nullptr || Read(value).Type != kMoaMmValueType_Integer)
        return ResultFailed;
    *number = Read(value).Payload;
    return ResultOk;
}

TResult XTRA_CALL THostValues::ValueToSymbol(const TMoaMmValue* value, TMoaMmSymbol* symbol) {
    if (value == nullptr || symbol == nullptr || Read(value).Type != kMoaMmValueType_Symbol)
        return ResultFailed;
    *symbol = Read(value).Payload;
    return ResultOk;
}

TResult XTRA_CALL THostValues::ValueToFloat(const TMoaMmValue*, double*) {
    return ResultFailed;
}

TResult XTRA_CALL THostValues::ValueStringLength(const TMoaMmValue*, int32_t*) {
    return ResultFailed;
}

TResult XTRA_CALL THostValues::ValueToString(const TMoaMmValue*, char*, int32_t) {
    return ResultFailed;
}

TResult XTRA_CALL THostValues::ValueToPoint(const TMoaMmValue*, TMoaPoint*) {
    return ResultFailed;
}

TResult XTRA_CALL THostValues::ValueToRect(const TMoaMmValue*, TMoaRect*) {
    return ResultFailed;
}

TResult XTRA_CALL THostValues::IntegerToValue(int32_t number, TMoaMmValue* value) {
    if (value == nullptr)
        return ResultFailed;
    Write(value, kMoaMmValueType_Integer, number);
    return ResultOk;
}

TResult XTRA_CALL THostValues::SymbolToValue(TMoaMmSymbol symbol, TMoaMmValue* value) {
    if (value == nullptr)
        return ResultFailed;
    Write(value, kMoaMmValueType_Symbol, symbol);
    return ResultOk;
}

TResult XTRA_CALL THostValues::FloatToValue(double, TMoaMmValue*) {
    return ResultFailed;
}

TResult XTRA_CALL THostValues::StringToValue(const char*, TMoaMmValue*) {
    return ResultFailed;
}

TResult XTRA_CALL THostValues::PointToValue(const TMoaPoint*, TMoaMmValue*) {
    return ResultFailed;
}

TResult XTRA_CALL THostValues::RectToValue(const TMoaRect*, TMoaMmValue*) {
    return ResultFailed;
}

#pragma once

// The host's value service: symbols (case-insensitive, as the scripting language has them),
// integers and symbol values.

#include "host/HostObject.h"

#include <map>
#include <string>
#include <vector>

class THostValues : public THostObject<IMoaMmValue> {
public:
    THostValues() = default;

    TResult XTRA_CALL StringToSymbol(const char* text, TMoaMmSymbol* symbol) override;
    TResult XTRA_CALL SymbolToString(TMoaMmSymbol symbol, char* buffer, int32_t size) override;
    TResult XTRA_CALL ValueType(const TMoaMmValue* value, int32_t* type) override;
    TResult XTRA_CALL ValueAddRef(TMoaMmValue* value) override;
    TResult XTRA_CALL ValueRelease(TMoaMmValue* value) override;
    TResult XTRA_CALL ValueToInteger(const TMoaMmValue* value, int32_t* number) override;
    TResult XTRA_CALL ValueToSymbol(const TMoaMmValue* value, TMoaMmSymbol* symbol) override;
    TResult XTRA_CALL ValueToFloat(const TMoaMmValue* value, double* number) override;
    TResult XTRA_CALL ValueStringLength(const TMoaMmValue* value, int32_t* length) override;
    TResult XTRA_CALL ValueToString(const TMoaMmValue* value, char* buffer, int32_t size) override;
    TResult XTRA_CALL Reserved13() override { return ResultFailed; }
    TResult XTRA_CALL Reserved14() override { return ResultFailed; }
    TResult XTRA_CALL ValueToPoint(const TMoaMmValue* value, TMoaPoint* point) override;
    TResult XTRA_CALL ValueToRect(const TMoaMmValue* value, TMoaRect* rect) override;
    TResult XTRA_CALL IntegerToValue(int32_t number, TMoaMmValue* value) override;
    TResult XTRA_CALL SymbolToValue(TMoaMmSymbol symbol, TMoaMmValue* value) override;
    TResult XTRA_CALL FloatToValue(double number, TMoaMmValue* value) override;
    TResult XTRA_CALL StringToValue(const char* text, TMoaMmValue* value) override;
    TResult XTRA_CALL Reserved21() override { return ResultFailed; }
    TResult XTRA_CALL PointToValue(const TMoaPoint* point, TMoaMmValue* value) override;
    TResult XTRA_CALL RectToValue(const TMoaRect* rect, TMoaMmValue* value) override;

    // The symbol of a name, made on first use; symbols start at 1.
    TMoaMmSymbol Symbol(std::string_view name);
    // The name as first spelled; empty for an unknown symbol.
    std::string SymbolName(TMoaMmSymbol symbol) const;

private:
    std::vector<std::string> Names;
    std::map<std::string, TMoaMmSymbol> Symbols;
};

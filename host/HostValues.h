#pragma once

#include "host/HostObject.h"
#include "host/ValueStore.h"

#include <string>
#include <string_view>
#include <vector>

// The host's value service over one value store: IMoaMmValue, IMoaMmList, IHostColor and
// IHostReferences are one object, so any of them can be queried from the others. Every value
// it makes holds one reference that ValueRelease gives back; values that are never released
// stay in LeakReport. Symbols are the process's one symbol table (host/Symbols.h).
class THostValues final : public THostObject<IMoaMmValue, IMoaMmList, IHostColor, IHostReferences> {
public:
    THostValues() = default;

    // The symbol of a name, made on first use; symbols start at 1.
    TMoaMmSymbol Symbol(std::string_view name);
    // The name as first spelled; empty for an unknown symbol.
    std::string SymbolName(TMoaMmSymbol symbol) const;

    // The interfaces, without a reference added.
    IMoaMmValue* ValueInterface() { return this; }
    IMoaMmList* ListInterface() { return this; }

    // A new host value holding one reference.
    TMoaMmValue Make(host::TValue value);
    // The value behind a live host value (void for the zeroed record), or null.
    const host::TValue* Find(const TMoaMmValue& value) const;
    // A copy of the value behind a host value; void when it is not live.
    host::TValue Get(const TMoaMmValue& value) const;
    // Gives back one reference; false (and a fault) when the value is not live.
    bool ReleaseValue(const TMoaMmValue& value);
    // Gives back one reference and answers the value (void when it is not live), without a
    // copy when that was the last reference.
    host::TValue TakeValue(const TMoaMmValue& value);

    size_t LiveCount() const { return Store.LiveCount(); }
    std::vector<std::string> LeakReport() const { return Store.LeakReport(); }
    const std::vector<std::string>& Faults() const { return Store.Faults(); }
    // Calls of ValueToString (the text fetch) so far.
    uint32_t TextFetches() const { return TextFetchCount; }

    static host::TValueStore::THandle HandleOf(const TMoaMmValue& value);
    static TMoaMmValue RecordOf(host::TValueStore::THandle handle);

    // IMoaMmValue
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
    TResult XTRA_CALL Reserved13() override;
    TResult XTRA_CALL Reserved14() override;
    TResult XTRA_CALL ValueToPoint(const TMoaMmValue* value, TMoaPoint* point) override;
    TResult XTRA_CALL ValueToRect(const TMoaMmValue* value, TMoaRect* rect) override;
    TResult XTRA_CALL IntegerToValue(int32_t number, TMoaMmValue* value) override;
    TResult XTRA_CALL SymbolToValue(TMoaMmSymbol symbol, TMoaMmValue* value) override;
    TResult XTRA_CALL FloatToValue(double number, TMoaMmValue* value) override;
    TResult XTRA_CALL StringToValue(const char* text, TMoaMmValue* value) override;
    TResult XTRA_CALL Reserved21() override;
    TResult XTRA_CALL PointToValue(const TMoaPoint* point, TMoaMmValue* value) override;
    TResult XTRA_CALL RectToValue(const TMoaRect* rect, TMoaMmValue* value) override;

    // IMoaMmList
    TResult XTRA_CALL Reserved3() override;
    TResult XTRA_CALL AppendValue(TMoaMmValue* list, const TMoaMmValue* value) override;
    int32_t XTRA_CALL CountElements(const TMoaMmValue* list) override;
    TResult XTRA_CALL GetValueByIndex(const TMoaMmValue* list, int32_t index,
                                      TMoaMmValue* value) override;
    TResult XTRA_CALL SetValueByIndex(TMoaMmValue* list, int32_t index,
                                      const TMoaMmValue* value) override;
    TResult XTRA_CALL Reserved8() override;
    TResult XTRA_CALL AppendValueToPropList(TMoaMmValue* list, const TMoaMmValue* property,
                                            const TMoaMmValue* value) override;
    TResult XTRA_CALL GetValueByProperty(const TMoaMmValue* list, const TMoaMmValue* property,
                                         TMoaMmValue* value) override;
    TResult XTRA_CALL SetValueByProperty(TMoaMmValue* list, const TMoaMmValue* property,
                                         const TMoaMmValue* value) override;
    TResult XTRA_CALL GetPropertyNameByIndex(const TMoaMmValue* list, int32_t index,
                                             TMoaMmValue* name) override;

    // IHostColor
    TResult XTRA_CALL ValueToColor(const TMoaMmValue* value, uint32_t* color) override;
    TResult XTRA_CALL ColorToValue(const uint32_t* color, TMoaMmValue* value) override;
    TResult XTRA_CALL Reserved5() override;
    TResult XTRA_CALL IndexToRGB(uint8_t index, uint32_t* rgb) override;

    // IHostReferences
    TResult XTRA_CALL ValueToReference(const TMoaMmValue* value, TMoaReference* reference) override;
    TResult XTRA_CALL ReferenceToValue(const TMoaReference* reference, TMoaMmValue* value) override;
    TResult XTRA_CALL SpriteToValue(int16_t number, TMoaMmValue* value) override;

    // The reference bytes that stand for the sprite with this number: "sprt" and the number,
    // little-endian.
    static host::THostReference SpriteReference(int16_t number);

private:
    // The value behind a host value pointer, or null (a fault is noted for a dead value).
    const host::TValue* Lookup(const TMoaMmValue* value);
    TResult MakeInto(host::TValue made, TMoaMmValue* value);
    template <typename T>
    TResult Read(const TMoaMmValue* value, T* out);

    host::TValueStore Store;
    uint32_t TextFetchCount = 0;
};

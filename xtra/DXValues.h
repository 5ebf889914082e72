#pragma once

// The framework's value model over the host's values. Indices are 0-based here and 1-based at
// the host. These objects are used on the host's thread only.

#include "xtra/DXObject.h"

#include <string>
#include <vector>

// The name of a symbol, read into a buffer of `size` bytes: cut to size - 1 characters; empty
// when the host does not know the symbol.
std::string DXSymbolName(IMoaMmValue* values, TMoaMmSymbol symbol, int32_t size);

// One typed value. Integer, float and Boolean move together.
class TDXValue : public TDXObject,
                 public TDXInterface<TDXValue, IDXValue>,
                 public TDXInterface<TDXValue, IDXObjectAccess> {
public:
    TDXValue() = default;

    bool XTRA_CALL GetBoolean() override { return Boolean; }
    int32_t XTRA_CALL GetInteger() override { return Integer; }
    double XTRA_CALL GetFloat() override { return Float; }
    std::string XTRA_CALL GetString() override { return String; }
    void XTRA_CALL GetPoint(TDXPoint* point) override { *point = Point; }
    void XTRA_CALL GetRect(TDXRect* rect) override { *rect = Rect; }
    uint32_t XTRA_CALL GetColor() override { return Color; }
    TMoaMmSymbol XTRA_CALL GetSymbol() override { return Symbol; }
    void XTRA_CALL GetReference(TMoaReference* reference) override { *reference = Reference; }
    void XTRA_CALL GetList(IDXList** list) override;
    void XTRA_CALL GetPropertyList(IDXPropertyList** list) override;
    TDXValueKind XTRA_CALL GetKind() override { return Kind; }
    void XTRA_CALL SetBoolean(bool value) override;
    void XTRA_CALL SetInteger(int32_t value) override;
    void XTRA_CALL SetFloat(double value) override;
    void XTRA_CALL SetString(std::string_view value) override;
    void XTRA_CALL SetPoint(const TDXPoint& point) override;
    void XTRA_CALL SetRect(const TDXRect& rect) override;
    void XTRA_CALL SetColor(uint32_t color) override;
    void XTRA_CALL SetSymbol(TMoaMmSymbol symbol) override;
    void XTRA_CALL SetReference(const TMoaReference& reference) override;
    void XTRA_CALL SetList(IDXList* list) override;
    void XTRA_CALL SetPropertyList(IDXPropertyList* list) override;

    TDXObject* XTRA_CALL GetObject() override { return this; }

    // The framework value behind an interface reference; null when it is none. No reference
    // added: valid while the caller holds `value`.
    static TDXValue* Behind(IDXValue* value);

    void Clear();
    // Reads the host value; fields the host's type does not name keep their contents.
    void FromHost(IMoaMmValue* values, const TMoaMmValue* value);
    // Writes the host value; a void value leaves it untouched.
    void ToHost(IMoaMmValue* values, TMoaMmValue* value) const;

protected:
    void* FindInterface(const TGUID& id) override;

private:
    void SetNumber(int32_t integer, double number);

    TDXValueKind Kind = vkVoid;
    int32_t Integer = 0;
    double Float = 0.0;
    std::string String;
    TDXPoint Point{};
    TDXRect Rect{};
    uint32_t Color = 0;
    TMoaMmSymbol Symbol = 0;
    bool Boolean = false;
    TMoaReference Reference{};
    TDXRef<IDXList> List;
    TDXRef<IDXPropertyList> PropertyList;
};

// The arguments of a script call, each value held counted.
class TDXArgList : public TDXObject,
                   public TDXInterface<TDXArgList, IDXArgList>,
                   public TDXInterface<TDXArgList, IDXArgListAccess> {
public:
    TDXArgList() = default;

    int32_t XTRA_CALL Count() override { return int32_t(Items.size()); }
    // An index outside the list gives no value.
    void XTRA_CALL Item(int32_t index, IDXValue** value) override;
    void XTRA_CALL Clear() override { Items.clear(); }
    void XTRA_CALL AddInteger(int32_t value) override { Add()->SetInteger(value); }
    void XTRA_CALL AddFloat(double value) override { Add()->SetFloat(value); }
    void XTRA_CALL AddString(std::string_view value) override { Add()->SetString(value); }
    void XTRA_CALL AddPoint(const TDXPoint& point) override { Add()->SetPoint(point); }
    void XTRA_CALL AddRect(const TDXRect& rect) override { Add()->SetRect(rect); }
    void XTRA_CALL AddColor(uint32_t color) override { Add()->SetColor(color); }
    void XTRA_CALL AddSymbol(TMoaMmSymbol symbol) override { Add()->SetSymbol(symbol); }
    void XTRA_CALL AddReference(const TMoaReference& reference) override {
        Add()->SetReference(reference);
    }
    void XTRA_CALL AddList(IDXList* list) override { Add()->SetList(list); }
    void XTRA_CALL AddPropertyList(IDXPropertyList* list) override { Add()->SetPropertyList(list); }

    TDXObject* XTRA_CALL GetObject() override { return this; }

    // The framework value of an item; null outside the list. Valid until the list is cleared or
    // refilled, or it ends.
    TDXValue* At(int32_t index) const;
    // Replaces the items by the host values first .. end - 1 of the array.
    void LoadFromHost(IMoaMmValue* values, const TMoaMmValue* array, int32_t first, int32_t end);
    // Writes items 0 .. count - 1 (as many as there are) into the array from element first on.
    void StoreToHost(IMoaMmValue* values, TMoaMmValue* array, int32_t count, int32_t first) const;

protected:
    void* FindInterface(const TGUID& id) override;

private:
    TDXValue* Add();

    std::vector<TDXRef<TDXValue>> Items;
};

// A live view of a host list: it holds a reference to the host's list value, so a change made
// through it is a change of the script's list. Host failures give no value and are otherwise
// ignored; an index outside the list reaches no host call.
class TDXBaseList : public TDXObject, public TDXInterface<TDXBaseList, IDXObjectAccess> {
public:
    TDXObject* XTRA_CALL GetObject() override { return this; }

    const TMoaMmValue& HostList() const { return Host; }
    // Gives `value` a counted copy of the host list value.
    void CopyToHost(TMoaMmValue* value) const;

protected:
    TDXBaseList(IMoaMmValue* values, const TMoaMmValue* list);
    ~TDXBaseList() override;

    void* FindInterface(const TGUID& id) override;

    int32_t BaseCount();
    void BaseItem(int32_t index, IDXValue** value);
    void BaseSetItem(int32_t index, IDXValue* value);
    void BaseAppend(IDXValue* value);
    // A new framework value read from a host temporary, which is released.
    void TakeTemporary(TMoaMmValue* temporary, IDXValue** value);
    bool InRange(int32_t index);

    TDXRef<IMoaMmValue> Values;
    TDXRef<IMoaMmList> Lists;
    TMoaMmValue Host{};
};

class TDXList : public TDXBaseList, public TDXInterface<TDXList, IDXList> {
public:
    TDXList(IMoaMmValue* values, const TMoaMmValue* list) : TDXBaseList(values, list) {}

    int32_t XTRA_CALL Count() override { return BaseCount(); }
    void XTRA_CALL Item(int32_t index, IDXValue** value) override { BaseItem(index, value); }
    void XTRA_CALL SetItem(int32_t index, IDXValue* value) override { BaseSetItem(index, value); }
    void XTRA_CALL Reserved() override {}
    void XTRA_CALL Append(IDXValue* value) override { BaseAppend(value); }

protected:
    void* FindInterface(const TGUID& id) override;
};

class TDXPropertyList : public TDXBaseList, public TDXInterface<TDXPropertyList, IDXPropertyList> {
public:
    TDXPropertyList(IMoaMmValue* values, const TMoaMmValue* list) : TDXBaseList(values, list) {}

    int32_t XTRA_CALL Count() override { return BaseCount(); }
    void XTRA_CALL Item(int32_t index, IDXValue** value) override { BaseItem(index, value); }
    void XTRA_CALL SetItem(int32_t index, IDXValue* value) override { BaseSetItem(index, value); }
    void XTRA_CALL Reserved() override {}
    void XTRA_CALL ItemBySymbol(TMoaMmSymbol symbol, IDXValue** value) override;
    // Adds the property when the list does not have it.
    void XTRA_CALL SetItemBySymbol(TMoaMmSymbol symbol, IDXValue* value) override;
    void XTRA_CALL ItemByName(std::string_view name, IDXValue** value) override;
    void XTRA_CALL SetItemByName(std::string_view name, IDXValue* value) override;
    // Empty for a property that is no symbol, or an index outside the list.
    std::string XTRA_CALL PropertyName(int32_t index) override;

protected:
    void* FindInterface(const TGUID& id) override;

private:
    TMoaMmSymbol SymbolOf(std::string_view name);
};

// Names to host symbols.
class TDXSymbolManager : public TDXObject, public TDXInterface<TDXSymbolManager, IDXSymbolManager> {
public:
    explicit TDXSymbolManager(IMoaMmValue* values) : Values(values) {}

    TMoaMmSymbol XTRA_CALL GetSymbol(std::string_view name) override;

protected:
    void* FindInterface(const TGUID& id) override;

private:
    TDXRef<IMoaMmValue> Values;
};

// Typed access to a host dictionary.
class TDXDictionary : public TDXObject, public TDXInterface<TDXDictionary, IDXDictionary> {
public:
    explicit TDXDictionary(IMoaDict* dictionary) : Dictionary(dictionary) {}

    bool XTRA_CALL Exists(std::string_view key) override;
    // Empty for a missing key.
    std::string XTRA_CALL ReadString(std::string_view key) override;
    TResult XTRA_CALL WriteString(std::string_view key, std::string_view value) override;
    // 0 for a missing key.
    int32_t XTRA_CALL ReadInteger(std::string_view key) override;
    TResult XTRA_CALL WriteInteger(std::string_view key, int32_t value) override;

    // No reference added; valid while this wrapper lives.
    IMoaDict* HostDictionary() const { return Dictionary.Get(); }

protected:
    void* FindInterface(const TGUID& id) override;

private:
    TDXRef<IMoaDict> Dictionary;
};

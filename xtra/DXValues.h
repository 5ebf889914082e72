#pragma once

// The framework's value model over the host's values.

#include "xtra/DXObject.h"

#include <string>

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
    std::string XTRA_CALL ReadString(std::string_view key) override;
    TResult XTRA_CALL WriteString(std::string_view key, std::string_view value) override;
    int32_t XTRA_CALL ReadInteger(std::string_view key) override;
    TResult XTRA_CALL WriteInteger(std::string_view key, int32_t value) override;

    IMoaDict* HostDictionary() const { return Dictionary.Get(); }

protected:
    void* FindInterface(const TGUID& id) override;

private:
    TDXRef<IMoaDict> Dictionary;
};

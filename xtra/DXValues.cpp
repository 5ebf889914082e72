#include "xtra/DXValues.h"

#include <cmath>
#include <vector>

void XTRA_CALL TDXValue::GetList(IDXList** list) {
    *list = TDXRef(List).Detach();
}

void XTRA_CALL TDXValue::GetPropertyList(IDXPropertyList** list) {
    *list = TDXRef(PropertyList).Detach();
}

void TDXValue::SetNumber(int32_t integer, double number) {
    Integer = integer;
    Float = number;
    Boolean = integer != 0;
}

void XTRA_CALL TDXValue::SetBoolean(bool value) {
    Clear();
    Kind = vkInteger;
    SetNumber(value ? 1 : 0, value ? 1.0 : 0.0);
}

void XTRA_CALL TDXValue::SetInteger(int32_t value) {
    Clear();
    Kind = vkInteger;
    SetNumber(value, value);
}

void XTRA_CALL TDXValue::SetFloat(double value) {
    Clear();
    Kind = vkFloat;
    const double truncated = std::trunc(value);
    const bool fits = truncated >= INT32_MIN && truncated <= INT32_MAX;
    SetNumber(fits ? int32_t(truncated) : 0, value);
}

void XTRA_CALL TDXValue::SetString(std::string_view value) {
    Clear();
    Kind = vkString;
    String = value;
}

void XTRA_CALL TDXValue::SetPoint(const TDXPoint& point) {
    Clear();
    Kind = vkPoint;
    Point = point;
}

void XTRA_CALL TDXValue::SetRect(const TDXRect& rect) {
    Clear();
    Kind = vkRect;
    Rect = rect;
}

void XTRA_CALL TDXValue::SetColor(uint32_t color) {
    Clear();
    Kind = vkColor;
    Color = color;
}

void XTRA_CALL TDXValue::SetSymbol(TMoaMmSymbol symbol) {
    Clear();
    Kind = vkSymbol;
    Symbol = symbol;
}

void XTRA_CALL TDXValue::SetReference(const TMoaReference& reference) {
    Clear();
    Kind = vkReference;
    Reference = reference;
}

void XTRA_CALL TDXValue::SetList(IDXList* list) {
    Clear();
    Kind = vkList;
    List = TDXRef(list);
}

void XTRA_CALL TDXValue::SetPropertyList(IDXPropertyList* list) {
    Clear();
    Kind = vkPropertyList;
    PropertyList = TDXRef(list);
}

void TDXValue::Clear() {
    Kind = vkVoid;
    SetNumber(0, 0.0);
    String.clear();
    Point = {};
    Rect = {};
    Color = 0;
    Symbol = 0;
    Reference = {};
    List.Reset();
    PropertyList.Reset();
}

void TDXValue::FromHost(IMoaMmValue* values, const TMoaMmValue* value) {
    int32_t type = kMoaMmValueType_Void;
    values->ValueType(value, &type);
    switch (type) {
    case kMoaMmValueType_Void:
        Kind = vkVoid;
        break;
    case kMoaMmValueType_Integer: {
        Kind = vkInteger;
        int32_t number = 0;
        values->ValueToInteger(value, &number);
        SetNumber(number, number);
        break;
    }
    case kMoaMmValueType_Symbol:
        Kind = vkInteger;
        values->ValueToSymbol(value, &Symbol);
        SetNumber(Symbol, Symbol);
        break;
    case kMoaMmValueType_String: {
        Kind = vkString;
        int32_t length = 0;
        values->ValueStringLength(value, &length);
        String.clear();
        if (length > 0) {
            std::vector<char> text(static_cast<size_t>(length) + 1);
            values->ValueToString(value, text.data(), length + 1);
            String.assign(text.data(), size_t(length));
        }
        break;
    }
    case kMoaMmValueType_Float: {
        double number = 0.0;
        values->ValueToFloat(value, &number);
        SetFloat(number);
        break;
    }
    default:
        Kind = vkOther;
        break;
    }
}

void TDXValue::ToHost(IMoaMmValue* values, TMoaMmValue* value) const {
    switch (Kind) {
    case vkInteger:
        values->IntegerToValue(Integer, value);
        break;
    case vkString:
        values->StringToValue(String.c_str(), value);
        break;
    case vkFloat:
        values->FloatToValue(Float, value);
        break;
    case vkSymbol:
        values->SymbolToValue(Symbol, value);
        break;
    default:
        break;
    }
}

void* TDXValue::FindInterface(const TGUID& id) {
    void* found = DXFindInterface<IDXValue, IDXObjectAccess>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

TMoaMmSymbol XTRA_CALL TDXSymbolManager::GetSymbol(std::string_view name) {
    TMoaMmSymbol symbol = 0;
    Values->StringToSymbol(std::string(name).c_str(), &symbol);
    return symbol;
}

void* TDXSymbolManager::FindInterface(const TGUID& id) {
    void* found = DXFindInterface<IDXSymbolManager>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

bool XTRA_CALL TDXDictionary::Exists(std::string_view key) {
    return Dictionary->GetEntryInfo(nullptr, nullptr, std::string(key).c_str()) == ResultOk;
}

std::string XTRA_CALL TDXDictionary::ReadString(std::string_view key) {
    const std::string name(key);
    int32_t size = 0;
    if (Dictionary->GetEntryInfo(nullptr, &size, name.c_str()) != ResultOk || size <= 0)
        return {};
    std::string text(size_t(size - 1), '\0');
    if (size > 1) {
        std::vector<char> buffer(static_cast<size_t>(size));
        if (Dictionary->Get(kMoaDictType_CString, buffer.data(), size, name.c_str()) != ResultOk)
            return {};
        text.assign(buffer.data(), size_t(size - 1));
    }
    return text;
}

TResult XTRA_CALL TDXDictionary::WriteString(std::string_view key, std::string_view value) {
    return Dictionary->Put(kMoaDictType_CString, std::string(value).c_str(), 0,
                           std::string(key).c_str());
}

int32_t XTRA_CALL TDXDictionary::ReadInteger(std::string_view key) {
    int32_t value = 0;
    Dictionary->Get(kMoaDictType_Integer, &value, sizeof value, std::string(key).c_str());
    return value;
}

TResult XTRA_CALL TDXDictionary::WriteInteger(std::string_view key, int32_t value) {
    return Dictionary->Put(kMoaDictType_Integer, &value, sizeof value, std::string(key).c_str());
}

void* TDXDictionary::FindInterface(const TGUID& id) {
    void* found = DXFindInterface<IDXDictionary>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

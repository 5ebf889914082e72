#pragma once

// The framework's own interfaces inside the module, over the host interface. They follow the
// same slot rules, but never cross to the host.

#include "xtra/HostInterface.h"

#include <cstdint>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// Start-up

// The framework's own handle on a started initializer object.
inline constexpr TGUID IID_IDXInitializer = MakeGUID("{7CEED249-BBDE-49BB-89B4-59F8C51A9ADF}");
struct IDXInitializer : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IDXInitializer;
    virtual void XTRA_CALL CallInitialize() = 0;
    virtual void XTRA_CALL CallFinalize() = 0;
};

// ---------------------------------------------------------------------------------------------
// Values

class TDXObject;

enum TDXValueKind : uint8_t {
    vkVoid = 0,
    vkOther = 1,
    vkInteger = 2,
    vkString = 3,
    vkFloat = 4,
    vkRect = 5,
    vkPoint = 6,
    vkColor = 7,
    vkSymbol = 8,
    vkReference = 9,
    vkList = 10,
    vkPropertyList = 11,
};

struct TDXPoint {
    int32_t X;
    int32_t Y;
};

struct TDXRect {
    int32_t Left;
    int32_t Top;
    int32_t Right;
    int32_t Bottom;
};

// Reaches the framework object behind an interface reference.
inline constexpr TGUID IID_IDXObjectAccess = MakeGUID("{E60B6BC4-36BB-4ECD-B6C5-67909A774723}");
struct IDXObjectAccess : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IDXObjectAccess;
    virtual TDXObject* XTRA_CALL GetObject() = 0;
};

inline constexpr TGUID IID_IDXArgListAccess = MakeGUID("{DE11F696-3FE0-4820-83CC-06E5FB24FAF0}");
struct IDXArgListAccess : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IDXArgListAccess;
    virtual TDXObject* XTRA_CALL GetObject() = 0;
};

struct IDXList;
struct IDXPropertyList;

// Getters return their field whatever the kind is; every setter clears the value first.
// Interfaces handed out through out pointers come with a reference for the caller.
inline constexpr TGUID IID_IDXValue = MakeGUID("{7A994D5E-F5CB-4B18-BA9B-9FCC5CE5735E}");
struct IDXValue : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IDXValue;
    virtual bool XTRA_CALL GetBoolean() = 0;
    virtual int32_t XTRA_CALL GetInteger() = 0;
    virtual double XTRA_CALL GetFloat() = 0;
    virtual std::string XTRA_CALL GetString() = 0;
    virtual void XTRA_CALL GetPoint(TDXPoint* point) = 0;
    virtual void XTRA_CALL GetRect(TDXRect* rect) = 0;
    virtual uint32_t XTRA_CALL GetColor() = 0;
    virtual TMoaMmSymbol XTRA_CALL GetSymbol() = 0;
    virtual void XTRA_CALL GetReference(TMoaReference* reference) = 0;
    virtual void XTRA_CALL GetList(IDXList** list) = 0;
    virtual void XTRA_CALL GetPropertyList(IDXPropertyList** list) = 0;
    virtual TDXValueKind XTRA_CALL GetKind() = 0;
    virtual void XTRA_CALL SetBoolean(bool value) = 0;
    virtual void XTRA_CALL SetInteger(int32_t value) = 0;
    virtual void XTRA_CALL SetFloat(double value) = 0;
    virtual void XTRA_CALL SetString(std::string_view value) = 0;
    virtual void XTRA_CALL SetPoint(const TDXPoint& point) = 0;
    virtual void XTRA_CALL SetRect(const TDXRect& rect) = 0;
    virtual void XTRA_CALL SetColor(uint32_t color) = 0;
    virtual void XTRA_CALL SetSymbol(TMoaMmSymbol symbol) = 0;
    virtual void XTRA_CALL SetReference(const TMoaReference& reference) = 0;
    virtual void XTRA_CALL SetList(IDXList* list) = 0;
    virtual void XTRA_CALL SetPropertyList(IDXPropertyList* list) = 0;
};

// Items are 0-based.
inline constexpr TGUID IID_IDXArgList = MakeGUID("{4B9F96BB-AD43-4E71-BD56-7BFDA970BE93}");
struct IDXArgList : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IDXArgList;
    virtual int32_t XTRA_CALL Count() = 0;
    virtual void XTRA_CALL Item(int32_t index, IDXValue** value) = 0;
    virtual void XTRA_CALL Clear() = 0;
    virtual void XTRA_CALL AddInteger(int32_t value) = 0;
    virtual void XTRA_CALL AddFloat(double value) = 0;
    virtual void XTRA_CALL AddString(std::string_view value) = 0;
    virtual void XTRA_CALL AddPoint(const TDXPoint& point) = 0;
    virtual void XTRA_CALL AddRect(const TDXRect& rect) = 0;
    virtual void XTRA_CALL AddColor(uint32_t color) = 0;
    virtual void XTRA_CALL AddSymbol(TMoaMmSymbol symbol) = 0;
    virtual void XTRA_CALL AddReference(const TMoaReference& reference) = 0;
    virtual void XTRA_CALL AddList(IDXList* list) = 0;
    virtual void XTRA_CALL AddPropertyList(IDXPropertyList* list) = 0;
};

// A live view of a host linear list; indices are 0-based.
inline constexpr TGUID IID_IDXList = MakeGUID("{C49E9254-E410-4EA5-99B0-0EF167373C6C}");
struct IDXList : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IDXList;
    virtual int32_t XTRA_CALL Count() = 0;
    virtual void XTRA_CALL Item(int32_t index, IDXValue** value) = 0;
    virtual void XTRA_CALL SetItem(int32_t index, IDXValue* value) = 0;
    virtual void XTRA_CALL Reserved() = 0;
    virtual void XTRA_CALL Append(IDXValue* value) = 0;
};

// A live view of a host property list; indices are 0-based.
inline constexpr TGUID IID_IDXPropertyList = MakeGUID("{2D339200-8358-426A-9787-AE96D2327780}");
struct IDXPropertyList : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IDXPropertyList;
    virtual int32_t XTRA_CALL Count() = 0;
    virtual void XTRA_CALL Item(int32_t index, IDXValue** value) = 0;
    virtual void XTRA_CALL SetItem(int32_t index, IDXValue* value) = 0;
    virtual void XTRA_CALL Reserved() = 0;
    virtual void XTRA_CALL ItemBySymbol(TMoaMmSymbol symbol, IDXValue** value) = 0;
    virtual void XTRA_CALL SetItemBySymbol(TMoaMmSymbol symbol, IDXValue* value) = 0;
    virtual void XTRA_CALL ItemByName(std::string_view name, IDXValue** value) = 0;
    virtual void XTRA_CALL SetItemByName(std::string_view name, IDXValue* value) = 0;
    virtual std::string XTRA_CALL PropertyName(int32_t index) = 0;
};

inline constexpr TGUID IID_IDXSymbolManager = MakeGUID("{0B4986DA-02A4-415A-BCFA-4ACCC1D3DB7E}");
struct IDXSymbolManager : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IDXSymbolManager;
    virtual TMoaMmSymbol XTRA_CALL GetSymbol(std::string_view name) = 0;
};

inline constexpr TGUID IID_IDXDictionary = MakeGUID("{33F3CB92-9B94-4F89-BD8D-F75809822E10}");
struct IDXDictionary : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IDXDictionary;
    virtual bool XTRA_CALL Exists(std::string_view key) = 0;
    virtual std::string XTRA_CALL ReadString(std::string_view key) = 0;
    virtual TResult XTRA_CALL WriteString(std::string_view key, std::string_view value) = 0;
    virtual int32_t XTRA_CALL ReadInteger(std::string_view key) = 0;
    virtual TResult XTRA_CALL WriteInteger(std::string_view key, int32_t value) = 0;
};

// ---------------------------------------------------------------------------------------------
// Streams of an asset's saved data: little-endian items, one after the other. Every typed
// operation raises EDXStreamException (xtra/DXStreams.h) when the host stream refuses.

inline constexpr TGUID IID_IDXReadStream = MakeGUID("{1232A5BE-FF97-44CB-AE66-423675690303}");
struct IDXReadStream : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IDXReadStream;
    // Raises on failure only when asked to; answers the success.
    virtual bool XTRA_CALL Read(void* buffer, uint32_t count, bool raise) = 0;
    virtual uint8_t XTRA_CALL ReadByte() = 0;
    virtual uint16_t XTRA_CALL ReadWord() = 0;
    virtual int32_t XTRA_CALL ReadInteger() = 0;
    virtual double XTRA_CALL ReadDouble() = 0;
    // A 16-bit byte count, then that many bytes.
    virtual std::string XTRA_CALL ReadString() = 0;
    virtual void XTRA_CALL ReadBuffer(void* buffer, uint32_t count) = 0;
};

inline constexpr TGUID IID_IDXWriteStream = MakeGUID("{8055D793-E5EF-4D82-970B-0AC3DCB5F815}");
struct IDXWriteStream : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IDXWriteStream;
    // Raises on failure only when asked to; answers the success.
    virtual bool XTRA_CALL Write(const void* buffer, uint32_t count, bool raise) = 0;
    virtual void XTRA_CALL WriteByte(uint8_t value) = 0;
    virtual void XTRA_CALL WriteWord(uint16_t value) = 0;
    virtual void XTRA_CALL WriteInteger(int32_t value) = 0;
    virtual void XTRA_CALL WriteDouble(double value) = 0;
    // The length's low 16 bits as a word (raising), then that many bytes (not raising); answers
    // whether the bytes were written.
    virtual bool XTRA_CALL WriteString(std::string_view value) = 0;
    virtual void XTRA_CALL WriteBuffer(const void* buffer, uint32_t count) = 0;
    // Bytes written so far.
    virtual int32_t XTRA_CALL Size() = 0;
};

// ---------------------------------------------------------------------------------------------
// Script function tables

inline constexpr TGUID IID_IDXScriptFunction = MakeGUID("{C916DD0B-9AE2-4CE1-BC6E-2B44190AFC96}");
struct IDXScriptFunction : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IDXScriptFunction;
    // Answers this same function (with a reference), so that calls chain.
    virtual void XTRA_CALL AddParam(std::string_view name, TDXValueKind kind,
                                    IDXScriptFunction** function) = 0;
};

inline constexpr TGUID IID_IDXScriptFunctions = MakeGUID("{2F2004D2-255D-4700-AB32-93F2DA1DBC3E}");
struct IDXScriptFunctions : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IDXScriptFunctions;
    virtual void XTRA_CALL AddStarFunction(std::string_view name, std::string_view comment,
                                           IDXScriptFunction** function) = 0;
    virtual void XTRA_CALL AddPlusFunction(std::string_view name, std::string_view comment,
                                           IDXScriptFunction** function) = 0;
    virtual void XTRA_CALL AddFunction(std::string_view name, std::string_view comment,
                                       IDXScriptFunction** function) = 0;
    virtual std::string XTRA_CALL BuildMsgTable(std::string_view xtraName) = 0;
};

#pragma once

// The binary interface between the host and a module: result codes, GUIDs, the host's
// interfaces and records, the entry points and the interfaces a module answers the host with.
// Every interface is an abstract struct whose virtual operations sit in slot order: slots 0 to 2
// are query by ID, add reference and release; nothing else is in the table. A slot the module
// does not call is still declared, under a neutral name, so that the slot numbers of the ones
// after it hold.

#include "platform/Gdi.h"
#include "platform/PlatformApi.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// The platform's standard calling convention for host interfaces and entry points.
#define XTRA_CALL WINAPI

// ---------------------------------------------------------------------------------------------
// Result codes

using TResult = int32_t;

inline constexpr TResult ResultOk = 0;
inline constexpr TResult ResultFailed = static_cast<TResult>(0x80040002);
inline constexpr TResult ResultInUse = static_cast<TResult>(0x80040003);
inline constexpr TResult ResultNoInterface = static_cast<TResult>(0x80040004);
inline constexpr TResult ResultNoClass = static_cast<TResult>(0x80040005);
inline constexpr TResult ResultPropertyNotHandled = static_cast<TResult>(0x800407D5);
inline constexpr TResult ResultCallNotHandled = static_cast<TResult>(0x800407DF);
inline constexpr TResult ResultMediaReadFailed = static_cast<TResult>(0x800407E7);
inline constexpr TResult ResultMediaWriteFailed = static_cast<TResult>(0x800407E8);
inline constexpr TResult ResultMediaFreeFailed = static_cast<TResult>(0x800407E9);
inline constexpr TResult ResultAssetOpFailed = static_cast<TResult>(0x800407EA);
inline constexpr TResult ResultAssetOpNotHandled = static_cast<TResult>(0x800407EE);

// ---------------------------------------------------------------------------------------------
// GUIDs: 16 bytes in the Windows in-memory layout.

struct TGUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(TGUID) == 16);

namespace dx_detail {

constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr uint32_t Bytes4(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

} // namespace dx_detail

// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional); nothing on a malformed text.
constexpr std::optional<TGUID> ParseGUID(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return std::nullopt;
    uint8_t bytes[16] = {};
    size_t at = 0;
    for (size_t i = 0; i < 16; ++i) {
        if (text[at] == '-')
            ++at;
        const int high = dx_detail::HexDigit(text[at]);
        const int low = dx_detail::HexDigit(text[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = uint8_t(high << 4 | low);
        at += 2;
    }
    TGUID id{};
    id.Data1 =
        uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    id.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    id.Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    for (size_t i = 0; i < 8; ++i)
        id.Data4[i] = bytes[8 + i];
    return id;
}

// A GUID written in the source; a malformed text does not compile.
consteval TGUID MakeGUID(std::string_view text) {
    return ParseGUID(text).value();
}

// Equal when the 32-bit part, both 16-bit parts and the last eight bytes (as two 32-bit
// halves) agree.
constexpr bool operator==(const TGUID& a, const TGUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           dx_detail::Bytes4(a.Data4) == dx_detail::Bytes4(b.Data4) &&
           dx_detail::Bytes4(a.Data4 + 4) == dx_detail::Bytes4(b.Data4 + 4);
}

inline constexpr TGUID NullGUID{};

inline std::string GUIDToString(const TGUID& id) {
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1,
                  id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3],
                  id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return text;
}

// ---------------------------------------------------------------------------------------------
// The counting base every interface starts with. Each interface carries its ID, declared right
// above it; the host's own interfaces without a published ID carry IDs of this host.

inline constexpr TGUID IID_IMoaUnknown = MakeGUID("{00000000-0000-0000-C000-000000000046}");
struct IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaUnknown;
    // Adds a reference on success; rejects a null out pointer.
    virtual TResult XTRA_CALL QueryInterface(const TGUID* id, void** object) = 0;
    virtual uint32_t XTRA_CALL AddRef() = 0;
    // Returns the count after the release.
    virtual uint32_t XTRA_CALL Release() = 0;
};

// ---------------------------------------------------------------------------------------------
// Host records

// An opaque host value; only the host's value service looks inside.
struct alignas(4) TMoaMmValue {
    uint8_t Data[8];
};
static_assert(sizeof(TMoaMmValue) == 8);

// A host symbol number.
using TMoaMmSymbol = int32_t;

// Host value type codes.
inline constexpr int32_t kMoaMmValueType_Void = 0;
inline constexpr int32_t kMoaMmValueType_Integer = 1;
inline constexpr int32_t kMoaMmValueType_Symbol = 2;
inline constexpr int32_t kMoaMmValueType_String = 3;
inline constexpr int32_t kMoaMmValueType_Float = 6;
inline constexpr int32_t kMoaMmValueType_List = 7;
inline constexpr int32_t kMoaMmValueType_Point = 8;
inline constexpr int32_t kMoaMmValueType_Rect = 9;
inline constexpr int32_t kMoaMmValueType_PropList = 10;
inline constexpr int32_t kMoaMmValueType_Reference = 11;
inline constexpr int32_t kMoaMmValueType_Color = 18;

// Host dictionary entry type codes.
inline constexpr int32_t kMoaDictType_Integer = 3;
inline constexpr int32_t kMoaDictType_Boolean = 6;
inline constexpr int32_t kMoaDictType_Bytes = 8;
inline constexpr int32_t kMoaDictType_CString = 9;

// The host's point (P0, P1) and rectangle (R0 .. R3) records.
struct TMoaPoint {
    int32_t V;
    int32_t H;
};
static_assert(sizeof(TMoaPoint) == 8);

struct TMoaRect {
    int32_t Top;
    int32_t Left;
    int32_t Bottom;
    int32_t Right;
};
static_assert(sizeof(TMoaRect) == 16);

// Eight opaque bytes that stand for a host object.
struct TMoaReference {
    uint8_t Data[8];
};
static_assert(sizeof(TMoaReference) == 8);

// The colour record of a palette entry; the first byte is the lowest of the RGB word.
struct TMoaColorRecord {
    uint8_t Red;
    uint8_t Green;
    uint8_t Blue;
};
static_assert(sizeof(TMoaColorRecord) == 3);

// A bitmap handed to the host to be wrapped as a host image: five 32-bit fields on the
// system's 32-bit build, the two addresses widen with the pointers here.
struct TMoaNativeBitmap {
    int32_t Kind;
    int32_t Reserved1;
    const void* Info;
    void* Bits;
    int32_t Reserved2;
};

struct IMoaDict;
struct IMoaDrMovie;

// Called for each registry entry; answers 1 to stop at this entry, 0 to go on.
using TRegistryEnumProc = int32_t(XTRA_CALL*)(IMoaDict* dictionary, const TGUID* classId,
                                              const TGUID* interfaceId, intptr_t reference);

// ---------------------------------------------------------------------------------------------
// Host interfaces

inline constexpr TGUID IID_IHostRegistryCache = MakeGUID("{D94D5B85-09B7-45A5-9F4E-231FC22A0083}");
struct IHostRegistryCache : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IHostRegistryCache;
    virtual TResult XTRA_CALL Reserved3() = 0;
    virtual TResult XTRA_CALL Reserved4() = 0;
    // 5
    virtual TResult XTRA_CALL EnumerateEntries(TRegistryEnumProc procedure, intptr_t reference) = 0;
};

// The host services of one instance, found in its instance block.
inline constexpr TGUID IID_IHostCallback = MakeGUID("{D0B895D9-C188-4045-B53C-6F3934A751A3}");
struct IHostCallback : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IHostCallback;
    // 3: builds an instance of a class of any loaded module.
    virtual TResult XTRA_CALL CreateInstance(const TGUID* classId, const TGUID* interfaceId,
                                             void** object) = 0;
    // 4: no reference added.
    virtual IHostRegistryCache* XTRA_CALL GetRegistryCache() = 0;
};

inline constexpr TGUID IID_IHostAllocator = MakeGUID("{84D69241-2A65-408F-A88F-1241DA3E458F}");
struct IHostAllocator : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IHostAllocator;
    // 3: null when there is no memory.
    virtual void* XTRA_CALL Alloc(uint32_t size) = 0;
    // 4
    virtual void XTRA_CALL Free(void* block) = 0;
};

inline constexpr TGUID IID_IMoaMmValue = MakeGUID("{151A5780-32BD-11D0-8151-00AA005F3C08}");
struct IMoaMmValue : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaMmValue;
    // 3
    virtual TResult XTRA_CALL StringToSymbol(const char* text, TMoaMmSymbol* symbol) = 0;
    // 4
    virtual TResult XTRA_CALL SymbolToString(TMoaMmSymbol symbol, char* buffer, int32_t size) = 0;
    // 5
    virtual TResult XTRA_CALL ValueType(const TMoaMmValue* value, int32_t* type) = 0;
    // 6, 7
    virtual TResult XTRA_CALL ValueAddRef(TMoaMmValue* value) = 0;
    virtual TResult XTRA_CALL ValueRelease(TMoaMmValue* value) = 0;
    // 8 to 12
    virtual TResult XTRA_CALL ValueToInteger(const TMoaMmValue* value, int32_t* number) = 0;
    virtual TResult XTRA_CALL ValueToSymbol(const TMoaMmValue* value, TMoaMmSymbol* symbol) = 0;
    virtual TResult XTRA_CALL ValueToFloat(const TMoaMmValue* value, double* number) = 0;
    virtual TResult XTRA_CALL ValueStringLength(const TMoaMmValue* value, int32_t* length) = 0;
    virtual TResult XTRA_CALL ValueToString(const TMoaMmValue* value, char* buffer,
                                            int32_t size) = 0;
    // 13, 14
    virtual TResult XTRA_CALL Reserved13() = 0;
    virtual TResult XTRA_CALL Reserved14() = 0;
    // 15, 16
    virtual TResult XTRA_CALL ValueToPoint(const TMoaMmValue* value, TMoaPoint* point) = 0;
    virtual TResult XTRA_CALL ValueToRect(const TMoaMmValue* value, TMoaRect* rect) = 0;
    // 17 to 20: the new value holds one reference, released with ValueRelease.
    virtual TResult XTRA_CALL IntegerToValue(int32_t number, TMoaMmValue* value) = 0;
    virtual TResult XTRA_CALL SymbolToValue(TMoaMmSymbol symbol, TMoaMmValue* value) = 0;
    virtual TResult XTRA_CALL FloatToValue(double number, TMoaMmValue* value) = 0;
    virtual TResult XTRA_CALL StringToValue(const char* text, TMoaMmValue* value) = 0;
    // 21
    virtual TResult XTRA_CALL Reserved21() = 0;
    // 22, 23
    virtual TResult XTRA_CALL PointToValue(const TMoaPoint* point, TMoaMmValue* value) = 0;
    virtual TResult XTRA_CALL RectToValue(const TMoaRect* rect, TMoaMmValue* value) = 0;
};

// Host lists; indices are 1-based.
inline constexpr TGUID IID_IMoaMmList = MakeGUID("{AC96CF98-0045-5C0B-0000-0040105023FB}");
struct IMoaMmList : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaMmList;
    virtual TResult XTRA_CALL Reserved3() = 0;
    // 4
    virtual TResult XTRA_CALL AppendValue(TMoaMmValue* list, const TMoaMmValue* value) = 0;
    // 5: the count is the answer.
    virtual int32_t XTRA_CALL CountElements(const TMoaMmValue* list) = 0;
    // 6, 7
    virtual TResult XTRA_CALL GetValueByIndex(const TMoaMmValue* list, int32_t index,
                                              TMoaMmValue* value) = 0;
    virtual TResult XTRA_CALL SetValueByIndex(TMoaMmValue* list, int32_t index,
                                              const TMoaMmValue* value) = 0;
    virtual TResult XTRA_CALL Reserved8() = 0;
    // 9
    virtual TResult XTRA_CALL AppendValueToPropList(TMoaMmValue* list, const TMoaMmValue* property,
                                                    const TMoaMmValue* value) = 0;
    // 10, 11
    virtual TResult XTRA_CALL GetValueByProperty(const TMoaMmValue* list,
                                                 const TMoaMmValue* property,
                                                 TMoaMmValue* value) = 0;
    virtual TResult XTRA_CALL SetValueByProperty(TMoaMmValue* list, const TMoaMmValue* property,
                                                 const TMoaMmValue* value) = 0;
    // 12
    virtual TResult XTRA_CALL GetPropertyNameByIndex(const TMoaMmValue* list, int32_t index,
                                                     TMoaMmValue* name) = 0;
};

// A host dictionary of typed entries (the kMoaDictType codes) under text keys.
inline constexpr TGUID IID_IMoaDict = MakeGUID("{AC41A018-0013-4760-0000-08000737AF92}");
struct IMoaDict : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaDict;
    virtual TResult XTRA_CALL Reserved3() = 0;
    virtual TResult XTRA_CALL Reserved4() = 0;
    // 5
    virtual TResult XTRA_CALL Get(int32_t type, void* buffer, int32_t size, const char* key) = 0;
    // 6: a string (type 9) is given with size 0.
    virtual TResult XTRA_CALL Put(int32_t type, const void* data, int32_t size,
                                  const char* key) = 0;
    virtual TResult XTRA_CALL Reserved7() = 0;
    virtual TResult XTRA_CALL Reserved8() = 0;
    virtual TResult XTRA_CALL Reserved9() = 0;
    // 10: ResultOk when the key exists; either out pointer may be null. A string's size counts
    // its terminator.
    virtual TResult XTRA_CALL GetEntryInfo(int32_t* type, int32_t* size, const char* key) = 0;
};

// Given to the registration class.
inline constexpr TGUID IID_IHostRegistrar = MakeGUID("{AB442761-6BBE-44F1-A9AC-475E29C56D8E}");
struct IHostRegistrar : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IHostRegistrar;
    virtual TResult XTRA_CALL Reserved3() = 0;
    virtual TResult XTRA_CALL Reserved4() = 0;
    virtual TResult XTRA_CALL Reserved5() = 0;
    virtual TResult XTRA_CALL Reserved6() = 0;
    // 7: the dictionary comes with a reference for the caller.
    virtual TResult XTRA_CALL CreateEntry(uint32_t context, const TGUID* classId,
                                          const TGUID* interfaceId, IMoaDict** dictionary) = 0;
};

inline constexpr TGUID IID_IHostUtilities = MakeGUID("{D9088161-32BF-11D0-8151-00AA005F3C08}");
struct IHostUtilities : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IHostUtilities;
    virtual TResult XTRA_CALL Reserved3() = 0;
    // 4: the window is the owner of message boxes.
    virtual TResult XTRA_CALL GetWindowInfo(uint32_t* flags, HWND* window) = 0;
    virtual TResult XTRA_CALL Reserved5() = 0;
    // 6, 7: bracket code that may open modal windows.
    virtual TResult XTRA_CALL EnterHost(uint32_t* state) = 0;
    virtual TResult XTRA_CALL LeaveHost(uint32_t state) = 0;
};

inline constexpr TGUID IID_IHostMmUtilities = MakeGUID("{3F698780-32BE-11D0-8151-00AA005F3C08}");
struct IHostMmUtilities : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IHostMmUtilities;
    // 3: into the host's message window.
    virtual TResult XTRA_CALL PrintMessage(const char* text) = 0;
    virtual TResult XTRA_CALL Reserved4() = 0;
    virtual TResult XTRA_CALL Reserved5() = 0;
    virtual TResult XTRA_CALL Reserved6() = 0;
    virtual TResult XTRA_CALL Reserved7() = 0;
    // 8: the image comes with a reference for the caller.
    virtual TResult XTRA_CALL WrapBitmap(const TMoaNativeBitmap* bitmap, IMoaUnknown** image) = 0;
    virtual TResult XTRA_CALL Reserved9() = 0;
    // 10
    virtual TResult XTRA_CALL IndexToColor(int32_t index, TMoaColorRecord* color) = 0;
};

// Information string numbers.
inline constexpr int32_t kHostAppInfo_Mode = 1;

inline constexpr TGUID IID_IHostAppInfo = MakeGUID("{ACC7E2B8-000A-B4D0-0000-080007160DC3}");
struct IHostAppInfo : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IHostAppInfo;
    // 3: zero-terminated, cut to the buffer.
    virtual TResult XTRA_CALL GetInfoString(int32_t number, char* buffer, int32_t size) = 0;
};

inline constexpr TGUID IID_IHostColor = MakeGUID("{F36721D0-11E7-11D2-9D18-00104B2797F3}");
struct IHostColor : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IHostColor;
    // 3, 4: a word of 256 or more is RGB (top byte 1 when written), a smaller one a palette index.
    virtual TResult XTRA_CALL ValueToColor(const TMoaMmValue* value, uint32_t* color) = 0;
    virtual TResult XTRA_CALL ColorToValue(const uint32_t* color, TMoaMmValue* value) = 0;
    virtual TResult XTRA_CALL Reserved5() = 0;
    // 6
    virtual TResult XTRA_CALL IndexToRGB(uint8_t index, uint32_t* rgb) = 0;
};

inline constexpr TGUID IID_IHostReferences = MakeGUID("{C479AE20-41B2-11D0-96BF-00059A80E82F}");
struct IHostReferences : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IHostReferences;
    // 3, 4
    virtual TResult XTRA_CALL ValueToReference(const TMoaMmValue* value,
                                               TMoaReference* reference) = 0;
    virtual TResult XTRA_CALL ReferenceToValue(const TMoaReference* reference,
                                               TMoaMmValue* value) = 0;
    virtual TResult XTRA_CALL Reserved5() = 0;
    // 6: the value that stands for the sprite with this reference number.
    virtual TResult XTRA_CALL SpriteToValue(int16_t number, TMoaMmValue* value) = 0;
};

inline constexpr TGUID IID_IHostMovieAccess = MakeGUID("{AC401B78-0000-FA7D-0000-0800072C6326}");
struct IHostMovieAccess : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IHostMovieAccess;
    virtual TResult XTRA_CALL Reserved3() = 0;
    virtual TResult XTRA_CALL Reserved4() = 0;
    virtual TResult XTRA_CALL Reserved5() = 0;
    // 6: the movie comes with a reference for the caller.
    virtual TResult XTRA_CALL GetActiveMovie(IMoaDrMovie** movie) = 0;
};

// Stream open modes.
inline constexpr int32_t kMoaStreamOpen_Read = 0;
inline constexpr int32_t kMoaStreamOpen_Write = 2;

// A host stream holding an asset's saved data inside the movie file.
inline constexpr TGUID IID_IMoaStream = MakeGUID("{494657C4-3E9E-4566-9429-B57E93D081B0}");
struct IMoaStream : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaStream;
    // 3
    virtual TResult XTRA_CALL Open(int32_t mode, int32_t flags) = 0;
    // 4
    virtual TResult XTRA_CALL Close() = 0;
    // 5: the count actually read may be asked for with a non-null pointer.
    virtual TResult XTRA_CALL Read(void* buffer, uint32_t count, uint32_t* actual) = 0;
    virtual TResult XTRA_CALL Reserved6() = 0;
    // 7
    virtual TResult XTRA_CALL Write(const void* buffer, uint32_t count, uint32_t* actual) = 0;
};

// ---------------------------------------------------------------------------------------------
// Asset and sprite host interfaces

// Reads and writes properties by symbol: the first two operations of the host's movie and
// member interfaces and of an asset.
inline constexpr TGUID IID_IMoaMmPropOwner = MakeGUID("{D88D296D-51CB-44F6-B0AA-6A14C2AEEACF}");
struct IMoaMmPropOwner : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaMmPropOwner;
    // 3: the value comes with a reference for the caller.
    virtual TResult XTRA_CALL GetProp(TMoaMmSymbol symbol, TMoaMmValue* value) = 0;
    // 4
    virtual TResult XTRA_CALL SetProp(TMoaMmSymbol symbol, const TMoaMmValue* value) = 0;
};

// A cast member's reference: the cast's number in the movie and the member's in the cast.
struct TMoaDrMemberRef {
    int32_t CastIndex;
    int32_t MemberIndex;
};
static_assert(sizeof(TMoaDrMemberRef) == 8);

// What a graphics context tells about itself. Five 32-bit fields on the system's 32-bit build;
// the device context widens with the pointers here.
struct TMoaNativeGCInfo {
    // 1 for a Windows device context.
    int32_t Type;
    HDC DC;
    int32_t Value;
    int32_t Reserved1;
    int32_t Reserved2;
};
static_assert(sizeof(void*) != 4 || sizeof(TMoaNativeGCInfo) == 20);

inline constexpr int32_t kMoaNativeGC_WinDC = 1;

// A sprite's drawing request: its stage rectangle and how it is to be drawn.
struct TMoaDrawRecord {
    TMoaRect Rect;
    int32_t Reserved1;
    int32_t Reserved2;
    int32_t Ink;
    int32_t ForeColor;
    int32_t BackColor;
    int32_t Blend;
};
static_assert(sizeof(TMoaDrawRecord) == 40);

// A stage event for a sprite. The positions are stage coordinates.
struct TMoaSpriteEvent {
    int32_t Kind;
    int32_t Reserved1;
    int32_t V;
    int32_t H;
    int32_t Reserved2;
    int32_t Key;
    int32_t Modifiers;
    int32_t Key2;
};
static_assert(sizeof(TMoaSpriteEvent) == 32);

// Event kinds the stage delivers.
inline constexpr int32_t kMoaSpriteEvent_MouseDown = 1;
inline constexpr int32_t kMoaSpriteEvent_MouseUp = 3;
inline constexpr int32_t kMoaSpriteEvent_RightMouseDown = 5;
inline constexpr int32_t kMoaSpriteEvent_RightMouseUp = 7;
inline constexpr int32_t kMoaSpriteEvent_KeyDown = 9;
inline constexpr int32_t kMoaSpriteEvent_KeyUp = 10;
inline constexpr int32_t kMoaSpriteEvent_BeginSprite = 14;
inline constexpr int32_t kMoaSpriteEvent_Frame = 15;
inline constexpr int32_t kMoaSpriteEvent_EndSprite = 16;
inline constexpr int32_t kMoaSpriteEvent_MouseMove = 25;

// Modifier flags of an event.
inline constexpr int32_t kMoaModifier_Shift = 0x1;
inline constexpr int32_t kMoaModifier_Control = 0x2;
inline constexpr int32_t kMoaModifier_Alt = 0x4;
inline constexpr int32_t kMoaModifier_Command = 0x8;

// A sprite's capability answer.
struct TMoaSpriteCaps {
    int32_t Flags;
    int32_t Second;
    int32_t Third;
    int32_t Fourth;
};
static_assert(sizeof(TMoaSpriteCaps) == 16);

// The surface an asset or sprite draws on.
inline constexpr TGUID IID_IMoaMmGC = MakeGUID("{C24C9986-ECB9-4160-A1E1-24451A24DFEE}");
struct IMoaMmGC : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaMmGC;
    virtual TResult XTRA_CALL Reserved3() = 0;
    virtual TResult XTRA_CALL Reserved4() = 0;
    // 5
    virtual TResult XTRA_CALL GetNativeGCInfo(TMoaNativeGCInfo* info) = 0;
    virtual TResult XTRA_CALL Reserved6() = 0;
    // 7: draws a host image (from IHostMmUtilities::WrapBitmap) into the request's rectangle.
    virtual TResult XTRA_CALL Blit(const TMoaDrawRecord* draw, IMoaUnknown* image,
                                   const TMoaRect* source, int32_t ink, const int32_t* inkColor,
                                   int32_t reserved) = 0;
};

inline constexpr TGUID IID_IMoaMmAssetCallback = MakeGUID("{1B895EC3-3D71-4C44-8905-6112B7E14394}");
struct IMoaMmAssetCallback : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaMmAssetCallback;
    virtual TResult XTRA_CALL Reserved3() = 0;
    virtual TResult XTRA_CALL Reserved4() = 0;
    virtual TResult XTRA_CALL Reserved5() = 0;
    // 6: the asset's content or size changed.
    virtual TResult XTRA_CALL AssetChanged() = 0;
};

inline constexpr TGUID IID_IMoaDrAssetCallback = MakeGUID("{ACC33F91-0137-24E7-0000-080007FC20C1}");
struct IMoaDrAssetCallback : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaDrAssetCallback;
    virtual TResult XTRA_CALL Reserved3() = 0;
    virtual TResult XTRA_CALL Reserved4() = 0;
    // 5: the asset's own cast member.
    virtual TResult XTRA_CALL GetMemberRef(TMoaDrMemberRef* member) = 0;
};

inline constexpr TGUID IID_IMoaAwAssetCallback = MakeGUID("{91432B40-3DCE-11D0-8151-00AA005F3C08}");
struct IMoaAwAssetCallback : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaAwAssetCallback;
};

inline constexpr TGUID IID_IMoaMmSpriteCallback =
    MakeGUID("{BE779E88-A031-4BC5-863C-13F6644F3163}");
struct IMoaMmSpriteCallback : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaMmSpriteCallback;
};

inline constexpr TGUID IID_IMoaDrSpriteCallback =
    MakeGUID("{ACC33FCA-0137-3251-0000-080007FC20C1}");
struct IMoaDrSpriteCallback : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaDrSpriteCallback;
    virtual TResult XTRA_CALL Reserved3() = 0;
    // 4: the sprite's reference number (its channel).
    virtual TResult XTRA_CALL GetSpriteRef(int32_t* number) = 0;
    // 5: calls the handler in the movie's scripts; the first argument stands for the sprite.
    // The result comes with a reference for the caller.
    virtual TResult XTRA_CALL CallHandler(TMoaMmSymbol handler, int32_t count,
                                          const TMoaMmValue* arguments, TMoaMmValue* result,
                                          int32_t* found) = 0;
};

inline constexpr TGUID IID_IMoaAwSpriteCallback =
    MakeGUID("{50A45060-473C-11D0-8151-00AA005F3C08}");
struct IMoaAwSpriteCallback : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaAwSpriteCallback;
    virtual TResult XTRA_CALL Reserved3() = 0;
    // 4: sends the event to the sprite's scripts; no result.
    virtual TResult XTRA_CALL SendEvent(TMoaMmSymbol handler, int32_t count,
                                        const TMoaMmValue* arguments) = 0;
};

// What the host hands to a sprite's op 7.
inline constexpr TGUID IID_IMoaMmSpriteLink = MakeGUID("{1E57F360-4378-4856-9C74-C823F19BF7D5}");
struct IMoaMmSpriteLink : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaMmSpriteLink;
    // 3
    virtual TResult XTRA_CALL Link(int32_t value) = 0;
};

// ---------------------------------------------------------------------------------------------
// Movie, cast and member interfaces

// A block of host memory, reached through the host's handle memory service.
using TMoaHandle = void*;

// A media request or delivery of a movie or member: six 32-bit fields on the system's 32-bit
// build, the media data (a handle) widens with the pointers here.
struct TMoaDrMediaInfo {
    TMoaMmSymbol Label;
    TMoaMmSymbol Format;
    // A handle for "moaHandle", a global memory block for "winDIB".
    void* MediaData;
    int32_t Options;
    int32_t Reserved1;
    int32_t Reserved2;
};
static_assert(sizeof(void*) != 4 || sizeof(TMoaDrMediaInfo) == 24);

struct IMoaDrCast;
struct IMoaDrCastMem;

// The host's memory handles. A new handle belongs to the caller until freed.
inline constexpr TGUID IID_IMoaHandleMemory = MakeGUID("{AB9D9921-7F02-2F99-487F-080007160DC3}");
struct IMoaHandleMemory : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaHandleMemory;
    // 3: null when there is no memory.
    virtual TMoaHandle XTRA_CALL NewHandle(int32_t size) = 0;
    virtual TResult XTRA_CALL Reserved4() = 0;
    // 5
    virtual void XTRA_CALL FreeHandle(TMoaHandle handle) = 0;
    // 6: -1 for no handle of this service.
    virtual int32_t XTRA_CALL GetHandleSize(TMoaHandle handle) = 0;
    virtual TResult XTRA_CALL Reserved7() = 0;
    // 8, 9: null for no handle of this service.
    virtual void* XTRA_CALL LockHandle(TMoaHandle handle) = 0;
    virtual void XTRA_CALL UnlockHandle(TMoaHandle handle) = 0;
};

// A movie. Values and media that come back belong to the caller.
inline constexpr TGUID IID_IMoaDrMovie = MakeGUID("{A0B1C2D3-5E6F-4A7B-8C9D-0E1F2A3B4C5D}");
struct IMoaDrMovie : IMoaMmPropOwner {
    static constexpr const TGUID& ID = IID_IMoaDrMovie;
    // 5 to 7
    virtual TResult XTRA_CALL GetMedia(TMoaDrMediaInfo* media) = 0;
    virtual TResult XTRA_CALL SetMedia(TMoaDrMediaInfo* media) = 0;
    virtual TResult XTRA_CALL Reserved7() = 0;
    // 8: a handler of the movie's scripts.
    virtual TResult XTRA_CALL CallHandler(TMoaMmSymbol handler, int32_t count,
                                          TMoaMmValue* arguments, TMoaMmValue* result) = 0;
    // 9 to 11: casts are numbered from 1.
    virtual TResult XTRA_CALL GetCastCount(int32_t* count) = 0;
    virtual TResult XTRA_CALL GetCastFromIndex(int32_t index, IMoaDrCast** cast) = 0;
    virtual TResult XTRA_CALL GetCastFromName(const char* name, IMoaDrCast** cast) = 0;
    virtual TResult XTRA_CALL Reserved12() = 0;
    // 13: the number of the cast of that name; with create, a new cast when there is none.
    virtual TResult XTRA_CALL CastIndexForName(const char* name, int32_t create,
                                               int32_t* index) = 0;
    // 14: the number of the cast with that name or that file.
    virtual TResult XTRA_CALL CastIndexForNames(const char* name, const char* file,
                                                int32_t* index) = 0;
    // 15
    virtual TResult XTRA_CALL DropCast(int32_t index) = 0;
    // 16, 17
    virtual TResult XTRA_CALL GetMemberRefFromName(const char* name, TMoaDrMemberRef* member) = 0;
    virtual TResult XTRA_CALL GetMemberFromRef(const TMoaDrMemberRef* member,
                                               IMoaDrCastMem** object) = 0;
    virtual TResult XTRA_CALL Reserved18() = 0;
    virtual TResult XTRA_CALL Reserved19() = 0;
    virtual TResult XTRA_CALL Reserved20() = 0;
    // 21, 22: frame labels: the frame of a label, the label of a frame.
    virtual TResult XTRA_CALL FrameForLabel(const char* label, int32_t* frame) = 0;
    virtual TResult XTRA_CALL LabelForFrame(int32_t frame, char* buffer, int32_t size) = 0;
    virtual TResult XTRA_CALL Reserved23() = 0;
    virtual TResult XTRA_CALL Reserved24() = 0;
    virtual TResult XTRA_CALL Reserved25() = 0;
    // 26: a handler for a sprite: argument 1 stands for the sprite and is the host's to fill.
    virtual TResult XTRA_CALL CallSpriteHandler(int32_t handler, int32_t sprite, int32_t count,
                                                TMoaMmValue* arguments, TMoaMmValue* result,
                                                int32_t* found) = 0;
};

// The movie's second interface; only its request operation is used.
inline constexpr TGUID IID_IMoaDrMovie2 = MakeGUID("{5B0D82A7-3257-11D0-A222-00A02453444C}");
struct IMoaDrMovie2 : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IMoaDrMovie2;
    virtual TResult XTRA_CALL Reserved3() = 0;
    virtual TResult XTRA_CALL Reserved4() = 0;
    virtual TResult XTRA_CALL Reserved5() = 0;
    virtual TResult XTRA_CALL Reserved6() = 0;
    virtual TResult XTRA_CALL Reserved7() = 0;
    virtual TResult XTRA_CALL Reserved8() = 0;
    virtual TResult XTRA_CALL Reserved9() = 0;
    virtual TResult XTRA_CALL Reserved10() = 0;
    virtual TResult XTRA_CALL Reserved11() = 0;
    virtual TResult XTRA_CALL Reserved12() = 0;
    virtual TResult XTRA_CALL Reserved13() = 0;
    virtual TResult XTRA_CALL Reserved14() = 0;
    virtual TResult XTRA_CALL Reserved15() = 0;
    virtual TResult XTRA_CALL Reserved16() = 0;
    virtual TResult XTRA_CALL Reserved17() = 0;
    virtual TResult XTRA_CALL Reserved18() = 0;
    virtual TResult XTRA_CALL Reserved19() = 0;
    virtual TResult XTRA_CALL Reserved20() = 0;
    virtual TResult XTRA_CALL Reserved21() = 0;
    virtual TResult XTRA_CALL Reserved22() = 0;
    virtual TResult XTRA_CALL Reserved23() = 0;
    virtual TResult XTRA_CALL Reserved24() = 0;
    virtual TResult XTRA_CALL Reserved25() = 0;
    virtual TResult XTRA_CALL Reserved26() = 0;
    virtual TResult XTRA_CALL Reserved27() = 0;
    virtual TResult XTRA_CALL Reserved28() = 0;
    // 29
    virtual TResult XTRA_CALL Request(int32_t first, int32_t second) = 0;
};

// A cast of the movie; members are numbered from 1.
inline constexpr TGUID IID_IMoaDrCast = MakeGUID("{A0B1C2D3-5E6F-4A7B-8C9D-0E1F2A3B4C5E}");
struct IMoaDrCast : IMoaMmPropOwner {
    static constexpr const TGUID& ID = IID_IMoaDrCast;
    // 5: the cast's number in that movie.
    virtual TResult XTRA_CALL GetIndex(IMoaDrMovie* movie, int32_t* index) = 0;
    // 6 to 8: the first used member number, the next one after a number, the last one.
    virtual TResult XTRA_CALL FirstUsedMember(int32_t* number) = 0;
    virtual TResult XTRA_CALL NextUsedMember(int32_t after, int32_t* number) = 0;
    virtual TResult XTRA_CALL LastUsedMember(int32_t* number) = 0;
    // 9 to 11: the first free member number, the next one after a number, the last place.
    virtual TResult XTRA_CALL FirstFreeMember(int32_t* number) = 0;
    virtual TResult XTRA_CALL NextFreeMember(int32_t after, int32_t* number) = 0;
    virtual TResult XTRA_CALL LastMemberPlace(int32_t* number) = 0;
    // 12: 0 for no member of that name.
    virtual TResult XTRA_CALL MemberNumberFromName(const char* name, int32_t* number) = 0;
    virtual TResult XTRA_CALL Reserved13() = 0;
    // 14 to 16
    virtual TResult XTRA_CALL NewMember(int32_t number, int32_t kind) = 0;
    virtual TResult XTRA_CALL DeleteMember(int32_t number) = 0;
    virtual TResult XTRA_CALL CopyMember(int32_t number, IMoaDrCast* target,
                                         int32_t targetNumber) = 0;
    // 17
    virtual TResult XTRA_CALL Request(const char* text) = 0;
};

// A cast member.
inline constexpr TGUID IID_IMoaDrCastMem = MakeGUID("{A0B1C2D3-5E6F-4A7B-8C9D-0E1F2A3B4C5F}");
struct IMoaDrCastMem : IMoaMmPropOwner {
    static constexpr const TGUID& ID = IID_IMoaDrCastMem;
    // 5 to 7: media that come back belong to the caller; media given are copied.
    virtual TResult XTRA_CALL GetMedia(TMoaDrMediaInfo* media) = 0;
    virtual TResult XTRA_CALL SetMedia(TMoaDrMediaInfo* media) = 0;
    virtual TResult XTRA_CALL Reserved7() = 0;
};

// ---------------------------------------------------------------------------------------------
// Entry points and instance records

// The block the host allocates for every instance. Its size is 28 bytes on the system's 32-bit
// build; the pointers widen it here, and DllGetClassForm reports the real size.
struct TInstanceBlock {
    uint8_t HostHeader[8];
    IHostCallback* Callback;
    IHostAllocator* Allocator;
    const TGUID* ClassID;
    // The instance's count after the latest release through a host-facing interface.
    int32_t RefCountMirror;
    // A counted reference to the framework object (its counting base).
    IMoaUnknown* Instance;
};
static_assert(offsetof(TInstanceBlock, Callback) == 8);
static_assert(sizeof(void*) != 4 || sizeof(TInstanceBlock) == 28);
static_assert(sizeof(void*) != 4 || offsetof(TInstanceBlock, RefCountMirror) == 20);

// One entry of the class list; the list ends with an entry whose two IDs are all zero.
struct TClassInfoEntry {
    TGUID ClassID;
    uint32_t ClassVersion;
    TGUID InterfaceID;
    uint32_t InterfaceVersion;
};
static_assert(sizeof(TClassInfoEntry) == 40);
static_assert(offsetof(TClassInfoEntry, InterfaceID) == 20);

using TCreateInstanceProc = TResult(XTRA_CALL*)(TInstanceBlock* block);
using TDestroyInstanceProc = void(XTRA_CALL*)(TInstanceBlock* block);

// The module's exported entry points, as the host finds them by name.
using TDllGetClassInfo = TResult(XTRA_CALL*)(IHostAllocator* allocator, TClassInfoEntry** list);
using TDllGetClassForm = TResult(XTRA_CALL*)(const TGUID* classId, uint32_t* blockSize,
                                             TCreateInstanceProc* create,
                                             TDestroyInstanceProc* destroy);
using TDllGetInterface = TResult(XTRA_CALL*)(TInstanceBlock* block, uint32_t reserved,
                                             const TGUID* interfaceId, void** object);
using TDllGetClassObject = TResult(XTRA_CALL*)(const void* classId, const void* interfaceId,
                                               void** object);
using TDllCanUnloadNow = TResult(XTRA_CALL*)();

// ---------------------------------------------------------------------------------------------
// Host-facing framework interfaces

inline constexpr TGUID IID_IXtraBase = MakeGUID("{00000001-0000-0000-C000-000000000046}");
struct IXtraBase : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IXtraBase;
    // 3: the interface is held for the call only.
    virtual TResult XTRA_CALL Attach(IMoaUnknown* host, uint32_t reserved1, uint32_t reserved2) = 0;
    // 4
    virtual TResult XTRA_CALL Detach(uint32_t reserved) = 0;
};

inline constexpr TGUID IID_IXtraRegister = MakeGUID("{AC3E7803-0002-8FE5-0000-080007160DC3}");
struct IXtraRegister : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IXtraRegister;
    // 3: the context goes unchanged to every entry creation.
    virtual TResult XTRA_CALL Register(IHostRegistrar* registrar, uint32_t context) = 0;
};

// The host's record of one script call; the words at 0 and 4 are the host's. 28 bytes on the
// system's 32-bit build; the argument pointer widens it here.
struct TCallRecord {
    uint8_t HostWords[8];
    int32_t MethodIndex;
    // Written by the call; left as the host gave it when the call has no result.
    TMoaMmValue Result;
    int32_t ArgCount;
    // ArgCount host values, argument 0 the object.
    TMoaMmValue* Args;
};
static_assert(offsetof(TCallRecord, MethodIndex) == 8);
static_assert(offsetof(TCallRecord, Result) == 12);
static_assert(offsetof(TCallRecord, ArgCount) == 20);
static_assert(offsetof(TCallRecord, Args) == 24);
static_assert(sizeof(void*) != 4 || sizeof(TCallRecord) == 28);

inline constexpr TGUID IID_IXtraScript = MakeGUID("{AC401FB6-0001-F9B0-0000-0800072C6326}");
struct IXtraScript : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IXtraScript;
    // 3
    virtual TResult XTRA_CALL Call(TCallRecord* record) = 0;
};

inline constexpr TGUID IID_IXtraPropertyPage = MakeGUID("{35F34993-6FB8-11D3-B85E-00902754C68C}");
struct IXtraPropertyPage : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IXtraPropertyPage;
    // 3: the page's description text, made into the host value.
    virtual TResult XTRA_CALL GetDescription(TMoaMmValue* value) = 0;
    // 4 to 7: the framework answers ResultOk and ignores the values.
    virtual TResult XTRA_CALL Reserved4(TMoaMmValue* first, TMoaMmValue* second) = 0;
    virtual TResult XTRA_CALL Reserved5(TMoaMmValue* first, TMoaMmValue* second, TMoaMmValue* third,
                                        TMoaMmValue* fourth) = 0;
    virtual TResult XTRA_CALL Reserved6(TMoaMmValue* first, TMoaMmValue* second) = 0;
    virtual TResult XTRA_CALL Reserved7(TMoaMmValue* first, TMoaMmValue* second) = 0;
};

// Module-level start and stop: the host calls them once each around the module's use.
inline constexpr TGUID IID_IXtraInitStart = MakeGUID("{AA3E3B1E-4773-11CF-824E-00009403C70F}");
struct IXtraInitStart : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IXtraInitStart;
    // 3
    virtual TResult XTRA_CALL Start() = 0;
};

inline constexpr TGUID IID_IXtraInitStop = MakeGUID("{D74E09F4-4773-11CF-824E-00009403C70F}");
struct IXtraInitStop : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IXtraInitStop;
    // 3
    virtual TResult XTRA_CALL Stop() = 0;
};

inline constexpr TGUID IID_IXtraAux = MakeGUID("{18DBCCF2-3671-11D0-82A3-080007F78FBF}");
struct IXtraAux : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IXtraAux;
    virtual TResult XTRA_CALL GetAuxFlags(int32_t* flags) = 0;
    virtual TResult XTRA_CALL AuxNotify(int32_t reserved) = 0;
    virtual TResult XTRA_CALL AuxReset(int32_t reserved) = 0;
};

struct IXtraSpriteActor;

inline constexpr TGUID IID_IXtraAssetNotify = MakeGUID("{161D29AC-438C-11D0-8A0E-080007F78FBF}");
struct IXtraAssetNotify : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IXtraAssetNotify;
    // 1
    virtual TResult XTRA_CALL Notify1(int32_t value1, int32_t value2) = 0;
    // 2, 3: zero-terminated, at most `length` characters and the terminator.
    virtual TResult XTRA_CALL GetEventText(char* buffer, int32_t length) = 0;
    virtual TResult XTRA_CALL GetDisplayName(char* buffer, int32_t length) = 0;
    // 4
    virtual TResult XTRA_CALL Notify4(int32_t value1, int32_t value2, int32_t value3) = 0;
};

// A cast-member type. Ops 1 and 2 are those of IMoaMmPropOwner.
inline constexpr TGUID IID_IXtraAsset = MakeGUID("{AC401E5C-0001-A855-0000-0800072C6326}");
struct IXtraAsset : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IXtraAsset;
    // 1, 2
    virtual TResult XTRA_CALL GetProp(TMoaMmSymbol symbol, TMoaMmValue* value) = 0;
    virtual TResult XTRA_CALL SetProp(TMoaMmSymbol symbol, const TMoaMmValue* value) = 0;
    // 3: the first argument is the object the method is called on.
    virtual TResult XTRA_CALL CallFunction(TMoaMmSymbol method, int32_t count,
                                           const TMoaMmValue* arguments, TMoaMmValue* result) = 0;
    // 4
    virtual TResult XTRA_CALL SetCallback(IMoaMmAssetCallback* callback) = 0;
    // 5
    virtual TResult XTRA_CALL NotifyAsset(int32_t code, void* data) = 0;
    // 6
    virtual TResult XTRA_CALL GetDefaultRect(TMoaRect* rect) = 0;
    // 7
    virtual TResult XTRA_CALL InvokeAsset(uint32_t flags) = 0;
    // 8 to 12
    virtual TResult XTRA_CALL SaveMedia(IMoaStream* stream) = 0;
    virtual TResult XTRA_CALL LoadMedia(IMoaStream* stream) = 0;
    virtual TResult XTRA_CALL DropMedia() = 0;
    virtual TResult XTRA_CALL MediaStatus(int32_t* status) = 0;
    // -1 when the media cannot be written.
    virtual TResult XTRA_CALL GetMediaSize(int32_t* size) = 0;
    // 13 to 17
    virtual TResult XTRA_CALL SaveProps(IMoaStream* stream) = 0;
    virtual TResult XTRA_CALL LoadProps(IMoaStream* stream) = 0;
    virtual TResult XTRA_CALL DropProps() = 0;
    virtual TResult XTRA_CALL PropsStatus(int32_t* status) = 0;
    virtual TResult XTRA_CALL GetPropsSize(int32_t* size) = 0;
    // 18: the sprite actor comes with a reference for the caller.
    virtual TResult XTRA_CALL MakeActor(IXtraSpriteActor** actor) = 0;
    // 19 to 22
    virtual TResult XTRA_CALL Request19(int32_t* flags) = 0;
    virtual TResult XTRA_CALL Request20() = 0;
    virtual TResult XTRA_CALL Request21(int32_t flag, int32_t* flags) = 0;
    virtual TResult XTRA_CALL Request22() = 0;
    // 23
    virtual TResult XTRA_CALL Paint(IMoaMmGC* gc, const TMoaRect* rect) = 0;
    // 24 to 26
    virtual TResult XTRA_CALL Request24(int32_t value1, int32_t value2) = 0;
    virtual TResult XTRA_CALL Request25(int32_t value1, int32_t value2) = 0;
    virtual TResult XTRA_CALL Request26(int32_t value1, int32_t value2) = 0;
};

// An asset's presence on the stage.
inline constexpr TGUID IID_IXtraSpriteActor = MakeGUID("{AC401E76-0001-AEA7-0000-0800072C6326}");
struct IXtraSpriteActor : IMoaUnknown {
    static constexpr const TGUID& ID = IID_IXtraSpriteActor;
    // 1, 2
    virtual TResult XTRA_CALL GetProp(TMoaMmSymbol symbol, TMoaMmValue* value) = 0;
    virtual TResult XTRA_CALL SetProp(TMoaMmSymbol symbol, const TMoaMmValue* value) = 0;
    // 3: the first argument is the object the method is called on.
    virtual TResult XTRA_CALL CallFunction(TMoaMmSymbol method, int32_t count,
                                           const TMoaMmValue* arguments, TMoaMmValue* result) = 0;
    // 4
    virtual TResult XTRA_CALL SetCallback(IMoaMmSpriteCallback* callback) = 0;
    // 5
    virtual TResult XTRA_CALL NotifySprite(int32_t value1, int32_t value2) = 0;
    // 6
    virtual TResult XTRA_CALL GetCaps(TMoaSpriteCaps* caps) = 0;
    // 7
    virtual TResult XTRA_CALL SetLink(int32_t value, IMoaMmSpriteLink* link) = 0;
    // 8: the result is -1 inside, 0 outside.
    virtual TResult XTRA_CALL PointInside(int32_t reserved, const TMoaPoint* point,
                                          int32_t* inside) = 0;
    // 9
    virtual TResult XTRA_CALL Image(const TMoaDrawRecord* draw, int32_t* value, IMoaMmGC* gc) = 0;
    // 10: the result is -1 when the sprite handled the event, 0 when not.
    virtual TResult XTRA_CALL Event(const TMoaSpriteEvent* event, int32_t* value,
                                    int32_t* handled) = 0;
};

// Classes a module may list for which no interface is declared here.
inline constexpr TGUID IID_IXtraTransition = MakeGUID("{AC401E9C-0001-B768-0000-0800072C6326}");
inline constexpr TGUID IID_IXtraTool = MakeGUID("{ACCFF6D4-0018-10D5-0000-080007FC20C1}");

// ---------------------------------------------------------------------------------------------
// The query rule of every object, host or module: a null out pointer is refused, an unknown ID
// writes null, and a found interface comes with a reference, added through the object's own
// count. `find` gives the interface for an ID without a reference, or null.

template <class TFind>
TResult AnswerQuery(IMoaUnknown& object, const TGUID* id, void** out, TFind&& find) {
    if (out == nullptr)
        return ResultNoInterface;
    *out = id != nullptr ? find(*id) : nullptr;
    if (*out == nullptr)
        return ResultNoInterface;
    object.AddRef();
    return ResultOk;
}

// The interface pointer of `self` among the listed interfaces; null when the ID is not one.
template <class... Interfaces, class Self>
void* FindListedInterface(Self* self, const TGUID& id) {
    void* found = nullptr;
    ((found == nullptr && id == Interfaces::ID ? (found = static_cast<Interfaces*>(self)) : found),
     ...);
    return found;
}

#pragma once

#include "host/Symbols.h"

#include <cstdint>
#include <optional>

namespace host {

// The functions every script can call. A handler cannot take one of their names. Each has a
// row at its number in the builtin table (ScriptBuiltins.cpp), which checks that the two line
// up and that the last one here is its last row.
enum class TBuiltin : uint8_t {
    Value,
    String,
    Integer,
    Float,
    Symbol,
    Count,
    GetAt,
    SetAt,
    Append,
    Add,
    GetProp,
    SetProp,
    AddProp,
    GetaProp,
    DeleteAt,
    Chars,
    Length,
    Abs,
    Min,
    Max,
    VoidP,
    ListP,
    StringP,
    IntegerP,
    FloatP,
    SymbolP,
    Ilk,
    New,
    Member,
    Sprite,
    Point,
    Rect,
    Rgb,
    Param,
    Offset,
    NumToChar,
    CharToNum,
    Sqrt,
    Power,
    Random,
    Sort,
    GetPos,
    GetOne,
    GetLast,
    FindPos,
    Duplicate,
    DeleteOne,
    AddAt,
    GetPropAt,
    DeleteProp,
    Alert,
    Beep,
    Nothing,
    SendSprite,
    SendAllSprites,
    Call,
    Script,
    GetNthFileNameInFolder,
};

// The built-in of that name (letter case ignored), if there is one.
std::optional<TBuiltin> FindBuiltin(TSymbol name);
// Whether obj.name(args) on a list means name(obj, args).
bool IsListMethod(TBuiltin builtin);

} // namespace host

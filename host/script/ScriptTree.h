#pragma once

// The compiled form of a script: handlers as trees whose names are already resolved to local
// slots, global slots, built-ins or handler calls.

#include "host/Value.h"
#include "host/script/ScriptBuiltins.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct THandler;

enum class TExprKind : uint8_t {
    Constant,     // Constant
    Local,        // Slot of the frame
    Global,       // Slot of the interpreter's globals
    FreeName,     // Name read but never assigned: a handler called without arguments
    Negate,       // -A
    Not,          // not A
    Binary,       // A Op B
    And,          // A and B, B only when A holds
    Or,           // A or B, B only when A fails
    List,         // [Args...]
    PropertyList, // [Args[0]: Args[1], ...]
    Call,         // Name(Args...): a handler of the movie, or a command of the host
    Builtin,      // Builtin(Args...)
    Property,     // A.Name
    Method,       // A.Name(Args...)
    Index,        // A[B]
    The,          // the Name
    Chunk,        // char/word/item/line A [to B] of Args[0]; Chunk says which, A null for last
    ChunkCount,   // the number of Chunk in A
    MeProperty,   // Name, a property of the script's object (the handler's first parameter)
};

enum class TChunkKind : uint8_t { Char, Word, Item, Line };

// Add, Subtract and Multiply come first: the integer fast path tests Op <= Multiply.
enum class TBinaryOp : uint8_t {
    Add,
    Subtract,
    Multiply,
    Divide,
    Mod,
    Concat,
    ConcatSpace,
    Equal,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    Contains,
    Starts,
};

enum class TTheProperty : uint8_t {
    Milliseconds,
    Ticks,
    Frame,
    ParamCount,
    Result,
    ItemDelimiter,
    MaxInteger,
    Platform,
    Host, // answered by the movie: Name
};

struct TExpr {
    TExprKind Kind = TExprKind::Constant;
    TBinaryOp Op = TBinaryOp::Add;
    TBuiltin Builtin = TBuiltin::Count;
    TTheProperty The = TTheProperty::Frame;
    TChunkKind Chunk = TChunkKind::Char;
    uint32_t Slot = 0;
    TSymbol Name = 0;
    TValue Constant;
    std::unique_ptr<TExpr> A;
    std::unique_ptr<TExpr> B;
    std::vector<std::unique_ptr<TExpr>> Args;
    // Call: the handler found at the interpreter's handler generation CacheGeneration.
    mutable const THandler* Cached = nullptr;
    mutable uint64_t CacheGeneration = 0;
};

using TExprPtr = std::unique_ptr<TExpr>;

enum class TStmtKind : uint8_t {
    Put,         // put A
    Assign,      // Target = A
    SetProperty, // A.Name = B
    SetIndex,    // A[B] = C (C in Args[0])
    If,          // Branches, Else
    RepeatWhile, // A, Body
    RepeatTo,    // Target = A to B (Step 1 or -1), Body
    RepeatIn,    // Target in A, Body
    ExitRepeat,
    NextRepeat,
    Exit,   // leaves the handler
    Return, // A may be null
    Halt,
    Go,       // go to frame A
    Evaluate, // A, a call whose result is dropped
    Case,     // case A of: Branches (their Values), Body the otherwise
    PutInto,  // put A into/after/before (Step 0/1/2) Target, or the chunk B of Target
    Delete,   // delete the chunk B of Target
    SetThe,   // the Name (B's The) = A
};

// A variable that a statement writes: a slot of the frame or of the globals, or a property of
// the script's object.
struct TTarget {
    bool Global = false;
    bool Property = false;
    uint32_t Slot = 0;
    TSymbol Name = 0;
};

struct TStmt;
using TBlock = std::vector<std::unique_ptr<TStmt>>;

struct TBranch {
    int Line = 0;
    TExprPtr Condition;
    // A case's values, any of which picks the branch.
    std::vector<TExprPtr> Values;
    TBlock Body;
};

// The forms of statement that loops run most, found once when the script is loaded, so that
// running one needs no tests of its form. Anything else, or a form whose values turn out
// otherwise, runs the general way.
enum class TStmtShape : uint8_t {
    General,
    IntegerSum, // Target = A, A a + - * of constants and variables
    Append,     // append/add of a variable and a variable or constant (A)
    CallAssign, // Target = A, A a call
    ReturnSum,  // return A, A a + - * of constants and variables
};

struct TStmt {
    TStmtKind Kind = TStmtKind::Put;
    TStmtShape Shape = TStmtShape::General;
    int Line = 0;
    int Step = 1;
    TSymbol Name = 0;
    TTarget Target;
    TExprPtr A;
    TExprPtr B;
    std::vector<TExprPtr> Args;
    std::vector<TBranch> Branches;
    TBlock Body;
};

struct THandler {
    TSymbol Name = 0;
    std::string Script;
    int Line = 0;
    uint32_t Parameters = 0;
    // Parameters first, then the locals.
    uint32_t Slots = 0;
    std::vector<std::string> SlotNames;
    TBlock Body;
};

struct TCompiledScript {
    std::string Name;
    std::vector<std::unique_ptr<THandler>> Handlers;
    // A parent script (one that declares properties or has a `new` handler) makes objects;
    // its handlers are the objects', not the movie's.
    bool Parent = false;
    std::vector<TSymbol> Properties;
    const THandler* Handler(TSymbol name) const {
        for (const auto& handler : Handlers) {
            if (handler->Name == name) {
                return handler.get();
            }
        }
        return nullptr;
    }
};

} // namespace host

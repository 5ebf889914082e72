#pragma once

#include "host/MessageWindow.h"
#include "host/script/ScriptHost.h"
#include "host/script/ScriptTree.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace host {

// The list a value holds, or null; no count changes hands.
inline TLinearList* ListOf(const TValue& value) {
    return value.LinearList();
}
inline TPropertyList* PropertiesOf(const TValue& value) {
    return value.Properties();
}
inline size_t ItemCount(const TValue& value) {
    const TLinearList* list = ListOf(value);
    const TPropertyList* properties = PropertiesOf(value);
    return list ? list->Items.size() : (properties ? properties->Items.size() : 0);
}

struct TScriptLimits {
    // Statements and loop rounds that one call from the host may run; 0 for no limit.
    uint64_t Instructions = 0;
    // Handler calls nested inside each other, the host's own call included.
    uint32_t CallDepth = 100;
    // Stack that nested handler calls may take, from the host's first call on.
    size_t StackBytes = 2u << 20;
    // The longest string a script may make.
    size_t StringBytes = 16u << 20;
    // What the strings and lists that the scripts keep may take together.
    size_t MemoryBytes = 256u << 20;
};

// How a call from the host went.
struct TScriptOutcome {
    // Whether the movie has a handler of that name.
    bool Found = false;
    // A script error stopped it; the message window has its line, Error the same text.
    bool Failed = false;
    // The script halted the movie.
    bool Halted = false;
    TValue Result;
    std::string Error;
};

// Runs the movie scripts: compiles each text once into trees whose names are resolved to
// slots, and runs their handlers when the host calls them. `put` and script errors go to the
// message window; members, sprites, frames and the clock come from the host. Host thread
// only; handlers may be called again from inside the host's answers (events a method sends).
class TScriptInterpreter {
public:
    TScriptInterpreter(THostMessageWindow& messages, TScriptHost& host);
    ~TScriptInterpreter();
    TScriptInterpreter(const TScriptInterpreter&) = delete;
    TScriptInterpreter& operator=(const TScriptInterpreter&) = delete;

    // Compiles a script and keeps it under its name, in place of one of the same name. A
    // syntax error is printed and answered in `error`; then nothing changes.
    bool LoadScript(std::string_view name, std::string_view text, std::string* error = nullptr);
    void UnloadScript(std::string_view name);
    // Handlers of the movie, in the order of the scripts and within each script.
    std::vector<std::string> HandlerNames() const;
    bool HasHandler(std::string_view name) const;

    // Calls a handler with the arguments; a missing handler is a script error.
    TScriptOutcome Call(std::string_view name, std::span<const TValue> arguments = {});
    // Sends an event (startMovie, exitFrame, RecordFinished, ...): a missing handler is none.
    TScriptOutcome SendEvent(std::string_view name, std::span<const TValue> arguments = {});

    void SetLimits(const TScriptLimits& limits) {
        Limits = limits;
        NextMeasure = limits.MemoryBytes;
    }
    // random() draws from this seed's sequence, the same on every run.
    void SetRandomSeed(uint64_t seed) { Random.seed(static_cast<std::mt19937::result_type>(seed)); }
    // Script errors reported so far.
    uint32_t ErrorCount() const { return Errors; }

private:
    // A slot of a frame: its value, and whether it was set. Built on the value, the flag
    // takes the value's tail padding, so a slot is as small as a value.
    struct TLocal : TValue {
        TValue& Value() { return *this; }
        const TValue& Value() const { return *this; }
        bool Set = false;
    };
    // The locals of the running frames. Slots stay made above the top, void and unset, so
    // that laying a frame makes nothing.
    class TFrames {
    public:
        size_t size() const { return Top; }
        TLocal& operator[](size_t at) { return Slots[at]; }
        const TLocal& operator[](size_t at) const { return Slots[at]; }
        // Lays `count` slots on top, void and unset.
        [[gnu::always_inline]] void Push(size_t count) {
            const size_t top = Top + count;
            if (top > Slots.size()) [[unlikely]] {
                Slots.resize(std::max(top, Slots.size() * 2));
            }
            Top = top;
        }
        // Takes the slots from `top` on off, void and unset again.
        [[gnu::always_inline]] void Pop(size_t top) {
            for (size_t at = top; at < Top; ++at) {
                Slots[at].Clear();
                Slots[at].Set = false;
            }
            Top = top;
        }
        auto begin() const { return Slots.begin(); }
        auto end() const { return Slots.begin() + static_cast<std::ptrdiff_t>(Top); }

    private:
        std::vector<TLocal> Slots;
        size_t Top = 0;
    };
    enum class TFlow : uint8_t { Normal, Exit, ExitRepeat, NextRepeat };
    struct THaltUnwind {};

    TScriptOutcome Run(std::string_view name, std::span<const TValue> arguments, bool event);
    void Rebuild();
    uint32_t GlobalSlot(TSymbol name);
    const THandler* Find(TSymbol name) const;

    void CheckCallDepth() const {
        // Frames differ in size between builds (sanitizers make them far larger): the stack the
        // calls have taken is measured too.
        const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        if (CallDepth >= Limits.CallDepth || StackBase - here > Limits.StackBytes) [[unlikely]] {
            FailCallDepth();
        }
    }
    [[noreturn]] void FailCallDepth() const;
    void Spend(uint64_t instructions);
    // Raises the budget's error, or unwinds a halt.
    [[noreturn]] void OverLimit();
    void RequestHalt() {
        HaltRequested = true;
        StepLimit = 0;
    }
    [[noreturn]] void Fail(std::string what) const;
    [[noreturn]] void FailNoValue(uint32_t slot) const;
    // "`function` needs `needed`, not a <ilk of got>".
    [[noreturn]] void FailNeeds(std::string_view function, std::string_view needed,
                                const TValue& got) const;

    TValue Invoke(const THandler& handler, std::span<const TValue> arguments);
    // Runs a handler whose frame starts at `base`, its parameters set, `arguments` given of
    // which those past its parameters wait in Extras from `extras` on.
    [[gnu::always_inline]] inline TValue Enter(const THandler& handler, size_t base,
                                               uint32_t arguments, size_t extras);
    IScriptObject* ObjectOf(const TValue& value);

    // Objects of parent scripts. An object stays as long as the interpreter.
    struct TInstance {
        std::shared_ptr<const TCompiledScript> Script;
        std::vector<std::pair<TSymbol, TValue>> Properties;
    };
    TInstance* InstanceOf(const TValue& value);
    // How put shows an object or a script reference.
    std::optional<std::string> InstanceName(const THostReference& bytes);
    TValue NewInstance(const TValue& script, std::span<const TValue* const> arguments);
    // The property's place in the object or its ancestors, or null.
    TValue* InstanceProperty(TInstance& instance, TSymbol property);
    // The handler of the object or its ancestors, or null.
    const THandler* InstanceHandler(TInstance& instance, TSymbol name);
    TValue& MeProperty(TSymbol property);
    // A call whose handler the movie lacks goes to its first argument's object, if that has it.
    std::optional<TValue> CallObject(TSymbol name, std::span<const TValue> arguments);
    TValue ValueOf(const std::string& text);

    // Chunks (ScriptChunks.cpp): where the chunk an expression names lies in the text of its
    // innermost container, as [First, Last) bytes.
    struct TChunkRange {
        size_t First = 0;
        size_t Last = 0;
        // The text of the chunk's container (all of it, or the outer chunk's).
        size_t Begin = 0;
        size_t End = 0;
        // The chunk is one of the container's, if perhaps empty.
        bool Found = false;
        // The line breaks and delimiters of the chunks past the end that a put first adds.
        std::string Padding;
    };
    // The container text of a chunk chain, and the chunk's range in it.
    TChunkRange ChunkRange(const TExpr& chunk, std::string_view text);
    TValue EvalChunk(const TExpr& expr);
    TValue EvalChunkCount(const TExpr& expr);
    // put/delete on a chunk of a variable or property: mode 0 into, 1 after, 2 before, 3 delete.
    void WriteChunk(const TStmt& stmt, std::string_view text, int mode);
    // The statement's variable as it is, written as text when it is none.
    std::string& TargetText(const TStmt& stmt);

    // Memory the scripts keep (ScriptInstances.cpp): strings and list items are charged as they
    // are kept; once the charge passes the limit, what is reachable is measured. A copy of a
    // string others share adds no text.
    void Charge(const TValue& value) {
        ChargeBytes(sizeof(TValue) + (value.OwnsString() ? value.AsString()->size() : 0));
    }
    void ChargeBytes(uint64_t bytes) {
        Charged += bytes;
        if (Charged > NextMeasure) {
            Measure();
        }
    }
    void Measure();
    TValue CallHandler(const TExpr& call);
    TFlow ExecBlock(const TBlock& block);
    // ExecBlock's work, laid into the loops and calls that run most.
    [[gnu::always_inline]] inline TFlow RunBlock(const TBlock& block);
    TFlow Exec(const TStmt& stmt);
    TFlow Repeat(const TStmt& stmt);
    // `append list, x` of a variable's list and a variable or constant (an Append shape),
    // without the general call; false (nothing done) when the variable holds no list.
    bool AppendInPlace(const TExpr& call);
    // Finds the shapes of the statements of a block, and of the blocks inside them.
    static void ShapeBlock(TBlock& block);
    void Assign(const TTarget& target, TValue value);
    [[gnu::noinline]] void AssignOther(const TTarget& target, int32_t integer) {
        Assign(target, TValue::Integer(integer));
    }
    // s = s & x on a string variable, appended where it is; false when not of that form.
    bool AppendText(const TStmt& stmt);
    // Puts `part` into (0), after (1) or before (2) the text, within the string limit.
    void Append(std::string& text, std::string_view part, int mode);
    void PutInto(const TStmt& stmt);
    [[gnu::always_inline]] void AssignInteger(const TTarget& target, int32_t integer) {
        if (target.Property) [[unlikely]] {
            AssignOther(target, integer);
            return;
        }
        TValue& value =
            target.Global ? Globals[target.Slot] : Stack[FrameBase + target.Slot].Value();
        if (int32_t* held = value.EditInteger()) {
            // The slot holds an integer already: overwrite it where it is.
            *held = integer;
        } else {
            value = TValue::Integer(integer);
        }
        if (!target.Global) {
            Stack[FrameBase + target.Slot].Set = true;
        }
    }
    TValue Eval(const TExpr& expr);
    // The value of a constant or variable where it is kept, else evaluated into `scratch`.
    // Valid until the next call or frame change.
    [[gnu::always_inline]] const TValue& EvalInPlace(const TExpr& expr,
                                                     std::optional<TValue>& scratch) {
        switch (expr.Kind) {
        case TExprKind::Constant:
            return expr.Constant;
        case TExprKind::Local:
            return LocalValue(expr.Slot);
        case TExprKind::Global:
            return Globals[expr.Slot];
        default:
            return EvalInto(expr, scratch);
        }
    }
    const TValue& EvalInto(const TExpr& expr, std::optional<TValue>& scratch);
    // The value of a constant or variable (nothing else) where it is kept.
    [[gnu::always_inline]] const TValue& Operand(const TExpr& expr) const {
        if (expr.Kind == TExprKind::Local) {
            return LocalValue(expr.Slot);
        }
        return expr.Kind == TExprKind::Global ? Globals[expr.Slot] : expr.Constant;
    }
    // a + b, a - b or a * b of integer constants and variables, worked out where they are
    // (wrapping at 32 bits); false, with nothing evaluated, for anything else.
    [[gnu::always_inline]] bool IntegerSum(const TExpr& expr, int32_t& sum) const {
        if (expr.Op > TBinaryOp::Multiply) {
            return false;
        }
        const int32_t* x = IntegerIn(*expr.A);
        const int32_t* y = x ? IntegerIn(*expr.B) : nullptr;
        if (!y) {
            return false;
        }
        const auto ux = static_cast<uint32_t>(*x);
        const auto uy = static_cast<uint32_t>(*y);
        sum = static_cast<int32_t>(expr.Op == TBinaryOp::Add        ? ux + uy
                                   : expr.Op == TBinaryOp::Subtract ? ux - uy
                                                                    : ux * uy);
        return true;
    }
    // The integer a constant or a set variable holds, or null (for anything else too).
    [[gnu::always_inline]] const int32_t* IntegerIn(const TExpr& expr) const {
        switch (expr.Kind) {
        case TExprKind::Constant:
            return expr.Constant.AsInteger();
        case TExprKind::Local: {
            const TLocal& local = Stack[FrameBase + expr.Slot];
            return local.Set ? local.Value().AsInteger() : nullptr;
        }
        case TExprKind::Global:
            return Globals[expr.Slot].AsInteger();
        default:
            return nullptr;
        }
    }
    // A local's value; fails when it was never set.
    const TValue& LocalValue(uint32_t slot) const {
        const TLocal& local = Stack[FrameBase + slot];
        if (!local.Set) {
            FailNoValue(slot);
        }
        return local.Value();
    }
    // With `integer` given, an integer result of + - * goes there and the answer is void (no
    // other result of an operator is).
    TValue EvalBinary(const TExpr& expr, int32_t* integer = nullptr);
    // A built-in with the arguments evaluated, after `self` if given (list.append(x)).
    TValue CallBuiltin(TBuiltin builtin, const TValue* self, const std::vector<TExprPtr>& args);
    TValue EvalProperty(const TExpr& expr);
    TValue EvalMethod(const TExpr& expr);
    TValue EvalIndex(const TExpr& expr);
    TValue EvalThe(const TExpr& expr);
    void SetProperty(const TValue& object, TSymbol property, TValue value);
    void SetIndex(const TValue& object, const TValue& index, TValue value);
    // setAt: past the end the list grows with void items.
    void SetItem(TLinearList& list, int32_t position, TValue value);
    TValue Answer(TScriptAnswer answer);

    // Built-ins (ScriptBuiltins.cpp).
    TValue Builtin(TBuiltin builtin, std::span<const TValue* const> args);
    // Sends a message to a sprite: the movie's handler, with the sprite first.
    void SendToSprite(int32_t channel, TSymbol message, std::span<const TValue> args);
    // A copy of the value with copies of the lists inside.
    TValue Duplicate(const TValue& value, int depth);

    // Value operations (ScriptValues.cpp).
    bool Truth(const TValue& value);
    TValue Arithmetic(TBinaryOp op, const TValue& a, const TValue& b);
    bool Equal(const TValue& a, const TValue& b, int depth = 0);
    int Compare(const TValue& a, const TValue& b);
    // The value as string() makes it.
    std::string Text(const TValue& value);
    // The value in list syntax, as put shows it.
    std::string Print(const TValue& value);
    static std::string Folded(std::string_view text);
    TValue MakeString(std::string text);
    // Fails unless `item` may go into `container` (null for a new list): no cycle, not too deep.
    void CheckInsert(const void* container, const TValue& item) {
        if (ListOf(item) || PropertiesOf(item)) {
            CheckNested(container, item);
        }
    }
    void CheckNested(const void* container, const TValue& item);
    // The property's place in the list, matched as `=` matches, or null.
    TValue* FindProperty(TPropertyList& list, const TValue& property);
    static std::string_view Ilk(const TValue& value);
    static TSymbol IlkSymbol(const TValue& value);

    THostMessageWindow& Messages;
    TScriptHost& Host;
    TScriptLimits Limits;
    std::vector<std::shared_ptr<TCompiledScript>> Scripts;
    // Scripts replaced while a handler ran; freed when the host's call returns.
    std::vector<std::shared_ptr<TCompiledScript>> Retired;
    std::unordered_map<TSymbol, const THandler*> Handlers;
    uint64_t Generation = 1;
    std::unordered_map<TSymbol, uint32_t> GlobalSlots;
    std::vector<TValue> Globals;

    // The running state: frames of locals, arguments of built-ins, the statement running.
    TFrames Stack;
    static_assert(sizeof(TLocal) == sizeof(TValue) || sizeof(void*) < 8);
    std::vector<TValue> Arguments;
    size_t FrameBase = 0;
    const THandler* Running = nullptr;
    int Line = 0;
    TValue ReturnValue;
    // The running handler's arguments: how many, and where those past its parameters begin.
    uint32_t ArgumentCount = 0;
    size_t ExtraBase = 0;
    std::vector<TValue> Extras;
    // the result: what the last handler called as a statement returned.
    TValue Result;
    std::string ItemDelimiter = ",";
    std::mt19937 Random{1};
    std::vector<std::unique_ptr<TInstance>> Instances;
    uint64_t Charged = 0;
    uint64_t NextMeasure = TScriptLimits{}.MemoryBytes;
    uint32_t CallDepth = 0;
    // Where the stack stood when the host's outermost call came in (the stack grows down).
    uintptr_t StackBase = 0;
    uint32_t HostCalls = 0;
    uint64_t Steps = 0;
    uint64_t StepLimit = UINT64_MAX;
    bool HaltRequested = false;
    uint32_t Errors = 0;
};

// The value of `script "name"`, and the name's symbol such a value holds (0 for any other).
TValue ScriptReference(TSymbol name);
TSymbol ScriptReferenceName(const TValue& value);

// A script error while running; the interpreter adds the script and line where it stopped.
class EScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace host

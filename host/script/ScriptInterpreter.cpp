/*
 * Runs compiled scripts by walking their statement and expression trees over a shared stack of
 * locals. LoadScript compiles a text, shapes its blocks and republishes the handler table. Call
 * and SendEvent enter through Run, which saves the interpreter's state, invokes the handler and
 * turns a thrown error or halt into an outcome. Enter runs a body with RunBlock, which has quick
 * paths for common statement shapes and leaves the rest to Exec and Eval. The host may call back
 * into Run while an outer call waits, so HostCalls decides when the budget restarts and when
 * replaced scripts are freed.
 */
#include "host/script/ScriptInterpreter.h"

#include "host/ListSyntax.h"
#include "host/script/ScriptMessages.h"
#include "host/script/ScriptParser.h"
#include "platform/SystemName.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace host {

namespace {

struct TNames {
    TSymbol Count = SymbolOf("count");
    TSymbol Length = SymbolOf("length");
};

// The symbols are made once, on the first call, so that property lookups compare symbols instead
// of looking the names up again.
const TNames& Names() {
    static const TNames names;
    return names;
}

// A list may grow by this many void items when a script sets an item past its end.
constexpr int64_t MaxPadding = 1 << 20;

} // namespace

TScriptInterpreter::TScriptInterpreter(THostMessageWindow& messages, TScriptHost& host)
    : Messages(messages), Host(host) {
    IlkSymbol(TValue());
}

TScriptInterpreter::~TScriptInterpreter() = default;

// Gives a global name its index in Globals, adding a void value for a new name. The index is the
// size before the insertion, so GlobalSlots and Globals must grow together: with two globals
// known, a third name gets slot 2. Compiled code stores these numbers, so a slot must keep its
// meaning when scripts are reloaded.
uint32_t TScriptInterpreter::GlobalSlot(TSymbol name) {
    const auto [found, added] =
        GlobalSlots.try_emplace(name, static_cast<uint32_t>(Globals.size()));
    if (added) {
        Globals.emplace_back();
    }
    return found->second;
}

// Compiles first and touches the loaded scripts only on success, so after a syntax error the
// previous script of that name keeps running. The error line is printed, counted and, if the
// caller passed a string, copied there.
bool TScriptInterpreter::LoadScript(std::string_view name, std::string_view text,
                                    std::string* error) {
    std::shared_ptr<TCompiledScript> script;
    try {
        script = std::make_shared<TCompiledScript>(
            CompileScript(name, text, [this](TSymbol global) { return GlobalSlot(global); }));
    } catch (const std::exception& fault) {
        const auto* syntax = dynamic_cast<const EScriptSyntax*>(&fault);
        const std::string line =
            ScriptMessages::ErrorLine(name, syntax ? syntax->Line : 1, fault.what());
        Messages.Print(line + "\n");
        ++Errors;
        if (error) {
            *error = line;
        }
        return false;
    }
    // RunBlock chooses its path by Shape, so the blocks are shaped before the handlers can be
    // found.
    for (const auto& handler : script->Handlers) {
        ShapeBlock(handler->Body);
    }
    const auto same =
        std::ranges::find_if(Scripts, [&](const auto& loaded) { return loaded->Name == name; });
    // A script with a known name takes the old one's place in the order instead of moving to the
    // end. Rebuild lets the first script win a shared handler name, so the order decides which
    // handler is called.
    if (same == Scripts.end()) {
        Scripts.push_back(std::move(script));
    } else {
        // While a call is in progress, running frames and call sites hold plain pointers into the
        // old script. It is kept in Retired until the outermost Run ends.
        if (HostCalls > 0) {
            Retired.push_back(std::move(*same));
        }
        *same = std::move(script);
    }
    Rebuild();
    return true;
}

// An unknown name is ignored. A script that may still be running is moved to Retired before its
// entry is erased, which keeps its handlers alive for the frames that use them.
void TScriptInterpreter::UnloadScript(std::string_view name) {
    const auto same =
        std::ranges::find_if(Scripts, [&](const auto& loaded) { return loaded->Name == name; });
    if (same == Scripts.end()) {
        return;
    }
    if (HostCalls > 0) {
        Retired.push_back(std::move(*same));
    }
    Scripts.erase(same);
    // Handlers still points into the erased script until it is rebuilt.
    Rebuild();
}

// Builds the name table from the loaded scripts. When two scripts define the same handler,
// try_emplace keeps the one loaded earlier.
void TScriptInterpreter::Rebuild() {
    Handlers.clear();
    for (const auto& script : Scripts) {
        // Handlers of a script with a Parent stay out of the table, so a plain call by name does
        // not find them.
        if (script->Parent) {
            continue;
        }
        for (const auto& handler : script->Handlers) {
            Handlers.try_emplace(handler->Name, handler.get());
        }
    }
    // Call sites cache the handler they found together with this number. Without the step they
    // would go on using pointers from the old table.
    ++Generation;
}

// Lists handlers by script, including those that Rebuild leaves out and names defined more than
// once, so a name given here need not be one that Find returns.
std::vector<std::string> TScriptInterpreter::HandlerNames() const {
    std::vector<std::string> names;
    for (const auto& script : Scripts) {
        for (const auto& handler : script->Handlers) {
            names.push_back(SymbolName(handler->Name));
        }
    }
    return names;
}

const THandler* TScriptInterpreter::Find(TSymbol name) const {
    const auto found = Handlers.find(name);
    return found == Handlers.end() ? nullptr : found->second;
}

bool TScriptInterpreter::HasHandler(std::string_view name) const {
    return Find(SymbolOf(name)) != nullptr;
}

TScriptOutcome TScriptInterpreter::Call(std::string_view name, std::span<const TValue> arguments) {
    return Run(name, arguments, false);
}

TScriptOutcome TScriptInterpreter::SendEvent(std::string_view name,
                                             std::span<const TValue> arguments) {
    return Run(name, arguments, true);
}

// Both entry points meet here. Interpreter state is saved in locals and put back after success,
// error and halt alike, because Enter restores nothing when an exception passes through it.
TScriptOutcome TScriptInterpreter::Run(std::string_view name, std::span<const TValue> arguments,
                                       bool event) {
    TScriptOutcome outcome;
    const THandler* handler = Find(SymbolOf(name));
    outcome.Found = handler != nullptr;
    // An event without a handler is no error: the caller sees Found as false. A plain call goes
    // on, so that the missing handler is reported below.
    if (handler == nullptr && event) {
        return outcome;
    }
    // Only the outermost call starts a new budget and clears a halt. A nested call spends from the
    // same Steps, so a script gains no extra instructions by going through the host. A limit of 0
    // means no limit.
    if (HostCalls == 0) {
        StackBase = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        Steps = 0;
        HaltRequested = false;
        StepLimit = Limits.Instructions ? Limits.Instructions : UINT64_MAX;
    }
    // A call from inside the host's answer runs on top of the one that is waiting for it.
    const size_t stackSize = Stack.size();
    const size_t argumentsSize = Arguments.size();
    const size_t frameBase = FrameBase;
    const THandler* running = Running;
    const int line = Line;
    const uint32_t callDepth = CallDepth;
    const size_t extrasSize = Extras.size();
    const uint32_t argumentCount = ArgumentCount;
    const size_t extraBase = ExtraBase;
    ++HostCalls;
    // Until Enter sets a handler, a failure belongs to no script line. Clearing this keeps the
    // error from being blamed on the outer handler that is waiting.
    Running = nullptr;
    try {
        // Failing inside the try gives an unknown handler the same printing and counting as other
        // errors. Fail throws, so the dereference after it is not reached with a null pointer.
        if (handler == nullptr) {
            Fail(ScriptMessages::UnknownHandler(name));
        }
        outcome.Result = Invoke(*handler, arguments);
    } catch (const THaltUnwind&) {
        outcome.Halted = true;
    } catch (const std::exception& fault) {
        outcome.Failed = true;
        // Running and Line still describe the innermost statement that failed, since Enter did not
        // restore them on the way out. They must be read before the restore below.
        outcome.Error = Running ? ScriptMessages::ErrorLine(Running->Script, Line, fault.what())
                                : "Script error: " + std::string(fault.what());
        Messages.Print(outcome.Error + "\n");
        ++Errors;
    }
    // On an error or halt this drops the frames, builtin arguments and extra arguments left behind
    // by the calls that were cut short. After a normal return the sizes already match.
    Stack.Pop(stackSize);
    Arguments.resize(argumentsSize);
    FrameBase = frameBase;
    Running = running;
    Line = line;
    CallDepth = callDepth;
    Extras.resize(extrasSize);
    ArgumentCount = argumentCount;
    ExtraBase = extraBase;
    ReturnValue = {};
    // Once the outermost call has ended, no frame can be running a replaced script, so the retired
    // ones may go.
    if (--HostCalls == 0) {
        Retired.clear();
    }
    // HaltRequested outlives a nested call on purpose: the outer call sees it in Answer and
    // unwinds as well.
    outcome.Halted = outcome.Halted || HaltRequested;
    return outcome;
}

// Chooses between two reasons for refusing a call: the nesting count has reached its limit, or
// else the native stack has run out.
void TScriptInterpreter::FailCallDepth() const {
    if (CallDepth >= Limits.CallDepth) {
        Fail(ScriptMessages::TooManyCalls(Limits.CallDepth));
    }
    Fail(std::string(ScriptMessages::StackExhausted));
}

// Charges bulk work, such as moving text or padding a list, to the same budget as statements, so
// that a single statement cannot do unbounded work at the price of one step.
void TScriptInterpreter::Spend(uint64_t instructions) {
    Steps += instructions;
    if (Steps > StepLimit) {
        OverLimit();
    }
}

// Reached both when the budget is spent and when a halt has lowered StepLimit. The halt is tested
// first, because otherwise it would be reported as a script error.
void TScriptInterpreter::OverLimit() {
    if (HaltRequested) {
        throw THaltUnwind{};
    }
    Fail(ScriptMessages::Budget(Limits.Instructions));
}

// Callers rely on this not returning: many use a pointer or a type right after the check that
// would have failed.
void TScriptInterpreter::Fail(std::string what) const {
    throw EScriptError(what);
}

// Slot names come from Running, so this may be called only while a handler is running.
void TScriptInterpreter::FailNoValue(uint32_t slot) const {
    Fail(ScriptMessages::NoValue(Running->SlotNames[slot]));
}

// Entry for a call whose arguments are already values. Parameters take the first slots of the new
// frame and surplus arguments go to Extras. With 2 parameters and 3 arguments, slots 0 and 1 are
// filled, the third value goes to Extras and the argument count is 3.
TValue TScriptInterpreter::Invoke(const THandler& handler, std::span<const TValue> arguments) {
    CheckCallDepth();
    const size_t base = Stack.size();
    const size_t extras = Extras.size();
    Stack.Push(handler.Slots);
    for (uint32_t i = 0; i < handler.Parameters; ++i) {
        TLocal& local = Stack[base + i];
        if (i < arguments.size()) {
            local.Value() = arguments[i];
        }
        // A parameter without an argument is marked as set too, so reading it is not treated as
        // using a local that has no value yet.
        local.Set = true;
    }
    for (size_t i = handler.Parameters; i < arguments.size(); ++i) {
        Extras.push_back(arguments[i]);
    }
    return Enter(handler, base, static_cast<uint32_t>(arguments.size()), extras);
}

// Runs a handler on a frame the caller has already laid at base, then removes that frame and the
// extra arguments from extras upward. The caller's fields are restored only on a normal return;
// after a throw, Run resets them.
TValue TScriptInterpreter::Enter(const THandler& handler, size_t base, uint32_t arguments,
                                 size_t extras) {
    ++CallDepth;
    const THandler* running = Running;
    const int line = Line;
    const size_t frameBase = FrameBase;
    const uint32_t argumentCount = ArgumentCount;
    const size_t extraBase = ExtraBase;
    Running = &handler;
    FrameBase = base;
    ArgumentCount = arguments;
    ExtraBase = extras;
    // ReturnValue is left moved from: every exit sets it before it is read again.
    TValue result = RunBlock(handler.Body) == TFlow::Exit ? std::move(ReturnValue) : TValue();
    // These go back before the frame is popped. The result was moved into a local first, so it
    // does not depend on the frame.
    Running = running;
    Line = line;
    FrameBase = frameBase;
    ArgumentCount = argumentCount;
    ExtraBase = extraBase;
    --CallDepth;
    Stack.Pop(base);
    if (Extras.size() != extras) {
        Extras.resize(extras);
    }
    return result;
}

// Resolves a call in a fixed order: a script handler, then an object through CallObject, then a
// host command. If none of them answers, the name is reported as unknown.
TValue TScriptInterpreter::CallHandler(const TExpr& call) {
    // The lookup is kept at the call site and repeated only after Rebuild has changed Generation.
    // A failed lookup is cached as null in the same way.
    if (call.CacheGeneration != Generation) {
        call.Cached = Find(call.Name);
        call.CacheGeneration = Generation;
    }
    // The pointer stays valid even if an argument's evaluation replaces the script, because
    // LoadScript and UnloadScript retire scripts during a call instead of freeing them.
    const THandler* handler = call.Cached;
    if (handler == nullptr) {
        // The arguments are evaluated once and offered to both CallObject and the host, so their
        // side effects happen a single time.
        std::vector<TValue> args;
        args.reserve(call.Args.size());
        for (const auto& arg : call.Args) {
            args.push_back(Eval(*arg));
        }
        if (auto answer = CallObject(call.Name, args)) {
            return std::move(*answer);
        }
        auto answer = Host.Command(call.Name, args);
        if (!answer) {
            Fail(ScriptMessages::UnknownHandler(SymbolName(call.Name)));
        }
        return Answer(std::move(*answer));
    }
    CheckCallDepth();
    // The frame is laid before the arguments are evaluated into it: calls among them stack
    // above it, and give the stack back as they found it.
    const size_t base = Stack.size();
    const size_t extras = Extras.size();
    const uint32_t parameters = handler->Parameters;
    Stack.Push(handler->Slots);
    const size_t given = call.Args.size();
    for (size_t i = 0; i < given; ++i) {
        const TExpr& arg = *call.Args[i];
        // Arguments beyond the parameters have no slot. They are still evaluated in their written
        // order.
        if (i >= parameters) {
            Extras.push_back(Eval(arg));
        } else if (const int32_t* integer = IntegerIn(arg)) {
            // An integer that can be read directly is stored without a general evaluation.
            TLocal& local = Stack[base + i];
            local.Value() = TValue::Integer(*integer);
            local.Set = true;
        } else {
            // The value is complete before the slot is looked up. Evaluating it may call a handler
            // and grow the stack, which would leave a reference taken earlier pointing at the old
            // storage.
            TValue value = Eval(arg);
            TLocal& local = Stack[base + i];
            local.Value() = std::move(value);
            local.Set = true;
        }
    }
    // As in Invoke, parameters that got no argument count as set.
    for (size_t i = given; i < parameters; ++i) {
        Stack[base + i].Set = true;
    }
    return Enter(*handler, base, static_cast<uint32_t>(call.Args.size()), extras);
}

TScriptInterpreter::TFlow TScriptInterpreter::ExecBlock(const TBlock& block) {
    return RunBlock(block);
}

// Runs the statements in order and stops at the first that leaves the block, passing its TFlow up.
// A shape that turns out not to fit at run time falls through to Exec, so a quick path that gives
// up must not have changed anything.
TScriptInterpreter::TFlow TScriptInterpreter::RunBlock(const TBlock& block) {
    for (const auto& owned : block) {
        const TStmt& stmt = *owned;
        // Set before the budget test so that an exceeded limit is reported at this statement. With
        // a limit of 1000, the 1001st step is the one that fails.
        Line = stmt.Line;
        // One test for both a spent budget and a halt (which drops the limit to nothing).
        if (++Steps > StepLimit) {
            OverLimit();
        }
        switch (stmt.Shape) {
        // The shape promises only the form of the expression. If the operands are not both
        // integers, IntegerSum declines and Exec evaluates the statement in the general way.
        case TStmtShape::IntegerSum:
            if (int32_t sum = 0; IntegerSum(*stmt.A, sum)) {
                AssignInteger(stmt.Target, sum);
                continue;
            }
            break;
        case TStmtShape::Append:
            if (AppendInPlace(*stmt.A)) {
                continue;
            }
            break;
        case TStmtShape::CallAssign:
            // Both branches finish the statement. Falling through to Exec here would call the
            // handler a second time.
            if (TValue value = CallHandler(*stmt.A); const int32_t* integer = value.AsInteger()) {
                AssignInteger(stmt.Target, *integer);
            } else {
                Assign(stmt.Target, std::move(value));
            }
            continue;
        case TStmtShape::ReturnSum:
            if (int32_t sum = 0; IntegerSum(*stmt.A, sum)) {
                // If ReturnValue already holds an integer it is overwritten where it is; otherwise
                // a new value is made.
                if (int32_t* held = ReturnValue.EditInteger()) {
                    *held = sum;
                } else {
                    ReturnValue = TValue::Integer(sum);
                }
                return TFlow::Exit;
            }
            break;
        case TStmtShape::General:
            break;
        }
        const TFlow flow = Exec(stmt);
        if (flow != TFlow::Normal) {
            return flow;
        }
    }
    return TFlow::Normal;
}

// Marks, once at load time, the statements whose written form suits a quick path of RunBlock. It
// looks at syntax alone; types are known only when the statement runs.
void TScriptInterpreter::ShapeBlock(TBlock& block) {
    const auto sum = [](const TExpr& expr) {
        const auto operand = [](const TExpr& operand) {
            return operand.Kind == TExprKind::Constant || operand.Kind == TExprKind::Local ||
                   operand.Kind == TExprKind::Global;
        };
        // The comparison relies on Add, Subtract and Multiply being the first operators of the
        // enumeration. An operator inserted before Multiply would be treated as arithmetic here
        // and in EvalBinary.
        return expr.Kind == TExprKind::Binary && expr.Op <= TBinaryOp::Multiply &&
               operand(*expr.A) && operand(*expr.B);
    };
    const auto variable = [](const TExpr& expr) {
        return expr.Kind == TExprKind::Local || expr.Kind == TExprKind::Global;
    };
    for (const auto& stmt : block) {
        const TExpr* a = stmt->A.get();
        if (stmt->Kind == TStmtKind::Assign && sum(*a)) {
            stmt->Shape = TStmtShape::IntegerSum;
        } else if (stmt->Kind == TStmtKind::Assign && a->Kind == TExprKind::Call) {
            stmt->Shape = TStmtShape::CallAssign;
        } else if (stmt->Kind == TStmtKind::Return && a && sum(*a)) {
            // A return may have no expression, so a is tested here. An assignment is expected to
            // have one.
            stmt->Shape = TStmtShape::ReturnSum;
        } else if (stmt->Kind == TStmtKind::Evaluate && a && a->Kind == TExprKind::Builtin &&
                   (a->Builtin == TBuiltin::Append || a->Builtin == TBuiltin::Add) &&
                   a->Args.size() == 2 && variable(*a->Args[0]) &&
                   (variable(*a->Args[1]) || a->Args[1]->Kind == TExprKind::Constant)) {
            // Both arguments are variables or constants, so reading them runs no script and the
            // references AppendInPlace holds to them stay good.
            stmt->Shape = TStmtShape::Append;
        }
        // Loops, conditions and cases hold further blocks, which need shapes of their own.
        ShapeBlock(stmt->Body);
        for (TBranch& branch : stmt->Branches) {
            ShapeBlock(branch.Body);
        }
    }
}

// Stores a value in a property of the current object, a global or a local slot of the current
// frame, tested in that order.
void TScriptInterpreter::Assign(const TTarget& target, TValue value) {
    // Strings are charged before the store, so if the charge fails the target keeps its old value.
    // Items of lists are charged where they are inserted.
    if (value.AsString()) {
        Charge(value);
    }
    if (target.Property) {
        MeProperty(target.Name) = std::move(value);
        return;
    }
    if (target.Global) {
        Globals[target.Slot] = std::move(value);
        return;
    }
    TLocal& local = Stack[FrameBase + target.Slot];
    local.Value() = std::move(value);
    // From now on the local may be read; before this, reading it is an error.
    local.Set = true;
}

// The general path for one statement. It returns how control leaves the statement: Normal
// continues the block, and the other values travel up to Repeat or Enter.
TScriptInterpreter::TFlow TScriptInterpreter::Exec(const TStmt& stmt) {
    switch (stmt.Kind) {
    case TStmtKind::Put: {
        const TValue value = Eval(*stmt.A);
        Messages.Print("-- " + Print(value) + "\n");
        return TFlow::Normal;
    }
    case TStmtKind::Assign:
        // AppendText declines before evaluating anything, so the general paths below can still
        // evaluate the whole expression without doing a part twice.
        if (stmt.A->Kind == TExprKind::Binary &&
            (stmt.A->Op == TBinaryOp::Concat || stmt.A->Op == TBinaryOp::ConcatSpace) &&
            AppendText(stmt)) {
            return TFlow::Normal;
        }
        if (stmt.A->Kind == TExprKind::Binary) {
            if (int32_t sum = 0; IntegerSum(*stmt.A, sum)) {
                AssignInteger(stmt.Target, sum);
                return TFlow::Normal;
            }
            // x = a + b on integers makes no value on the way.
            int32_t integer = 0;
            TValue value = EvalBinary(*stmt.A, &integer);
            // A void result is the signal that EvalBinary wrote the outcome into integer.
            if (value.IsVoid()) {
                AssignInteger(stmt.Target, integer);
            } else {
                Assign(stmt.Target, std::move(value));
            }
            return TFlow::Normal;
        }
        // x = handler(...) goes to the call without the general evaluation's dispatch.
        if (TValue value = stmt.A->Kind == TExprKind::Call ? CallHandler(*stmt.A) : Eval(*stmt.A);
            const int32_t* integer = value.AsInteger()) {
            AssignInteger(stmt.Target, *integer);
        } else {
            Assign(stmt.Target, std::move(value));
        }
        return TFlow::Normal;
    case TStmtKind::SetProperty: {
        const TValue object = Eval(*stmt.A);
        SetProperty(object, stmt.Name, Eval(*stmt.B));
        return TFlow::Normal;
    }
    case TStmtKind::SetIndex: {
        // The object and the index are evaluated before the new value, so side effects happen in
        // the written order, and the copies held here are unaffected by what the later evaluations
        // assign.
        const TValue object = Eval(*stmt.A);
        const TValue index = Eval(*stmt.B);
        SetIndex(object, index, Eval(*stmt.Args[0]));
        return TFlow::Normal;
    }
    case TStmtKind::If:
        for (const TBranch& branch : stmt.Branches) {
            // An error in a later condition is then reported at that branch's line and not at the
            // start of the statement.
            Line = branch.Line;
            if (Truth(Eval(*branch.Condition))) {
                return ExecBlock(branch.Body);
            }
        }
        // Body holds what runs when no condition was true. If it is empty the flow is Normal.
        return ExecBlock(stmt.Body);
    case TStmtKind::RepeatWhile:
    case TStmtKind::RepeatTo:
    case TStmtKind::RepeatIn:
        return Repeat(stmt);
    // Leaving or continuing a loop is a return value, which the blocks of conditions and cases
    // hand on until Repeat receives it.
    case TStmtKind::ExitRepeat:
        return TFlow::ExitRepeat;
    case TStmtKind::NextRepeat:
        return TFlow::NextRepeat;
    case TStmtKind::Exit:
        // Enter moves ReturnValue out on Exit, so it is cleared here; otherwise a value left by an
        // earlier return could become this handler's result.
        ReturnValue = {};
        return TFlow::Exit;
    case TStmtKind::Return:
        if (int32_t sum = 0;
            stmt.A && stmt.A->Kind == TExprKind::Binary && IntegerSum(*stmt.A, sum)) {
            if (int32_t* held = ReturnValue.EditInteger()) {
                *held = sum;
            } else {
                ReturnValue = TValue::Integer(sum);
            }
            return TFlow::Exit;
        }
        ReturnValue = stmt.A ? Eval(*stmt.A) : TValue();
        return TFlow::Exit;
    case TStmtKind::Halt:
        Host.Halt();
        RequestHalt();
        // Throwing leaves the nested handlers at once. Run catches it and marks the outcome as
        // halted instead of failed.
        throw THaltUnwind{};
    case TStmtKind::Go:
        Answer(Host.GoToFrame(Eval(*stmt.A)));
        return TFlow::Normal;
    case TStmtKind::Evaluate:
        if (stmt.A) {
            TValue result = Eval(*stmt.A);
            // Only statements of these two kinds update the value that EvalThe gives for Result;
            // evaluating a builtin as a statement leaves it alone.
            if (stmt.A->Kind == TExprKind::Call || stmt.A->Kind == TExprKind::Method) {
                Result = std::move(result);
            }
        }
        return TFlow::Normal;
    case TStmtKind::Case: {
        // The subject is evaluated once. Branch values are evaluated in order until one is equal,
        // so those after the match do not run. Body serves as the branch for no match.
        const TValue subject = Eval(*stmt.A);
        for (const TBranch& branch : stmt.Branches) {
            Line = branch.Line;
            for (const auto& value : branch.Values) {
                if (Equal(subject, Eval(*value))) {
                    return ExecBlock(branch.Body);
                }
            }
        }
        return ExecBlock(stmt.Body);
    }
    case TStmtKind::PutInto:
        PutInto(stmt);
        return TFlow::Normal;
    case TStmtKind::Delete:
        // Mode 3 removes the chunk. The other modes are the Step values used by put: 0 into, 1
        // after and 2 before.
        WriteChunk(stmt, {}, 3);
        return TFlow::Normal;
    case TStmtKind::SetThe: {
        const TValue value = Eval(*stmt.A);
        const std::string* text = value.AsString();
        // The size is counted in bytes, so a character encoded in several bytes is refused.
        if (!text || text->size() != 1) {
            Fail(ScriptMessages::Needs("the itemDelimiter", "one character", Ilk(value)));
        }
        ItemDelimiter = *text;
        return TFlow::Normal;
    }
    }
    return TFlow::Normal;
}

bool TScriptInterpreter::AppendText(const TStmt& stmt) {
    // s = s & x and s = s && x grow the string where it is, so that building a text piece by
    // piece takes time in proportion to its length.
    const TExpr& concat = *stmt.A;
    if ((concat.Op != TBinaryOp::Concat && concat.Op != TBinaryOp::ConcatSpace) ||
        stmt.Target.Property) {
        return false;
    }
    const TExpr& left = *concat.A;
    // Growing in place is correct only if the left operand is the very variable being assigned:
    // the same kind, and below, the same slot.
    const bool same =
        stmt.Target.Global ? left.Kind == TExprKind::Global : left.Kind == TExprKind::Local;
    // An unset local is left to the general path, whose evaluation of the left operand deals with
    // the missing value.
    if (!same || left.Slot != stmt.Target.Slot ||
        (!stmt.Target.Global && !Stack[FrameBase + left.Slot].Set)) {
        return false;
    }
    std::optional<TValue> scratch;
    // The right side is evaluated before TargetText is called, since a call in it may move the
    // frames and with them the string to be grown.
    const TValue& part = EvalInPlace(*concat.B, scratch);
    if (const std::string* text = part.AsString(); text && concat.Op == TBinaryOp::Concat) {
        // A string part is appended from where it is kept, without a copy.
        Append(TargetText(stmt), *text, 1);
        return true;
    }
    // Other parts are turned into text first, and the double form puts a space in front: a string
    // "ab" joined this way with 5 becomes "ab 5".
    const std::string tail = (concat.Op == TBinaryOp::ConcatSpace ? " " : "") + Text(part);
    Append(TargetText(stmt), tail, 1);
    return true;
}

// Adds part to text: mode 1 at the end, mode 2 at the front, and otherwise in place of the old
// text. The length limit, the steps and the bytes are settled before the string changes, so a
// failure leaves it as it was.
void TScriptInterpreter::Append(std::string& text, std::string_view part, int mode) {
    if (text.size() + part.size() > Limits.StringBytes) {
        Fail(std::string(ScriptMessages::StringTooLong));
    }
    // One step is charged for each full 64 bytes: 6400 bytes cost 100 steps, and a part shorter
    // than 64 bytes adds none.
    Spend(part.size() / 64);
    ChargeBytes(part.size());
    if (mode == 2) {
        // Inserting at the front moves the existing text, so its length is charged too.
        Spend(text.size() / 64);
        text.insert(0, part);
    } else if (mode == 1) {
        text += part;
    } else {
        text.assign(part);
    }
}

// Handles the three kinds of destination: an object's property, a chunk of a text, and a plain
// variable. The stored value is a string in each case.
void TScriptInterpreter::PutInto(const TStmt& stmt) {
    if (stmt.B && stmt.B->Kind == TExprKind::Property) {
        // put x into member("m").text, after or before it.
        const TValue object = Eval(*stmt.B->A);
        std::string text = Text(Eval(*stmt.A));
        if (stmt.Step != 0) {
            const std::string old = Text(EvalProperty(*stmt.B));
            // With an old text "ab" and a new text "c", Step 1 gives "abc" and Step 2 gives "cab".
            text = stmt.Step == 1 ? old + text : text + old;
        }
        SetProperty(object, stmt.B->Name, MakeString(std::move(text)));
        return;
    }
    const std::string text = Text(Eval(*stmt.A));
    if (stmt.B && stmt.B->Kind == TExprKind::Chunk) {
        WriteChunk(stmt, text, stmt.Step);
        return;
    }
    // Unlike an assignment, this stores text: putting 5 into x leaves the string "5" and not the
    // integer.
    if (stmt.Step == 0) {
        Assign(stmt.Target, MakeString(text));
        return;
    }
    Append(TargetText(stmt), text, stmt.Step);
}

// Returns the target's string for editing where it is kept, converting the target first if needed.
// The reference points into the stack, the globals or a property, so callers fetch it last, after
// evaluating whatever might move them.
std::string& TScriptInterpreter::TargetText(const TStmt& stmt) {
    TValue* value = nullptr;
    if (stmt.Target.Property) {
        value = &MeProperty(stmt.Target.Name);
    } else if (stmt.Target.Global) {
        value = &Globals[stmt.Target.Slot];
    } else {
        TLocal& local = Stack[FrameBase + stmt.Target.Slot];
        // Adding to a local that has no value yet starts from an empty text instead of failing.
        if (!local.Set) {
            local.Value() = TValue::String("");
            local.Set = true;
        }
        value = &local.Value();
    }
    // A void target becomes an empty text and other values become their text, so adding "x" to a
    // variable holding 5 gives "5x".
    if (!value->AsString()) {
        *value = TValue::String(value->IsVoid() ? std::string() : Text(*value));
    } else if (!value->OwnsString()) {
        // Other values share the string: this one's change starts from a copy of its own.
        ChargeBytes(value->AsString()->size());
    }
    return *value->EditString();
}

// Returns false before changing anything when the first operand is not a linear list. RunBlock
// then lets Exec run the same statement through the builtin.
bool TScriptInterpreter::AppendInPlace(const TExpr& call) {
    TLinearList* list = ListOf(Operand(*call.Args[0]));
    if (list == nullptr) {
        return false;
    }
    const TValue& item = Operand(*call.Args[1]);
    CheckInsert(list, item);
    Charge(item);
    // Lists that scripts fill item by item grow in larger steps than the library's.
    std::vector<TValue>& items = list->Items;
    // Full storage is enlarged to four times the item count, but at least 16: an empty list gets
    // room for 16 items, then 64, then 256. The item is held by a variable or constant, not by
    // this storage, so moving the storage does not disturb it.
    if (items.size() == items.capacity()) {
        items.reserve(std::max<size_t>(16, items.size() * 4));
    }
    items.push_back(item);
    return true;
}

// Runs the three loop forms. ExitRepeat ends the loop as Normal and Exit is passed on to end the
// handler, while Normal and NextRepeat both lead to the next round.
TScriptInterpreter::TFlow TScriptInterpreter::Repeat(const TStmt& stmt) {
    // One round of a loop: counted like a statement, so that an empty loop is bounded too.
    const auto round = [&](TValue* item) {
        Line = stmt.Line;
        if (++Steps > StepLimit) {
            OverLimit();
        }
        if (item) {
            Assign(stmt.Target, std::move(*item));
        }
        return ExecBlock(stmt.Body);
    };
    if (stmt.Kind == TStmtKind::RepeatWhile) {
        for (;;) {
            // The body has moved Line on, so it is put back before the condition is evaluated
            // again.
            Line = stmt.Line;
            if (!Truth(Eval(*stmt.A))) {
                return TFlow::Normal;
            }
            const TFlow flow = round(nullptr);
            if (flow == TFlow::ExitRepeat) {
                return TFlow::Normal;
            }
            if (flow == TFlow::Exit) {
                return flow;
            }
        }
    }
    if (stmt.Kind == TStmtKind::RepeatTo) {
        const TValue from = Eval(*stmt.A);
        const TValue to = Eval(*stmt.B);
        if (!from.AsInteger() || !to.AsInteger()) {
            // Names the first bound that is not an integer: from if it is wrong, otherwise to.
            Fail(ScriptMessages::Needs("repeat with", "integer bounds",
                                       Ilk(from.AsInteger() ? to : from)));
        }
        // The count runs in 64 bits. With an upper bound of 2147483647 it can step to 2147483648
        // and end the loop, where a 32-bit counter would overflow.
        const int64_t last = *to.AsInteger();
        // The bounds are fixed before the first round and i is kept apart from the script's
        // variable, so assigning to that variable in the body does not change the number of
        // rounds. After 1 to 3 runs out the variable holds 3, not 4; a rising loop from 3 to 1
        // runs no round.
        for (int64_t i = *from.AsInteger(); stmt.Step > 0 ? i <= last : i >= last; i += stmt.Step) {
            AssignInteger(stmt.Target, static_cast<int32_t>(i));
            Line = stmt.Line;
            if (++Steps > StepLimit) {
                OverLimit();
            }
            const TFlow flow = RunBlock(stmt.Body);
            if (flow == TFlow::ExitRepeat) {
                return TFlow::Normal;
            }
            if (flow == TFlow::Exit) {
                return flow;
            }
        }
        return TFlow::Normal;
    }
    // Both pointers below refer to what this value holds, so it has to live as long as the loop,
    // even if the script assigns its own variable anew.
    const TValue list = Eval(*stmt.A);
    const auto linear = ListOf(list);
    const auto properties = PropertiesOf(list);
    if (!linear && !properties) {
        Fail(ScriptMessages::Needs("repeat with ... in", "a list", Ilk(list)));
    }
    // The list may change while the loop runs: every round reads the item at its index.
    for (size_t i = 0; i < (linear ? linear->Items.size() : properties->Items.size()); ++i) {
        // A copy is taken because the body may change the list. A property list yields its values,
        // not its keys. If the round at index 1 of three items deletes the first one, the third
        // moves to index 1 and is not visited.
        TValue item = linear ? linear->Items[i] : properties->Items[i].second;
        const TFlow flow = round(&item);
        if (flow == TFlow::ExitRepeat) {
            return TFlow::Normal;
        }
        if (flow == TFlow::Exit) {
            return flow;
        }
    }
    return TFlow::Normal;
}

// Evaluates an expression to a value of its own. Callers that only need to look at a variable or
// constant use EvalInPlace to avoid the copy.
TValue TScriptInterpreter::Eval(const TExpr& expr) {
    switch (expr.Kind) {
    case TExprKind::Constant:
        return expr.Constant;
    case TExprKind::Local:
        return LocalValue(expr.Slot);
    case TExprKind::Global:
        return Globals[expr.Slot];
    case TExprKind::FreeName:
        // A bare name that is no known variable may still be a handler called without arguments.
        // Host commands are not tried for it: without a handler it is reported as an unknown
        // variable.
        if (Find(expr.Name) == nullptr) {
            Fail(ScriptMessages::UnknownVariable(SymbolName(expr.Name)));
        }
        return CallHandler(expr);
    case TExprKind::Negate: {
        const TValue value = Eval(*expr.A);
        if (const int32_t* integer = value.AsInteger()) {
            // Negating as unsigned makes the smallest integer, -2147483648, wrap to itself;
            // negating it as a signed number would be undefined.
            return TValue::Integer(static_cast<int32_t>(0u - static_cast<uint32_t>(*integer)));
        }
        if (const double* number = value.AsFloat()) {
            return TValue::Float(-*number);
        }
        Fail(ScriptMessages::Needs("-", "a number", Ilk(value)));
    }
    case TExprKind::Not:
        return TValue::Integer(Truth(Eval(*expr.A)) ? 0 : 1);
    case TExprKind::Binary:
        return EvalBinary(expr);
    case TExprKind::And:
        // The right side is evaluated only if the left side is true, and the result is 1 or 0, not
        // one of the operands. The or form below likewise stops at a true left side.
        return TValue::Integer(Truth(Eval(*expr.A)) && Truth(Eval(*expr.B)) ? 1 : 0);
    case TExprKind::Or:
        return TValue::Integer(Truth(Eval(*expr.A)) || Truth(Eval(*expr.B)) ? 1 : 0);
    case TExprKind::List: {
        std::vector<TValue> items;
        items.reserve(expr.Args.size());
        for (const auto& arg : expr.Args) {
            TValue item = Eval(*arg);
            // The list does not exist yet, so there is no container to pass to the check.
            CheckInsert(nullptr, item);
            Charge(item);
            items.push_back(std::move(item));
        }
        return TValue::List(std::move(items));
    }
    case TExprKind::PropertyList: {
        std::vector<std::pair<TValue, TValue>> items;
        items.reserve(expr.Args.size() / 2);
        // Args alternates keys and values. Pairs are added as written, without looking for a key
        // that is already there.
        for (size_t i = 0; i + 1 < expr.Args.size(); i += 2) {
            TValue key = Eval(*expr.Args[i]);
            TValue value = Eval(*expr.Args[i + 1]);
            CheckInsert(nullptr, key);
            CheckInsert(nullptr, value);
            Charge(key);
            Charge(value);
            items.emplace_back(std::move(key), std::move(value));
        }
        return TValue::PropertyList(std::move(items));
    }
    case TExprKind::Call:
        return CallHandler(expr);
    case TExprKind::Builtin:
        return CallBuiltin(expr.Builtin, nullptr, expr.Args);
    case TExprKind::Property:
        return EvalProperty(expr);
    case TExprKind::Method:
        return EvalMethod(expr);
    case TExprKind::Index:
        return EvalIndex(expr);
    case TExprKind::The:
        return EvalThe(expr);
    case TExprKind::Chunk:
        return EvalChunk(expr);
    case TExprKind::ChunkCount:
        return EvalChunkCount(expr);
    case TExprKind::MeProperty:
        return MeProperty(expr.Name);
    }
    return {};
}

// The result lives in the caller's scratch, so the reference is good only until scratch is filled
// again or goes out of scope.
const TValue& TScriptInterpreter::EvalInto(const TExpr& expr, std::optional<TValue>& scratch) {
    return scratch.emplace(Eval(expr));
}

// With a non-null integer, an integer sum, difference or product is written there and void is
// returned; otherwise the result is the returned value. Callers that pass a pointer must therefore
// test for void.
TValue TScriptInterpreter::EvalBinary(const TExpr& expr, int32_t* integer) {
    // Operands read in place unless evaluating the second could move the first (a call may
    // grow the frames).
    const TExprKind second = expr.B->Kind;
    const bool inPlace =
        second == TExprKind::Constant || second == TExprKind::Local || second == TExprKind::Global;
    std::optional<TValue> scratchA;
    std::optional<TValue> scratchB;
    // When the second operand needs real evaluation, the first is copied. In x + f(), a change
    // that f makes to a global x then does not affect the sum.
    const TValue& a = inPlace ? EvalInPlace(*expr.A, scratchA) : scratchA.emplace(Eval(*expr.A));
    const TValue& b = EvalInPlace(*expr.B, scratchB);
    const int32_t* x = a.AsInteger();
    const int32_t* y = b.AsInteger();
    if (x && y && expr.Op <= TBinaryOp::Multiply) {
        // Integers wrap at 32 bits, as the language's do.
        const uint32_t ux = static_cast<uint32_t>(*x);
        const uint32_t uy = static_cast<uint32_t>(*y);
        // The work is done on unsigned numbers, where wrapping is defined: 2147483647 + 1 gives
        // -2147483648.
        const int32_t result = static_cast<int32_t>(expr.Op == TBinaryOp::Add        ? ux + uy
                                                    : expr.Op == TBinaryOp::Subtract ? ux - uy
                                                                                     : ux * uy);
        if (integer) {
            *integer = result;
            return {};
        }
        return TValue::Integer(result);
    }
    switch (expr.Op) {
    case TBinaryOp::Add:
    case TBinaryOp::Subtract:
    case TBinaryOp::Multiply:
    case TBinaryOp::Divide:
    case TBinaryOp::Mod:
        // Reached for division and mod, and for the other three when an operand is not an integer.
        return Arithmetic(expr.Op, a, b);
    case TBinaryOp::Concat:
        return MakeString(Text(a) + Text(b));
    case TBinaryOp::ConcatSpace:
        return MakeString(Text(a) + " " + Text(b));
    case TBinaryOp::Equal:
        return TValue::Integer(Equal(a, b) ? 1 : 0);
    case TBinaryOp::NotEqual:
        return TValue::Integer(Equal(a, b) ? 0 : 1);
    case TBinaryOp::Less:
        return TValue::Integer(Compare(a, b) < 0 ? 1 : 0);
    case TBinaryOp::Greater:
        return TValue::Integer(Compare(a, b) > 0 ? 1 : 0);
    case TBinaryOp::LessEqual:
        return TValue::Integer(Compare(a, b) <= 0 ? 1 : 0);
    case TBinaryOp::GreaterEqual:
        return TValue::Integer(Compare(a, b) >= 0 ? 1 : 0);
    case TBinaryOp::Contains:
    case TBinaryOp::Starts: {
        // Both sides are folded in the same way, so the search compares like with like.
        const std::string text = Folded(Text(a));
        const std::string part = Folded(Text(b));
        const bool found = expr.Op == TBinaryOp::Contains ? text.find(part) != std::string::npos
                                                          : text.starts_with(part);
        return TValue::Integer(found ? 1 : 0);
    }
    }
    return {};
}

// Passes the builtin pointers to its operands instead of copies. It works in two passes: first it
// evaluates what must be evaluated, then it collects the pointers. A given self becomes the first
// operand.
TValue TScriptInterpreter::CallBuiltin(TBuiltin builtin, const TValue* self,
                                       const std::vector<TExprPtr>& args) {
    // Constants and variables are read where they are kept; everything else is evaluated onto
    // Arguments, and so is a variable that a later argument's evaluation could change.
    const auto inPlace = [](TExprKind kind) {
        return kind == TExprKind::Constant || kind == TExprKind::Local || kind == TExprKind::Global;
    };
    // One past the last argument that needs evaluation. For f(x, g(), y) it is 2: x comes earlier
    // and is copied, since g may change it, while y is read where it is. Constants cannot change
    // and are read in place in either position.
    size_t afterLastCall = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (!inPlace(args[i]->Kind)) {
            afterLastCall = i + 1;
        }
    }
    const auto readInPlace = [&](size_t i) {
        return args[i]->Kind == TExprKind::Constant ||
               (inPlace(args[i]->Kind) && i >= afterLastCall);
    };
    const size_t base = Arguments.size();
    for (size_t i = 0; i < args.size(); ++i) {
        if (!readInPlace(i)) {
            // Evaluation may itself use Arguments for an inner builtin, which restores the size
            // before it returns. Pushing afterwards keeps this call's values next to each other
            // from base on.
            TValue value = Eval(*args[i]);
            Arguments.push_back(std::move(value));
        }
    }
    const size_t count = args.size() + (self ? 1 : 0);
    // Up to 8 operands need no allocation; longer argument lists get an array from the heap.
    std::array<const TValue*, 8> few;
    std::unique_ptr<const TValue*[]> many;
    const TValue** pointers = few.data();
    if (count > few.size()) {
        many = std::make_unique<const TValue*[]>(count);
        pointers = many.get();
    }
    size_t at = 0;
    if (self) {
        pointers[at++] = self;
    }
    // Pointers into Arguments are taken only now, after the last push, because growing it could
    // have moved the earlier values. This index walks over the evaluated values in the order they
    // were pushed.
    size_t evaluated = base;
    std::optional<TValue> unused;
    for (size_t i = 0; i < args.size(); ++i) {
        pointers[at++] = readInPlace(i) ? &EvalInPlace(*args[i], unused) : &Arguments[evaluated++];
    }
    TValue result = Builtin(builtin, std::span<const TValue* const>(pointers, count));
    // Drops this call's values. If the builtin throws, Run restores the size instead.
    Arguments.resize(base);
    return result;
}

// Gives null for values that are not references, which lets callers fall through to the script's
// own types.
IScriptObject* TScriptInterpreter::ObjectOf(const TValue& value) {
    return value.Type() == TValueType::Reference ? Host.Object(value) : nullptr;
}

// Tries host objects, instances, lists and strings in that order and fails if none of them has the
// property.
TValue TScriptInterpreter::EvalProperty(const TExpr& expr) {
    std::optional<TValue> scratch;
    const TValue& object = EvalInPlace(*expr.A, scratch);
    if (IScriptObject* target = ObjectOf(object)) {
        return Answer(target->GetProperty(expr.Name));
    }
    if (TInstance* instance = InstanceOf(object)) {
        const TValue* found = InstanceProperty(*instance, expr.Name);
        // An instance without the property is an error, whereas a property list without the key
        // gives void further down.
        if (!found) {
            Fail(ScriptMessages::NoPropertyOf(Ilk(object), SymbolName(expr.Name)));
        }
        return *found;
    }
    if (const auto list = ListOf(object); list && expr.Name == Names().Count) {
        return TValue::Integer(static_cast<int32_t>(list->Items.size()));
    }
    if (const auto list = PropertiesOf(object)) {
        // This test comes before the key lookup, so the name gives the number of items even if the
        // list has an entry with that key.
        if (expr.Name == Names().Count) {
            return TValue::Integer(static_cast<int32_t>(list->Items.size()));
        }
        const TValue* found = FindProperty(*list, TValue::Symbol(expr.Name));
        return found ? *found : TValue();
    }
    if (const std::string* text = object.AsString(); text && expr.Name == Names().Length) {
        // The length is the number of bytes in the string.
        return TValue::Integer(static_cast<int32_t>(text->size()));
    }
    Fail(ScriptMessages::NoPropertyOf(Ilk(object), SymbolName(expr.Name)));
}

// Looks for a method on a host object, then on an instance, and at last among the builtins that
// work as list methods. The object is evaluated before the arguments.
TValue TScriptInterpreter::EvalMethod(const TExpr& expr) {
    const TValue object = Eval(*expr.A);
    if (IScriptObject* target = ObjectOf(object)) {
        std::vector<TValue> args;
        args.reserve(expr.Args.size());
        for (const auto& arg : expr.Args) {
            args.push_back(Eval(*arg));
        }
        return Answer(target->CallMethod(expr.Name, args));
    }
    if (InstanceOf(object)) {
        std::vector<TValue> args;
        args.reserve(expr.Args.size() + 1);
        // The instance goes in front of the written arguments, because CallObject finds the object
        // to call in its arguments.
        args.push_back(object);
        for (const auto& arg : expr.Args) {
            args.push_back(Eval(*arg));
        }
        if (auto answer = CallObject(expr.Name, args)) {
            return std::move(*answer);
        }
        Fail(ScriptMessages::NoMethodOf(Ilk(object), SymbolName(expr.Name)));
    }
    const auto builtin = FindBuiltin(expr.Name);
    // Strings are let through as well as the two kinds of list; whether the builtin accepts them
    // is its own matter.
    if (!builtin || !IsListMethod(*builtin) ||
        (!ListOf(object) && !PropertiesOf(object) && !object.AsString())) {
        Fail(ScriptMessages::NoMethodOf(Ilk(object), SymbolName(expr.Name)));
    }
    // list.append(x) is append(list, x).
    return CallBuiltin(*builtin, &object, expr.Args);
}

TValue TScriptInterpreter::EvalIndex(const TExpr& expr) {
    const TValue object = Eval(*expr.A);
    const TValue index = Eval(*expr.B);
    if (const auto list = ListOf(object)) {
        const int32_t* position = index.AsInteger();
        if (!position) {
            Fail(ScriptMessages::Needs("a list's [ ]", "an integer", Ilk(index)));
        }
        // Positions count from 1. The test for less than 1 comes first, so a negative number is
        // not turned into a huge unsigned one by the cast.
        if (*position < 1 || static_cast<size_t>(*position) > list->Items.size()) {
            Fail(ScriptMessages::OutOfRange(*position, list->Items.size()));
        }
        return list->Items[*position - 1];
    }
    if (const auto list = PropertiesOf(object)) {
        // In a property list an integer is a position, not a key: with a single entry whose key is
        // 5, index 5 is out of range and index 1 gives its value. Other indexes are looked up as
        // keys and give void if absent.
        if (const int32_t* position = index.AsInteger()) {
            if (*position < 1 || static_cast<size_t>(*position) > list->Items.size()) {
                Fail(ScriptMessages::OutOfRange(*position, list->Items.size()));
            }
            return list->Items[*position - 1].second;
        }
        const TValue* found = FindProperty(*list, index);
        return found ? *found : TValue();
    }
    Fail(ScriptMessages::Needs("[ ]", "a list", Ilk(object)));
}

TValue TScriptInterpreter::EvalThe(const TExpr& expr) {
    switch (expr.The) {
    case TTheProperty::Milliseconds:
        // Keeps the low 32 bits and reads them as signed, so the value turns negative at
        // 2147483648 ms, after nearly 25 days, and then climbs again.
        return TValue::Integer(static_cast<int32_t>(static_cast<uint32_t>(Host.Milliseconds())));
    case TTheProperty::Ticks:
        // Sixty ticks make a second: 500 ms give 30. The multiplication comes first so that the
        // fraction of a second is not lost.
        return TValue::Integer(
            static_cast<int32_t>(static_cast<uint32_t>(Host.Milliseconds() * 60 / 1000)));
    case TTheProperty::Frame:
        return Answer(Host.Frame());
    case TTheProperty::ParamCount:
        // Counts the arguments that were passed, which may be more or fewer than the handler's
        // parameters.
        return TValue::Integer(static_cast<int32_t>(ArgumentCount));
    case TTheProperty::Result:
        return Result;
    case TTheProperty::ItemDelimiter:
        return TValue::String(ItemDelimiter);
    case TTheProperty::MaxInteger:
        return TValue::Integer(std::numeric_limits<int32_t>::max());
    case TTheProperty::Platform:
        // The second part is the pointer width in bits: pointers of 8 bytes give 64.
        return TValue::String(std::string(platform::SystemName()) + "," +
                              std::to_string(sizeof(void*) * 8));
    case TTheProperty::Host:
        return Answer(Host.The(expr.Name));
    }
    return {};
}

void TScriptInterpreter::SetProperty(const TValue& object, TSymbol property, TValue value) {
    if (IScriptObject* target = ObjectOf(object)) {
        // Answer is called here for its checks, so that a refusal by the host becomes a script
        // error; the value it returns is not needed.
        Answer(target->SetProperty(property, value));
        return;
    }
    if (TInstance* instance = InstanceOf(object)) {
        CheckInsert(nullptr, value);
        Charge(value);
        if (TValue* found = InstanceProperty(*instance, property)) {
            *found = std::move(value);
        } else {
            // Setting a property the instance lacks adds it, although reading a missing one fails.
            instance->Properties.emplace_back(property, std::move(value));
        }
        return;
    }
    if (const auto list = PropertiesOf(object)) {
        CheckInsert(list, value);
        Charge(value);
        const TValue key = TValue::Symbol(property);
        // An existing key keeps its place in the list and gets the new value; a new key is added
        // at the end.
        if (TValue* found = FindProperty(*list, key)) {
            *found = std::move(value);
        } else {
            list->Items.emplace_back(key, std::move(value));
        }
        return;
    }
    Fail(ScriptMessages::NoPropertyOf(Ilk(object), SymbolName(property)));
}

// Writes through [ ]. A linear list takes an integer position and may grow, while a property list
// takes a position or a key.
void TScriptInterpreter::SetIndex(const TValue& object, const TValue& index, TValue value) {
    if (const auto list = ListOf(object)) {
        const int32_t* position = index.AsInteger();
        if (!position) {
            Fail(ScriptMessages::Needs("a list's [ ]", "an integer", Ilk(index)));
        }
        SetItem(*list, *position, std::move(value));
        return;
    }
    if (const auto list = PropertiesOf(object)) {
        CheckInsert(list, value);
        Charge(value);
        if (const int32_t* position = index.AsInteger()) {
            // In a property list a position can only replace an existing value. There is no key
            // for a new entry, so the list is not padded as in SetItem.
            if (*position < 1 || static_cast<size_t>(*position) > list->Items.size()) {
                Fail(ScriptMessages::OutOfRange(*position, list->Items.size()));
            }
            list->Items[*position - 1].second = std::move(value);
            return;
        }
        if (TValue* found = FindProperty(*list, index)) {
            *found = std::move(value);
            return;
        }
        // The key is checked and charged only when it is stored; replacing a value keeps the key
        // already in the list.
        CheckInsert(list, index);
        Charge(index);
        list->Items.emplace_back(index, std::move(value));
        return;
    }
    Fail(ScriptMessages::Needs("[ ]", "a list", Ilk(object)));
}

// Stores at a position counted from 1 and pads the list with void items when the position lies
// past the end.
void TScriptInterpreter::SetItem(TLinearList& list, int32_t position, TValue value) {
    CheckInsert(&list, value);
    Charge(value);
    // The difference is taken in 64 bits so that it cannot overflow. A list of 3 items accepts
    // positions up to 1048579, which is 3 plus MaxPadding.
    if (position < 1 || position - static_cast<int64_t>(list.Items.size()) > MaxPadding) {
        Fail(ScriptMessages::OutOfRange(position, list.Items.size()));
    }
    if (static_cast<size_t>(position) > list.Items.size()) {
        // The growth is paid for before it happens, so a spent budget leaves the list unchanged.
        // Setting position 6 in a list of 3 costs 3 steps and leaves items 4 and 5 void.
        Spend(static_cast<uint64_t>(position) - list.Items.size());
        list.Items.resize(static_cast<size_t>(position));
    }
    list.Items[position - 1] = std::move(value);
}

// Turns what the host returned into a value or an exception. The halt is tested before the
// failure, so a call that was halted meanwhile ends as a halt and not as an error.
TValue TScriptInterpreter::Answer(TScriptAnswer answer) {
    // A handler the host ran meanwhile (an event) may have halted the movie.
    if (HaltRequested) {
        throw THaltUnwind{};
    }
    if (answer.Failed) {
        Fail(answer.Failure);
    }
    return std::move(answer.Value);
}

} // namespace host

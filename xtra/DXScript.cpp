/*
 * Turns a class's declared methods into the text table the host reads, and routes the host's calls
 * back to them. Declarations append to one ordered list, which sets both the order of the text
 * lines and the method indexes, so declaring in another order renumbers the calls. A call loads
 * its arguments, looks the method up by index, tries a handler of the same name, then the
 * index-based fallback, and last writes the result to the host.
 */
#include "xtra/DXScript.h"

#include <algorithm>
#include <array>

namespace {

// Indexed by the numeric value of TDXValueKind, so the order has to follow that enumeration: value
// 2 gives "integer". Values 10 and 11 both read "list", while 0 and 9 have no word.
constexpr std::array<std::string_view, 12> ParamTypeWords = {
    "",      "object", "integer", "string", "float", "rect",
    "point", "color",  "symbol",  "",       "list",  "list"};

bool IsNew(std::string_view name) {
    return DXSameName(name, "new");
}

bool IsForget(std::string_view name) {
    return DXSameName(name, "forget");
}

} // namespace

std::string_view ParamTypeWord(TDXValueKind kind) {
    return size_t(kind) < ParamTypeWords.size() ? ParamTypeWords[size_t(kind)] : "";
}

// TDXScriptFunction

void XTRA_CALL TDXScriptFunction::AddParam(std::string_view name, TDXValueKind kind,
                                           IDXScriptFunction** function) {
    // The leading space lets the text follow the method name directly: an integer x and then a
    // float y give " integer x, float y".
    ParamText += ParamText.empty() ? " " : ", ";
    ParamText += ParamTypeWord(kind);
    ParamText += ' ';
    ParamText += name;
    if (function != nullptr)
        *function = TDXRef<IDXScriptFunction>(this).Detach();
}

std::string TDXScriptFunction::MsgTableLine() const {
    std::string line;
    // These two methods name the object itself first and ignore Kind, so "new" without parameters
    // gives "new object me".
    if (IsNew(Name) || IsForget(Name)) {
        line = Name + (ParamText.empty() ? " object me" : " object me, " + ParamText);
    } else {
        line = Kind == 0 ? "* " : Kind == 1 ? "+ " : "";
        line += Name + ParamText;
    }
    if (!Comment.empty())
        line += " -- " + Comment;
    return line;
}

void* TDXScriptFunction::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IDXScriptFunction>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

// TDXScriptFunctions

void XTRA_CALL TDXScriptFunctions::AddStarFunction(std::string_view name, std::string_view comment,
                                                   IDXScriptFunction** function) {
    Declare(name, comment, 0, function);
}

void XTRA_CALL TDXScriptFunctions::AddPlusFunction(std::string_view name, std::string_view comment,
                                                   IDXScriptFunction** function) {
    Declare(name, comment, 1, function);
}

void XTRA_CALL TDXScriptFunctions::AddFunction(std::string_view name, std::string_view comment,
                                               IDXScriptFunction** function) {
    Declare(name, comment, 2, function);
}

// The count before this call decides what is added automatically. Declaring foo first gives new,
// forget, foo at 0, 1, 2; declaring new first adds only that, and a following foo then brings in
// forget at index 1.
void TDXScriptFunctions::Declare(std::string_view name, std::string_view comment, int32_t kind,
                                 IDXScriptFunction** function) {
    const size_t before = Functions.size();
    const bool ordinary = !IsNew(name) && !IsForget(name);
    if (before == 0 && !IsNew(name))
        Functions.emplace_back(new TDXScriptFunction("new", "", FunctionKindNew));
    if (ordinary && before <= 1)
        Functions.emplace_back(new TDXScriptFunction("forget", "", FunctionKindForget));
    // The name wins over the kind asked for, so "new" added as a star function still gets
    // FunctionKindNew.
    const int32_t declared = IsNew(name)      ? FunctionKindNew
                             : IsForget(name) ? FunctionKindForget
                                              : kind;
    Functions.emplace_back(new TDXScriptFunction(name, comment, declared));
    if (function != nullptr)
        *function = TDXRef<IDXScriptFunction>(Functions.back().Get()).Detach();
}

std::string XTRA_CALL TDXScriptFunctions::BuildMsgTable(std::string_view xtraName) {
    if (Functions.empty())
        return {};
    std::string text = "xtra ";
    text += xtraName;
    text += '\n';
    for (const auto& function : Functions)
        text += function->MsgTableLine() + '\n';
    return text;
}

const TDXScriptFunction* TDXScriptFunctions::At(int32_t index) const {
    if (index < 0 || size_t(index) >= Functions.size())
        return nullptr;
    return Functions[size_t(index)].Get();
}

void* TDXScriptFunctions::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IDXScriptFunctions>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

// TDXScript

TResult XTRA_CALL TDXScript::Call(TCallRecord* record) {
    if (record == nullptr)
        return ResultFailed;
    try {
        // Without a value interface the method still runs, but with an empty argument list and no
        // result written back.
        const auto values = GetValueInterface();
        TDXRef<TDXArgList> args(new TDXArgList);
        if (values && record->Args != nullptr && record->ArgCount > 0)
            args->LoadFromHost(values.Get(), record->Args, 0, record->ArgCount);
        TDXValue* result = TDXValue::Behind(ResultValue());
        if (result == nullptr)
            return ResultOk;
        result->Clear();
        bool handled = false;
        const TClassRegistry& registry = ClassRegistry();
        // The registry's two arrays run in parallel by class. The null test ends the search once
        // the table is found and skips it on later calls.
        for (int32_t index = 0; FunctionTable == nullptr && index < registry.Count; ++index) {
            if (registry.Classes[size_t(index)] == &ClassType())
                FunctionTable = dynamic_cast<const TDXScriptFunctions*>(
                    registry.ScriptFunctionTables[size_t(index)].Get());
        }
        // An index outside the table gives null here, and the call falls through to CallFunction
        // with that same index.
        const TDXScriptFunction* function =
            FunctionTable != nullptr ? FunctionTable->At(record->MethodIndex) : nullptr;
        const TDXHandlerTable* handlers = ClassType().NamedHandlers();
        const TDXNamedHandler* handler =
            function != nullptr && !function->Name.empty() && handlers != nullptr
                ? handlers->Find(function->Name)
                : nullptr;
        if (handler != nullptr) {
            // Set before the handler runs, so a handler that leaves the flag alone counts as
            // having taken the call.
            handled = true;
            handler->Proc(*this, args.Get(), *result, handled);
        }
        if (!handled)
            CallFunction(record->MethodIndex, args.Get(), result);
        if (values)
            result->ToHost(values.Get(), &record->Result);
    } catch (...) {
    }
    return ResultOk;
}

void TDXScript::CallFunction(int32_t, IDXArgList*, IDXValue*) {}

void* TDXScript::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IXtraAux, IXtraScript>(this, id);
    return found != nullptr ? found : TDXClass::FindInterface(id);
}

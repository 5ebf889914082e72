#pragma once

// Script classes: classes whose methods the host's scripting language calls by name. A class
// declares its methods once in a function table; registration turns the table into the method
// table text the host reads, and each call arrives as an index into the same table.

#include "xtra/DXClasses.h"
#include "xtra/DXHandlers.h"

#include <string>
#include <vector>

// Function kinds besides the three declared ones (0 "* ", 1 "+ ", 2 no prefix).
inline constexpr int32_t FunctionKindNew = -1;
inline constexpr int32_t FunctionKindForget = -2;

// One declared method.
class TDXScriptFunction : public TDXObject,
                          public TDXInterface<TDXScriptFunction, IDXScriptFunction> {
public:
    TDXScriptFunction(std::string_view name, std::string_view comment, int32_t kind)
        : Name(name), Comment(comment), Kind(kind) {}

    // Appends " " (first) or ", ", the kind's type word, a space and the name.
    void XTRA_CALL AddParam(std::string_view name, TDXValueKind kind,
                            IDXScriptFunction** function) override;

    const std::string Name;
    const std::string Comment;
    const std::string& Params() const { return ParamText; }
    const int32_t Kind;

    // The method table line, without its line feed.
    std::string MsgTableLine() const;

protected:
    void* FindInterface(const TGUID& id) override;

private:
    std::string ParamText;
};

// The type word of a parameter kind; empty for void, a reference or a kind out of range.
std::string_view ParamTypeWord(TDXValueKind kind);

// A class's methods in order; a method's position is its index. The first declaration brings
// the automatic "new" (and "forget") before it.
class TDXScriptFunctions : public TDXObject,
                           public TDXInterface<TDXScriptFunctions, IDXScriptFunctions> {
public:
    void XTRA_CALL AddStarFunction(std::string_view name, std::string_view comment,
                                   IDXScriptFunction** function) override;
    void XTRA_CALL AddPlusFunction(std::string_view name, std::string_view comment,
                                   IDXScriptFunction** function) override;
    void XTRA_CALL AddFunction(std::string_view name, std::string_view comment,
                               IDXScriptFunction** function) override;
    // "xtra " and the name, then one line per function, each ending in a line feed; empty for
    // an empty table.
    std::string XTRA_CALL BuildMsgTable(std::string_view xtraName) override;

    int32_t Count() const { return int32_t(Functions.size()); }
    // Null outside the table; valid while the table lives.
    const TDXScriptFunction* At(int32_t index) const;

protected:
    void* FindInterface(const TGUID& id) override;

private:
    void Declare(std::string_view name, std::string_view comment, int32_t kind,
                 IDXScriptFunction** function);

    std::vector<TDXRef<TDXScriptFunction>> Functions;
};

// Base of script classes. A subclass declares its methods in a static DefineFunctions
// (TDXScriptInfo&) and answers calls with named handlers (a static NamedHandlers, see
// DXHandlers.h) or CallFunction.
class TDXScript : public TDXClass,
                  public TDXAuxOps<TDXScript>,
                  public TDXHostInterface<TDXScript, IXtraScript> {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::Script;

    // No failure of the call reaches the host: it answers ResultOk, with the result value
    // written only when the call got that far.
    TResult XTRA_CALL Call(TCallRecord* record) override;

    // The fallback for a method no handler took; does nothing by default.
    virtual void CallFunction(int32_t index, IDXArgList* args, IDXValue* result);

protected:
    void* FindInterface(const TGUID& id) override;

private:
    // The class's table in the registry, found on the first call; the registry holds it.
    const TDXScriptFunctions* FunctionTable = nullptr;
};

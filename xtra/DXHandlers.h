#pragma once

// Named handlers: a class can answer a property or script method by a handler found by name at
// run time. Property handlers are named "get_" or "set_" and the property's name and receive no
// arguments; method handlers bear the method's own name. Lookup tries the class's own table,
// then each ancestor's, comparing names without regard to the case of ASCII letters.
//
//   class TMyAsset : public TDXAsset {
//       void GetSpeed(TDXValue& result, bool& handled);
//   public:
//       static const TDXHandlerTable& NamedHandlers() {
//           static const TDXHandlerTable table(&TDXAsset::NamedHandlers(),
//                                              {DXHandler<&TMyAsset::GetSpeed>("get_speed")});
//           return table;
//       }
//   };

#include "xtra/DXClasses.h"

#include <initializer_list>
#include <string_view>
#include <vector>

// Handled is true on entry; a handler sets it false to decline.
using TDXHandlerProc = void (*)(TDXClass& self, IDXArgList* arguments, TDXValue& result,
                                bool& handled);

struct TDXNamedHandler {
    std::string_view Name;
    TDXHandlerProc Proc;
};

class TDXHandlerTable {
public:
    // The names must outlive the table (literals do).
    TDXHandlerTable(const TDXHandlerTable* parent, std::initializer_list<TDXNamedHandler> handlers)
        : Parent(parent), Handlers(handlers) {}

    // The class's own handler of that name, else the nearest ancestor's; null when none. Valid
    // while the tables live.
    const TDXNamedHandler* Find(std::string_view name) const;
    // True when neither the class nor an ancestor has a handler.
    bool Empty() const;

private:
    const TDXHandlerTable* Parent;
    std::vector<TDXNamedHandler> Handlers;
};

// True when both names are equal apart from the case of ASCII letters.
bool DXSameName(std::string_view a, std::string_view b);

namespace dx_detail {

template <class T>
struct THandlerMethod;

template <class T>
struct THandlerMethod<void (T::*)(TDXValue&, bool&)> {
    using Class = T;
    template <auto Method>
    static void Call(TDXClass& self, IDXArgList*, TDXValue& result, bool& handled) {
        (static_cast<T&>(self).*Method)(result, handled);
    }
};

template <class T>
struct THandlerMethod<void (T::*)(IDXArgList*, TDXValue&, bool&)> {
    using Class = T;
    template <auto Method>
    static void Call(TDXClass& self, IDXArgList* arguments, TDXValue& result, bool& handled) {
        (static_cast<T&>(self).*Method)(arguments, result, handled);
    }
};

} // namespace dx_detail

// A table entry for a member function: (TDXValue& result, bool& handled) for a property,
// (IDXArgList* arguments, TDXValue& result, bool& handled) for a method.
template <auto Method>
constexpr TDXNamedHandler DXHandler(std::string_view name) {
    using Traits = dx_detail::THandlerMethod<decltype(Method)>;
    return {name, &Traits::template Call<Method>};
}

// Holds the object for the length of a host call, so that class code may have the host drop it
// meanwhile; the last release goes the host-facing way, freeing the block with the object.
class TDXKeepAlive {
public:
    explicit TDXKeepAlive(TDXClass& object) : Object(object) { Object.TDXObject::AddRef(); }
    ~TDXKeepAlive() { Object.HostRelease(); }
    TDXKeepAlive(const TDXKeepAlive&) = delete;
    TDXKeepAlive& operator=(const TDXKeepAlive&) = delete;

private:
    TDXClass& Object;
};

// ---------------------------------------------------------------------------------------------
// The host's property reads and writes and script method calls on an asset or sprite: the
// object's named handlers first, then the class's fallback. Everything the class code raises
// makes the call unhandled.

// Script method calls nested deeper than this on one object are refused.
inline constexpr int32_t MaxCallDepth = 100;
inline constexpr std::string_view RecursiveLoopMessage = "ERR: Recursive loop detected: ";

// The symbol's name, cut to 63 characters; empty when the host gives none.
std::string DXSymbolName(IMoaMmValue* values, TMoaMmSymbol symbol);
// The handler named prefix + name among the object's class's handlers; null when none.
const TDXNamedHandler* DXFindHandler(const TDXClass& self, std::string_view prefix,
                                     std::string_view name);
// The same for the symbol's name, which is asked of the host only when the class has handlers.
const TDXNamedHandler* DXFindHandler(const TDXClass& self, IMoaMmValue* values,
                                     std::string_view prefix, TMoaMmSymbol symbol);

// Fallback: (TMoaMmSymbol, TDXValue&, bool& handled).
template <class Fallback>
TResult DXReadProperty(TDXClass& self, TMoaMmSymbol symbol, TMoaMmValue* value,
                       Fallback&& fallback);
// Prepare: (TDXValue& newValue), runs first under the guard; Fallback as for a read.
template <class Prepare, class Fallback>
TResult DXWriteProperty(TDXClass& self, TMoaMmSymbol symbol, const TMoaMmValue* value,
                        Prepare&& prepare, Fallback&& fallback);
// Fallback: (TMoaMmSymbol, TDXArgList&, TDXValue& result, bool& handled). The first host
// argument is the object the method is called on; the list holds the ones after it.
template <class Fallback>
TResult DXCallMethod(TDXClass& self, int32_t& depth, TMoaMmSymbol method, int32_t count,
                     const TMoaMmValue* arguments, TMoaMmValue* result, Fallback&& fallback);

// True when the name begins with "get_" or "set_" in any case: such methods never reach a
// named handler, so property handlers cannot be called as methods.
bool DXIsPropertyHandlerName(std::string_view name);
// Says the nesting limit was hit: the message and the method's name.
void DXReportRecursion(TDXClass& self, std::string_view name);

template <class Fallback>
TResult DXReadProperty(TDXClass& self, TMoaMmSymbol symbol, TMoaMmValue* value,
                       Fallback&& fallback) {
    const TDXRef<IMoaMmValue> values = self.GetValueInterface();
    if (!values || value == nullptr)
        return ResultPropertyNotHandled;
    TDXValue& result = self.ResultObject();
    result.Clear();
    bool handled = false;
    try {
        if (const TDXNamedHandler* handler = DXFindHandler(self, values.Get(), "get_", symbol)) {
            handled = true;
            handler->Proc(self, nullptr, result, handled);
        }
        if (!handled)
            fallback(symbol, result, handled);
    } catch (...) {
        handled = false;
    }
    if (!handled)
        return ResultPropertyNotHandled;
    result.ToHost(values.Get(), value);
    return ResultOk;
}

template <class Prepare, class Fallback>
TResult DXWriteProperty(TDXClass& self, TMoaMmSymbol symbol, const TMoaMmValue* value,
                        Prepare&& prepare, Fallback&& fallback) {
    const TDXRef<IMoaMmValue> values = self.GetValueInterface();
    if (!values || value == nullptr)
        return ResultPropertyNotHandled;
    TDXValue& newValue = self.ResultObject();
    newValue.FromHost(values.Get(), value);
    bool handled = false;
    try {
        prepare(newValue);
        if (const TDXNamedHandler* handler = DXFindHandler(self, values.Get(), "set_", symbol)) {
            handled = true;
            handler->Proc(self, nullptr, newValue, handled);
        }
        if (!handled)
            fallback(symbol, newValue, handled);
    } catch (...) {
        handled = false;
    }
    return handled ? ResultOk : ResultPropertyNotHandled;
}

template <class Fallback>
TResult DXCallMethod(TDXClass& self, int32_t& depth, TMoaMmSymbol method, int32_t count,
                     const TMoaMmValue* arguments, TMoaMmValue* result, Fallback&& fallback) {
    const TDXRef<IMoaMmValue> values = self.GetValueInterface();
    if (!values)
        return ResultCallNotHandled;
    if (depth == MaxCallDepth) {
        depth = 0;
        DXReportRecursion(self, DXSymbolName(values.Get(), method));
        return ResultCallNotHandled;
    }
    TDXValue& value = self.ResultObject();
    value.Clear();
    bool handled = false;
    const std::string name = DXSymbolName(values.Get(), method);
    const TDXRef<TDXArgList> list(new TDXArgList());
    if (arguments != nullptr)
        list->LoadFromHost(values.Get(), arguments, 1, count);
    ++depth;
    try {
        if (!DXIsPropertyHandlerName(name)) {
            if (const TDXNamedHandler* handler = DXFindHandler(self, "", name)) {
                handled = true;
                handler->Proc(self, list.Get(), value, handled);
            }
        }
        if (!handled)
            fallback(method, *list, value, handled);
    } catch (...) {
        handled = false;
    }
    if (depth > 0)
        --depth;
    if (result != nullptr)
        value.ToHost(values.Get(), result);
    return handled ? ResultOk : ResultCallNotHandled;
}

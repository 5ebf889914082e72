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

#include "xtra/DXObject.h"

#include <initializer_list>
#include <string_view>
#include <vector>

class TDXClass;
class TDXValue;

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

    // The class's own handler of that name, else the nearest ancestor's; null when none.
    const TDXNamedHandler* Find(std::string_view name) const;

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

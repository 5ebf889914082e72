#pragma once

// The path of a script's property reads and writes and method calls into a module's object
// (an asset or a sprite actor: both answer them as their first three operations), in host
// values.

#include "host/HostValues.h"

#include <span>
#include <vector>

struct THostAnswer {
    TResult Result = ResultOk;
    // What the object left in the host's value; void when it left nothing.
    host::TValue Value;
};

namespace host_detail {

// Takes a value the module made into the host's hands: its content, and its reference back.
inline host::TValue TakeValue(THostValues& values, TMoaMmValue& value) {
    host::TValue content = values.TakeValue(value);
    value = {};
    return content;
}

} // namespace host_detail

template <class Target>
THostAnswer HostGetProp(THostValues& values, Target* target, TMoaMmSymbol symbol) {
    THostAnswer answer;
    TMoaMmValue value{};
    answer.Result = target->GetProp(symbol, &value);
    answer.Value = host_detail::TakeValue(values, value);
    return answer;
}

template <class Target>
TResult HostSetProp(THostValues& values, Target* target, TMoaMmSymbol symbol,
                    const host::TValue& value) {
    const TMoaMmValue made = values.Make(value);
    const TResult result = target->SetProp(symbol, &made);
    values.ReleaseValue(made);
    return result;
}

// The object the method is called on goes first, as `self`.
template <class Target>
THostAnswer HostCall(THostValues& values, Target* target, TMoaMmSymbol method,
                     const host::TValue& self, std::span<const host::TValue> arguments) {
    std::vector<TMoaMmValue> list;
    list.reserve(arguments.size() + 1);
    list.push_back(values.Make(self));
    for (const host::TValue& argument : arguments)
        list.push_back(values.Make(argument));
    THostAnswer answer;
    TMoaMmValue result{};
    answer.Result = target->CallFunction(method, int32_t(list.size()), list.data(), &result);
    answer.Value = host_detail::TakeValue(values, result);
    for (const TMoaMmValue& item : list)
        values.ReleaseValue(item);
    return answer;
}

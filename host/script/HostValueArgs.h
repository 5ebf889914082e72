#pragma once

#include "host/HostValues.h"

#include <span>
#include <vector>

// The host values of one call from a script object into a module: the arguments made in the
// host's value service, and the slot the module writes its result into. Every one of them is
// released when this goes, so a script's calls leave no value behind.
class THostValueArgs {
public:
    THostValueArgs(THostValues& values, std::span<const host::TValue> arguments);
    ~THostValueArgs();
    THostValueArgs(const THostValueArgs&) = delete;
    THostValueArgs& operator=(const THostValueArgs&) = delete;

    // In call order, valid while this lives.
    TMoaMmValue* Arguments() { return Made.data(); }
    int32_t Count() const { return static_cast<int32_t>(Made.size()); }
    // Where the module writes the result; starts void.
    TMoaMmValue* Result() { return &ResultValue; }
    // A copy of the result's value (void when the module wrote none).
    host::TValue Returned() const { return Values.Get(ResultValue); }

private:
    THostValues& Values;
    std::vector<TMoaMmValue> Made;
    TMoaMmValue ResultValue{};
};

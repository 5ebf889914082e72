/*
 * Makes one host value per argument of a call, and gives them back, with the result, when the
 * object is destroyed.
 */
#include "host/script/HostValueArgs.h"

THostValueArgs::THostValueArgs(THostValues& values, std::span<const host::TValue> arguments)
    : Values(values) {
    Made.reserve(arguments.size());
    for (const host::TValue& argument : arguments) {
        Made.push_back(Values.Make(argument));
    }
}

THostValueArgs::~THostValueArgs() {
    for (const TMoaMmValue& made : Made) {
        Values.ReleaseValue(made);
    }
    Values.ReleaseValue(ResultValue);
}

#pragma once

#include "host/Value.h"

#include <span>
#include <string>
#include <utility>

namespace host {

// What the host answers a script: a value, or a failure whose text becomes the script error.
struct TScriptAnswer {
    TValue Value;
    bool Failed = false;
    std::string Failure;

    static TScriptAnswer Ok(TValue value = {}) { return {std::move(value), false, {}}; }
    static TScriptAnswer Fail(std::string failure) { return {{}, true, std::move(failure)}; }
};

// An object a script addresses with dot syntax (a member, a sprite). The player implements it
// over the module's call path; nothing thrown may leave these calls.
class IScriptObject {
public:
    virtual TScriptAnswer GetProperty(TSymbol property) = 0;
    virtual TScriptAnswer SetProperty(TSymbol property, const TValue& value) = 0;
    virtual TScriptAnswer CallMethod(TSymbol method, std::span<const TValue> arguments) = 0;

protected:
    ~IScriptObject() = default;
};

} // namespace host

#pragma once

#include "host/script/ScriptObject.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace host {

// What the interpreter asks of the movie that runs it. Each default answers that no movie
// plays, except the clock, which is the platform's; the player overrides what it supplies.
// Answers may call back into the interpreter (a method that sends an event).
class TScriptHost {
public:
    virtual ~TScriptHost() = default;

    // The object a value (a reference the host handed out) stands for, or null. The object
    // must stay alive for as long as the value can reach scripts.
    virtual IScriptObject* Object(const TValue& value);
    // member("name"), member(n), member(n, cast).
    virtual TScriptAnswer Member(std::span<const TValue> arguments);
    // sprite(n).
    virtual TScriptAnswer Sprite(int32_t channel);
    // new(#type, ...): a new member of the type.
    virtual TScriptAnswer New(TSymbol type, std::span<const TValue> arguments);
    // the frame.
    virtual TScriptAnswer Frame();
    // go to frame N (a number or a label).
    virtual TScriptAnswer GoToFrame(const TValue& frame);
    // halt: the movie is to stop once the running handlers have unwound.
    virtual void Halt();
    // the NAME of the movie (mouseH, moviePath, commandLine, ...).
    virtual TScriptAnswer The(TSymbol name);
    // The channels whose sprites show a member, in order.
    virtual std::vector<int32_t> SpriteChannels();
    // the milliseconds: time on the movie's clock.
    virtual int64_t Milliseconds();
    // A command or function the host offers under this name (puppetSprite, updateStage, ...),
    // or nothing when it offers none, which makes the call an unknown handler.
    virtual std::optional<TScriptAnswer> Command(TSymbol name, std::span<const TValue> arguments);
};

} // namespace host

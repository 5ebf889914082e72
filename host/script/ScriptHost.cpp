/*
 * Answers the interpreter where nothing overrides it, and keeps no state between calls. Requests
 * that need a movie fail with one shared message, and an unknown name after "the" fails with that
 * name in the message. Object, SpriteChannels and Halt do not fail: they give null, an empty list
 * and no effect. Command returns no answer rather than a failed one, since a failure would mean
 * that the command exists.
 */
#include "host/script/ScriptHost.h"

#include "host/script/ScriptMessages.h"
#include "platform/FramePacing.h"

namespace host {

IScriptObject* TScriptHost::Object(const TValue&) {
    return nullptr;
}

TScriptAnswer TScriptHost::Member(std::span<const TValue>) {
    return TScriptAnswer::Fail(std::string(ScriptMessages::NoMovie));
}

TScriptAnswer TScriptHost::Sprite(int32_t) {
    return TScriptAnswer::Fail(std::string(ScriptMessages::NoMovie));
}

TScriptAnswer TScriptHost::New(TSymbol, std::span<const TValue>) {
    return TScriptAnswer::Fail(std::string(ScriptMessages::NoMovie));
}

TScriptAnswer TScriptHost::Frame() {
    return TScriptAnswer::Fail(std::string(ScriptMessages::NoMovie));
}

TScriptAnswer TScriptHost::GoToFrame(const TValue&) {
    return TScriptAnswer::Fail(std::string(ScriptMessages::NoMovie));
}

void TScriptHost::Halt() {}

TScriptAnswer TScriptHost::The(TSymbol name) {
    return TScriptAnswer::Fail(ScriptMessages::UnknownThe(SymbolName(name)));
}

std::vector<int32_t> TScriptHost::SpriteChannels() {
    return {};
}

int64_t TScriptHost::Milliseconds() {
    return platform::FrameClockNow();
}

std::optional<TScriptAnswer> TScriptHost::Command(TSymbol, std::span<const TValue>) {
    return std::nullopt;
}

} // namespace host

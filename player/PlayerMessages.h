#pragma once

// Every text the player reports, in one place.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace PlayerMessages {

inline std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// A host result code as the player shows it.
inline std::string Code(int32_t code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(code));
    return hex;
}

inline std::string NoAssetType(std::string_view type) {
    return "the module offers no asset type #" + std::string(type);
}
inline std::string CannotCreate(std::string_view type, std::string_view why) {
    return "cannot create a member of type #" + std::string(type) + ": " + std::string(why);
}
inline std::string SavedDataRefused(std::string_view member, std::string_view slot, int32_t code) {
    return std::string(member) + ": the module did not take its saved " + std::string(slot) + " (" +
           Code(code) + ")";
}
inline std::string SaveRefused(std::string_view member, int32_t code) {
    return std::string(member) + ": the module did not save its settings (" + Code(code) + ")";
}
inline std::string CastFull(int32_t members) {
    return "the cast holds " + std::to_string(members) + " members already";
}
inline std::string ScriptDoesNotCompile(std::string_view member) {
    return std::string(member) + ": the script does not compile";
}
inline std::string NoSuchMember(std::string_view which) {
    return "the movie has no member " + std::string(which);
}
inline std::string NoProperty(std::string_view object, std::string_view property) {
    return std::string(object) + " has no property #" + std::string(property);
}
inline std::string PropertyRefused(std::string_view object, std::string_view property) {
    return std::string(object) + " did not take the value of #" + std::string(property);
}
inline std::string NotHandled(std::string_view object, std::string_view method) {
    return std::string(object) + " does not handle " + std::string(method) + "()";
}
// A call on a member that has no asset to take it: which member was found, and its kind.
inline std::string NoAsset(std::string_view object, std::string_view type,
                           std::string_view method) {
    return std::string(object) + " is a #" + std::string(type) +
           " member, which has no methods: it does not handle " + std::string(method) +
           "() (a script file's own member takes the file's name)";
}
inline std::string ReadOnly(std::string_view object, std::string_view property) {
    return "#" + std::string(property) + " of " + std::string(object) + " cannot be set";
}
inline std::string NotAPuppet(int32_t channel) {
    return "sprite(" + std::to_string(channel) + ") is not a puppet: call puppetSprite " +
           std::to_string(channel) + ", TRUE first";
}
inline std::string OffStage(std::string_view sprite) {
    return std::string(sprite) + " would reach beyond the stage's coordinates (-32767 to 32767)";
}
inline std::string NoSprite(int32_t channel) {
    return "sprite(" + std::to_string(channel) + ") shows no member";
}
inline std::string NotStageMember(std::string_view member) {
    return std::string(member) + " cannot be placed on the stage";
}
inline std::string PlaceRefused(std::string_view member, int32_t code) {
    return "the module made no sprite for " + std::string(member) + " (" + Code(code) + ")";
}
inline std::string Needs(std::string_view what, std::string_view needed) {
    return std::string(what) + " needs " + std::string(needed);
}
inline std::string NoChannel(int64_t channel, int32_t max) {
    return "sprite channels run from 1 to " + std::to_string(max) + ", not " +
           std::to_string(channel);
}
inline std::string NoFrame(int32_t frames) {
    return "go to frame needs a frame number from 1 to " + std::to_string(frames);
}
inline std::string ClickMissed(int32_t channel, int64_t at) {
    return "--click at " + std::to_string(at) + " ms: sprite(" + std::to_string(channel) +
           ") is not on the stage";
}
inline std::string ClickOutside(int32_t channel, int32_t x, int32_t y, int64_t at) {
    return "--click at " + std::to_string(at) + " ms: " + std::to_string(x) + "," +
           std::to_string(y) + " is outside the rectangle of sprite(" + std::to_string(channel) +
           ")";
}
inline std::string EndedBefore(int64_t ms) {
    return "the movie ended before " + std::to_string(ms) +
           " ms, the time of a --click or --stage-at";
}
inline constexpr std::string_view Interrupted = "the movie was interrupted";
inline std::string TimeLimit(int64_t ms) {
    return "the movie reached its time limit of " + std::to_string(ms) + " ms";
}
inline std::string Leak(std::string_view report) {
    return "host report: " + std::string(report);
}

} // namespace PlayerMessages

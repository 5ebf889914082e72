/*
 * Builds the texts of the player's errors and reports from the values a caller passes in, with no
 * state and no output of its own. Texts that need values are inline functions returning a new
 * string; fixed ones are constexpr views of literals. Small helpers such as Code and Needs keep
 * the wording alike across messages. In the MovieFile namespace most entries give just the
 * problem, worded to follow a place in AtPlace.
 */
#pragma once

// Every text the player reports, in one place.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace PlayerMessages {

// Adds the quotes and nothing else: a quote inside the text is not escaped, so the result is for
// people to read, not to parse.
inline std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// A host result code as the player shows it.
inline std::string Code(int32_t code) {
    // Room enough for "0x", eight digits and the closing NUL, 11 characters in all.
    char hex[16];
    // Cast to unsigned so that a negative code prints as its bit pattern: -2147467259 shows as
    // 0x80004005, and 1 is padded to 0x00000001.
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(code));
    return hex;
}

// The type comes without its "#", which is added here.
inline std::string NoAssetType(std::string_view type) {
    return "the module offers no asset type #" + std::string(type);
}
inline std::string CannotCreate(std::string_view type, std::string_view why) {
    return "cannot create a member of type #" + std::string(type) + ": " + std::string(why);
}
// The slot is one of the two words below, SavedProps or SavedMedia, and is put into the sentence
// as it stands.
inline std::string SavedDataRefused(std::string_view member, std::string_view slot, int32_t code) {
    return std::string(member) + ": the module did not take its saved " + std::string(slot) + " (" +
           Code(code) + ")";
}
// The two parts of a member's saved data.
inline constexpr std::string_view SavedProps = "props";
inline constexpr std::string_view SavedMedia = "media";
// The name an unnamed script member's script goes by.
inline std::string UnnamedScript(int32_t number) {
    // The same form that TPlayerMember::Label gives a member without a name, so both texts point
    // to it alike.
    return "member " + std::to_string(number);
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
// The object is a finished label, such as "sprite(3)", and the property a bare name: "sprite(3)
// has no property #speed".
inline std::string NoProperty(std::string_view object, std::string_view property) {
    return std::string(object) + " has no property #" + std::string(property);
}
// Both SetProperty methods end with this text, whether the value was refused or nothing knew the
// property, so it does not say which of the two happened.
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
// The object is the first argument, though the text names the property first; swapped arguments
// would still compile.
inline std::string ReadOnly(std::string_view object, std::string_view property) {
    return "#" + std::string(property) + " of " + std::string(object) + " cannot be set";
}
// Names the channel twice, the second time inside the statement that cures the error: for channel
// 5 it says to call puppetSprite 5, TRUE first.
inline std::string NotAPuppet(int32_t channel) {
    return "sprite(" + std::to_string(channel) + ") is not a puppet: call puppetSprite " +
           std::to_string(channel) + ", TRUE first";
}
// The range is written out as digits, so it has to be kept in step with TMovieFile::MaxCoordinate,
// the limit that StageRect tests.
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
// The common form for a wrong value: "#loc of sprite(3)" and "a point" give "#loc of sprite(3)
// needs a point". The views are read only during the call, so temporaries may be passed.
inline std::string Needs(std::string_view what, std::string_view needed) {
    return std::string(what) + " needs " + std::string(needed);
}
// Differs from MemberCallNeedsName in that it also mentions the cast argument.
inline std::string MemberCallNeedsCast() {
    return Needs("member()", "a name or a number (and cast 1)");
}
inline std::string MemberCallNeedsName() {
    return Needs("member()", "a name or a number");
}
inline std::string NewCallNeedsTypeAlone() {
    return Needs("new()", "the type alone");
}
inline std::string PuppetSpriteNeeds() {
    return Needs("puppetSprite", "CHANNEL, TRUE|FALSE");
}
// The channel is 64 bits wide so that a number far out of range is shown as given, not cut to 32
// bits.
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
// The point is printed as x,y before the sprite: "--click at 1500 ms: 40,12 is outside the
// rectangle of sprite(2)".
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
inline constexpr std::string_view NoVirtualClock =
    "the virtual clock is not available here: movies play on the real clock (--clock real)";
inline std::string TimeLimit(int64_t ms) {
    return "the movie reached its time limit of " + std::to_string(ms) + " ms";
}
inline std::string Leak(std::string_view report) {
    return "host report: " + std::string(report);
}

// The movie file: "movie file: <where>: <problem>", where is a path such as "sprites[2].rect"
// and a quoted value is the file's own text, cut short.
namespace MovieFile {
// An empty place stands for the file's outermost value. Both choices are made strings so that they
// share one type and can be joined to the text: "sprites[2].rect" with "must not be empty" gives
// "movie file: sprites[2].rect: must not be empty".
inline std::string AtPlace(std::string_view place, std::string_view problem) {
    return "movie file: " + (place.empty() ? std::string("the top level") : std::string(place)) +
           ": " + std::string(problem);
}
// The depth is the limit, not the depth that was found.
inline std::string NestedTooDeep(size_t depth) {
    return "lists and objects nest more than " + std::to_string(depth) + " levels deep";
}
inline std::string NotAnObject(std::string_view quoted) {
    return "must be an object, not " + std::string(quoted);
}
// Takes the bare key and adds the quotes itself, unlike the functions here whose parameter is
// called quoted and is inserted unchanged.
inline std::string UnknownField(std::string_view key) {
    return "unknown field \"" + std::string(key) + "\"";
}
// Both bounds belong to the allowed range, as "from 1 to 5" reads.
inline std::string NotAnInteger(int64_t min, int64_t max, std::string_view quoted) {
    return "must be an integer from " + std::to_string(min) + " to " + std::to_string(max) +
           ", not " + std::string(quoted);
}
inline std::string NotAString(std::string_view quoted) {
    return "must be a string, not " + std::string(quoted);
}
inline constexpr std::string_view HoldsNul = "must not hold a NUL character";
inline std::string NotAColour(std::string_view quoted) {
    return "must be a colour \"#RRGGBB\", not " + std::string(quoted);
}
inline constexpr std::string_view SplitByte = "a byte is split by a space";
// The literal has to become a string first: adding a char to a plain literal would move a pointer
// instead of appending the character.
inline std::string NotHexDigit(char c) {
    return std::string("must hold hexadecimal digits, not '") + c + "'";
}
inline constexpr std::string_view OddHexDigits = "has an odd number of hexadecimal digits";
inline std::string NotAScript(std::string_view quoted) {
    return "must be a string or a list of lines, not " + std::string(quoted);
}
inline constexpr std::string_view LineHoldsLineFeed = "a line must not hold a line feed";
// The form describes the expected shape and is supplied by the caller, so one text serves several
// kinds of coordinates.
inline std::string NotCoordinates(std::string_view form, std::string_view quoted) {
    return "must be " + std::string(form) + ", not " + std::string(quoted);
}
inline constexpr std::string_view NoType =
    "has no \"type\" (\"script\" or an asset type such as \"QuillonTaper\")";
inline constexpr std::string_view EmptyType = "must not be empty";
inline constexpr std::string_view ScriptMemberWithoutScript =
    "is a script member without \"script\"";
inline constexpr std::string_view ScriptMemberSavedData = "a script member has no saved data";
inline constexpr std::string_view ScriptOfOtherType =
    "only members of type \"script\" have a script";
inline constexpr std::string_view FieldMemberSavedData = "a field member has no saved data";
inline constexpr std::string_view TextOfOtherType = "only members of type \"field\" have a text";
inline std::string MissingField(std::string_view name) {
    return "has no \"" + std::string(name) + "\"";
}
inline std::string NoMemberNamed(std::string_view quoted) {
    return "no member is named " + std::string(quoted);
}
inline constexpr std::string_view NoMembers = "the movie has no members";
inline constexpr std::string_view ScriptOnStage = "a script member cannot be placed on the stage";
inline constexpr std::string_view RectAndLoc = "has both \"rect\" and \"loc\"";
// Covers inverted edges only; equal ones are allowed by the wording, as they are in
// TPlayerSprite::SetProperty.
inline constexpr std::string_view InvertedRect =
    "right and bottom must not be less than left and top";
inline constexpr std::string_view NotUtf8 = "is not UTF-8 text, which a movie file cannot hold";
// Carries the "movie file: " prefix itself, so passing it through AtPlace would print the prefix
// twice.
inline std::string NotJson(std::string_view message) {
    return "movie file: not JSON: " + std::string(message);
}
inline std::string NotAList(std::string_view quoted) {
    return "must be a list, not " + std::string(quoted);
}
// The count is the limit that was passed, not the number of members found.
inline std::string TooManyMembers(size_t count) {
    return "holds more than " + std::to_string(count) + " members";
}
inline std::string ChannelTaken(int32_t channel) {
    return "channel " + std::to_string(channel) + " holds another sprite already";
}
inline std::string CannotRead(std::string_view path) {
    return "cannot read " + std::string(path);
}
// Extends the shorter overload with a reason, so the two cannot drift apart in wording.
inline std::string CannotRead(std::string_view path, std::string_view why) {
    return CannotRead(path) + ": " + std::string(why);
}
// Expects whole mebibytes, so a limit held in bytes must be divided by 1048576 first: 16777216
// bytes are 16 MiB.
inline std::string TooLarge(uint64_t mebibytes) {
    return "larger than " + std::to_string(mebibytes) + " MiB";
}
// A complete message with its own prefix, like NotJson, and not a problem to be put after a place.
inline constexpr std::string_view Empty = "movie file: empty, neither a movie nor a script";
inline std::string CannotWrite(std::string_view path) {
    return "cannot write " + std::string(path);
}
// Built on the shorter overload in the same way as CannotRead.
inline std::string CannotWrite(std::string_view path, std::string_view why) {
    return CannotWrite(path) + ": " + std::string(why);
}
} // namespace MovieFile

} // namespace PlayerMessages

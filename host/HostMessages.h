/*
 * Builds each text from fixed phrases and the names or numbers handed in, without any state. The
 * functions nest: one that names a part, such as ThePage, Property, Handle or Range, supplies the
 * `what`, `handle` or `range` argument of another, which adds the fault. Texts without a variable
 * part are constants. A new wording in a naming function therefore changes the messages built on
 * it as well.
 */
#pragma once

// Every text the host's services report: load and close faults, the leak report, the value
// store's faults, stage pictures, the property page inspector and the list syntax. The player's
// own texts are in player/PlayerMessages.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace HostMessages {

// Joining with + needs a std::string to start from. The copy also frees the message from the
// lifetime of the viewed text.
inline std::string Str(std::string_view text) {
    return std::string(text);
}

// Loading a module.
inline std::string CannotLoadModule(std::string_view path) {
    return Str(path) + ": cannot load the module";
}
inline std::string NoEntryPoint(std::string_view path, std::string_view name) {
    return Str(path) + ": no entry point " + Str(name);
}
inline std::string NoClassList(std::string_view module) {
    return Str(module) + ": the module gave no class list";
}
// Kept apart from NoClassList: here a list was given, but its end was not found.
inline std::string ClassListUnterminated(std::string_view module) {
    return Str(module) + ": the class list has no terminator";
}

// What the host finds wrong while running and at close.
inline constexpr std::string_view CallbackOverReleased =
    "host callback released more often than referenced";
// The services have a constant each, so the report line alone tells whose references were
// miscounted.
inline constexpr std::string_view AllocatorOverReleased =
    "host allocator released more often than referenced";
inline constexpr std::string_view ValueServiceOverReleased =
    "host value service released more often than referenced";
inline constexpr std::string_view MemoryServiceOverReleased =
    "host memory service released more often than referenced";
inline constexpr std::string_view BracketOutOfOrder = "host bracket left out of order";
inline constexpr std::string_view BracketNeverLeft = "host bracket entered and never left";
inline std::string InstanceStillReferenced(std::string_view classId) {
    return "live instance of class " + Str(classId) + " still referenced at close";
}
inline std::string ModuleStillInUse(std::string_view module) {
    return Str(module) + ": still in use, left loaded";
}
// "<service>: N reference(s) never released".
inline std::string NeverReleased(std::string_view service, size_t count) {
    // CallbackService with 2 gives "host callback: 2 reference(s) never released".
    return Str(service) + ": " + std::to_string(count) + " reference(s) never released";
}
// These names fit the `service` argument of NeverReleased, which adds the colon itself.
inline constexpr std::string_view CallbackService = "host callback";
inline constexpr std::string_view ValueService = "host value service";
inline constexpr std::string_view MemoryService = "host memory service";
inline std::string RegistryDictionary(std::string_view classId, std::string_view interfaceId) {
    return "registry dictionary of class " + Str(classId) + ", interface " + Str(interfaceId);
}
inline std::string GlobalBlocksNeverFreed(int32_t count) {
    return std::to_string(count) + " global memory block(s) never freed";
}
inline std::string ListCyclesNeverFreed(size_t count) {
    return std::to_string(count) + " list(s) holding themselves, never freed";
}
inline std::string LeakedValue(std::string_view value) {
    return "leaked value " + Str(value);
}

// The allocator's and the memory service's faults; a block is named by its address, a
// handle by its number.
inline constexpr const char* DoubleFree = "double free of block";
// The allocator tells a second free from a free of something it never knew. THostHandles makes no
// such difference: it forgets a freed handle and calls both unknown.
inline constexpr const char* UnknownFree = "free of unknown block";
inline constexpr const char* LeakedBlock = "leaked block";
// The number is printed in decimal, so handle 0x100 reads "handle 256". The three functions below
// take this finished text, not the number.
inline std::string Handle(uintptr_t handle) {
    return "handle " + std::to_string(handle);
}
// Handle(256) with 12 bytes gives "leaked memory handle 256 (12 bytes)".
inline std::string LeakedMemory(std::string_view handle, size_t bytes) {
    return "leaked memory " + Str(handle) + " (" + std::to_string(bytes) + " bytes)";
}
inline std::string UnknownMemoryFree(std::string_view handle) {
    return "free of unknown memory " + Str(handle);
}
// THostHandles uses it for an unknown handle as well as for one whose lock count is already 0.
inline std::string UnlockNotLocked(std::string_view handle) {
    return "unlock of memory " + Str(handle) + " that is not locked";
}

// Members, scripts and the stage.
inline std::string CannotCreateAsset(std::string_view classId) {
    return "cannot create the asset " + Str(classId);
}
// THostCast::PlaceAsset throws it for a number outside the cast's places, and for any number once
// the cast has left its movie.
inline std::string NoMemberPlace(int32_t number) {
    return "no place " + std::to_string(number) + " for an Xtra member";
}
inline constexpr std::string_view ScriptCallWithoutObject = "script call without an object";
inline std::string ScriptMethodNotHandled(int32_t index) {
    return "script method " + std::to_string(index) + " not handled";
}
// The code arrives as text, so the caller decides how a result is written.
inline std::string ScriptMethodFailed(int32_t index, std::string_view code) {
    return "script method " + std::to_string(index) + " failed: " + Str(code);
}
inline std::string ScriptClassHasNoMethod(std::string_view classId, std::string_view name) {
    return "script class " + Str(classId) + " has no method " + Str(name);
}
// The limits are spelled out in the text, so a change of the permitted stage size must be made
// here too.
inline constexpr std::string_view StageSize = "a stage must be 1 to 8192 pixels each way";
inline constexpr std::string_view NoStageMemory = "no memory for the stage";

// The property page inspector: "property page description: <what is wrong>", where `what`
// names the part ("the page #NAME", "property #NAME").
inline std::string PageDescription(std::string_view fault) {
    // The inspector's Refuse adds this prefix, so the fault texts passed to it must not carry it
    // themselves.
    return "property page description: " + Str(fault);
}
// This text and the next two are thrown without the prefix, because they are raised before there
// is a text to check.
inline constexpr std::string_view NoPage = "no property page to inspect";
inline constexpr std::string_view NoDescription = "the property page gave no description";
inline constexpr std::string_view DescriptionNotText = "the property page's description is no text";
// Serves as `what` at the top level, where no page name is known yet: "the description is no
// property list".
inline constexpr std::string_view TheDescription = "the description";
inline std::string ThePage(std::string_view name) {
    return "the page #" + Str(name);
}
inline std::string Property(std::string_view name) {
    return "property #" + Str(name);
}
// The parser's own message is joined on, for example "does not parse: expected a value at offset
// 12".
inline std::string DoesNotParse(std::string_view error) {
    return "does not parse: " + Str(error);
}
// Used for an empty description (0 pages) as well as for 2 or more.
inline std::string NotOnePage(size_t count) {
    return "holds " + std::to_string(count) + " pages, not one";
}
// Takes the bare symbol name and calls ThePage itself, unlike the functions below, which expect a
// finished `what`.
inline std::string PageNotNamedForAsset(std::string_view name) {
    return ThePage(name) + " is not named after an asset type's symbol";
}
inline std::string NoPropertyList(std::string_view what) {
    return Str(what) + " is no property list";
}
inline std::string KeyNotSymbol(std::string_view what) {
    return Str(what) + " has a key that is no symbol";
}
// Property("size") and "comment" give "property #size has no text #comment". The text serves an
// absent field and one of another type.
inline std::string NoTextField(std::string_view what, std::string_view name) {
    return Str(what) + " has no text #" + Str(name);
}
inline std::string NoIntegerField(std::string_view what, std::string_view name) {
    return Str(what) + " has no integer #" + Str(name);
}
inline std::string UnknownField(std::string_view what, std::string_view field) {
    return Str(what) + " has an unknown field #" + Str(field);
}
inline std::string NoFormatSymbol(std::string_view what) {
    return Str(what) + " has no format symbol";
}
inline std::string EditableNotBoolean(std::string_view what) {
    return Str(what) + " has an #editable that is no Boolean";
}
inline std::string RangeNotChoices(std::string_view what) {
    return Str(what) + " has a #range that is no list of choices";
}
inline std::string ChoiceNotText(std::string_view what) {
    return Str(what) + " has a choice that is no text";
}
// Extends a part's name and reports nothing by itself: "property #size" becomes "property #size
// #range", to which MinAboveMax adds " has its #min above its #max".
inline std::string Range(std::string_view what) {
    return Str(what) + " #range";
}
inline std::string MinAboveMax(std::string_view range) {
    return Str(range) + " has its #min above its #max";
}
inline std::string RangeForFormat(std::string_view what, std::string_view format) {
    return Str(what) + " has a #range for the format #" + Str(format);
}
// The inspector also uses it for an item list field that is present but holds no list.
inline std::string NoListField(std::string_view what, std::string_view name) {
    return Str(what) + " has no #" + Str(name);
}
// Does for a field of any name what Range does for #range; the result is again a `what`.
inline std::string ListField(std::string_view what, std::string_view name) {
    return Str(what) + " #" + Str(name);
}

// The list syntax: what the parser expected where it stopped.
inline std::string ListExpected(std::string_view expected, size_t offset) {
    // ExpectedCharacter(']') and 7 give "expected ']' at offset 7".
    return "expected " + Str(expected) + " at offset " + std::to_string(offset);
}
inline std::string ExpectedCharacter(char c) {
    // Starts from a std::string, because adding a char to a bare literal would move a pointer and
    // not join text.
    return std::string("'") + c + "'";
}
// These phrases are read straight after "expected ", hence the articles and the small first
// letters.
inline constexpr std::string_view ExpectedEndOfText = "end of text";
inline constexpr std::string_view ExpectedShallowerList = "less deeply nested lists";
inline constexpr std::string_view ExpectedValue = "a value";
inline constexpr std::string_view ExpectedSymbolName = "a symbol name";
// Brings its own single quotes, as it does not pass through ExpectedCharacter.
inline constexpr std::string_view ExpectedClosingQuote = "a closing '\"'";
inline constexpr std::string_view ExpectedNumber = "a number";
inline constexpr std::string_view ExpectedExponent = "an exponent";
inline constexpr std::string_view ExpectedNumberInRange = "a number in range";
inline constexpr std::string_view ExpectedInteger = "an integer";
inline constexpr std::string_view ExpectedColourComponents = "colour components from 0 to 255";
inline constexpr std::string_view ExpectedPaletteIndex = "a palette index from 0 to 255";

// Stage pictures written and read as PNG files.
inline std::string NoImageToWrite(std::string_view path) {
    // WritePng throws it for a size of zero or less, or a pixel buffer of the wrong length, before
    // the file is touched.
    return Str(path) + ": no image to write";
}
inline std::string CannotCreatePicture(std::string_view path) {
    return Str(path) + ": cannot create the file";
}
inline std::string CannotWritePng(std::string_view path) {
    return Str(path) + ": cannot write the PNG";
}
inline std::string CannotOpenPicture(std::string_view path) {
    return Str(path) + ": cannot open the file";
}
// Meant for a file that opens but does not yield a picture; a failure to open has its own text.
inline std::string NotRgbPng(std::string_view path) {
    return Str(path) + ": not an 8-bit RGB PNG";
}

// The value store's faults and the values it still holds at close.
inline std::string ReferenceToDeadValue(uint64_t handle) {
    // The texts about dead values give the handle alone, since there is no live value left to
    // print.
    return "reference added to value " + std::to_string(handle) + ", which is not live";
}
inline std::string ReleaseOfDeadValue(uint64_t handle) {
    return "release of value " + std::to_string(handle) + ", which is not live";
}
inline std::string UseOfDeadValue(uint64_t handle) {
    return "use of value " + std::to_string(handle) + ", which is not live";
}
// Handle 5, count 2 and the printed text "[1]" give "value 5 (count 2): [1]".
inline std::string LiveValue(uint64_t handle, uint32_t count, std::string_view printed) {
    return "value " + std::to_string(handle) + " (count " + std::to_string(count) +
           "): " + Str(printed);
}

} // namespace HostMessages

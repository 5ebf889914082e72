/*
 * Holds the wording of script errors and message-window lines, and keeps no state. Fixed wordings
 * are constexpr views of literals. Wordings that carry a name, a number or a type are inline
 * functions that return an owned std::string, so they can be built from short-lived views. The
 * caller decides what happens to the text: the parser, for one, throws it inside an EScriptSyntax
 * together with a line.
 */
#pragma once

// Every text the interpreter reports, in one place.

#include <cstdint>
#include <string>
#include <string_view>

namespace host::ScriptMessages {

// Adds the quotes and escapes nothing, so a quote inside the text appears as it is.
inline std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// "a list", "an integer".
inline std::string WithArticle(std::string_view noun) {
    // Goes by the first letter alone, not by sound. The empty test must stay in front of noun[0],
    // which may not be read on an empty view; an empty noun gives "a ".
    const bool vowel =
        !noun.empty() && std::string_view("aeiouAEIOU").find(noun[0]) != std::string_view::npos;
    return (vowel ? "an " : "a ") + std::string(noun);
}

// A line of the message window for a script error.
inline std::string ErrorLine(std::string_view script, int line, std::string_view what) {
    return "Script error in " + std::string(script) + ", line " + std::to_string(line) + ": " +
           std::string(what);
}

// Syntax.
constexpr std::string_view ExpectedSymbolName = "expected a symbol name after #";
constexpr std::string_view BadNumber = "malformed number";
constexpr std::string_view UnclosedString = "string without a closing quote";
inline std::string UnexpectedCharacter(char c) {
    // The cast matters where char is signed: byte 0xC3 would be -61 there, while as unsigned char
    // it is 195 and prints as "byte 195". Control bytes and bytes from 0x7F up are shown by number
    // because they have no printable form of their own.
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
        return "unexpected character (byte " + std::to_string(static_cast<unsigned char>(c)) + ")";
    }
    return "unexpected character " + std::string(1, c);
}
constexpr std::string_view ExpectedHandler = "expected a handler (on name) or global";
constexpr std::string_view ExpectedLineEnd = "expected the end of the line";
constexpr std::string_view ExpectedName = "expected a name";
constexpr std::string_view ExpectedStatement = "expected a statement";
constexpr std::string_view ExpectedExpression = "expected an expression";
constexpr std::string_view CannotAssign = "cannot assign to this";
constexpr std::string_view TooDeep = "statements or expressions nested too deeply";
// "`end if` expected for the `if` on line 12[, not `end repeat`]".
inline std::string EndExpected(std::string_view closer, std::string_view opener, int line,
                               std::string_view found = {}) {
    // With `found` left out the text stops after the line number, which suits a construct cut off
    // by the end of the script, where there is no wrong closing word to quote.
    std::string text = "`" + std::string(closer) + "` expected for the `" + std::string(opener) +
                       "` on line " + std::to_string(line);
    return found.empty() ? text : text + ", not `" + std::string(found) + "`";
}
// "`case` needs `of`".
inline std::string Needs(std::string_view construct, std::string_view needed) {
    // Only the construct gets backquotes. `needed` goes in as given, so callers quote keywords
    // themselves ("`then`") and pass prose plain ("a variable or a chunk").
    return "`" + std::string(construct) + "` needs " + std::string(needed);
}
inline std::string Stray(std::string_view word) {
    // "otherwise" is paired with `case` and any other word with `if`, so a new stray word that
    // belongs elsewhere needs its own branch here.
    return "`" + std::string(word) + "` without its `" +
           (word == "otherwise" ? std::string("case") : std::string("if")) + "`";
}
inline std::string ExpectedWord(std::string_view word) {
    return "expected " + std::string(word);
}
inline std::string HandlerTwice(std::string_view name) {
    return "handler " + std::string(name) + " is defined twice";
}
inline std::string HandlerIsBuiltin(std::string_view name) {
    return std::string(name) + " is a built-in function and cannot be a handler";
}
inline std::string ParameterTwice(std::string_view name) {
    return "parameter " + std::string(name) + " is named twice";
}
inline std::string OutsideRepeat(std::string_view statement) {
    return std::string(statement) + " outside a repeat loop";
}
inline std::string UnknownThe(std::string_view name) {
    return "unknown property the " + std::string(name);
}

// Running.
inline std::string UnknownHandler(std::string_view name) {
    return "unknown handler " + std::string(name);
}
inline std::string UnknownVariable(std::string_view name) {
    return "unknown variable " + std::string(name);
}
inline std::string NoValue(std::string_view name) {
    return "variable " + std::string(name) + " has no value";
}
inline std::string Budget(uint64_t instructions) {
    return "the budget of " + std::to_string(instructions) + " instructions is spent";
}
inline std::string TooManyCalls(uint32_t depth) {
    return "handler calls nested more than " + std::to_string(depth) + " deep";
}
constexpr std::string_view StackExhausted = "handler calls nested too deeply for the stack";
constexpr std::string_view DivisionByZero = "division by zero";
constexpr std::string_view ListHoldsItself = "a list cannot hold itself";
constexpr std::string_view ListTooDeep = "lists nested too deeply";
constexpr std::string_view StringTooLong = "the string is too long";
constexpr std::string_view TooLargeToPrint = "the value is too large to turn into text";
constexpr std::string_view NoMovie = "no movie is playing";
// `got` is the ilk of the value given.
inline std::string Needs(std::string_view what, std::string_view needed, std::string_view got) {
    // Unlike the two-argument overload, this one adds no backquotes and puts an article before
    // `got`: a needed "a list" and a given "integer" end in "needs a list, not an integer".
    return std::string(what) + " needs " + std::string(needed) + ", not " + WithArticle(got);
}
inline std::string ArgumentCount(std::string_view function, std::string_view count) {
    // `count` is finished wording and not a number, so the caller supplies the noun and its
    // plural.
    return std::string(function) + " takes " + std::string(count);
}
inline std::string OutOfRange(int64_t index, size_t count) {
    // The index is signed so that a negative one prints as the script gave it. A count of 1 takes
    // "item"; 0 and the rest take "items".
    return "index " + std::to_string(index) + " is out of range (the list has " +
           std::to_string(count) + (count == 1 ? " item)" : " items)");
}
inline std::string NoProperty(std::string_view property) {
    return "property #" + std::string(property) + " not found";
}
inline std::string NoPropertyOf(std::string_view ilk, std::string_view property) {
    return WithArticle(ilk) + " has no property " + std::string(property);
}
inline std::string NoMethodOf(std::string_view ilk, std::string_view method) {
    return WithArticle(ilk) + " has no method " + std::string(method);
}
inline std::string Alert(std::string_view text) {
    return "Alert: " + std::string(text);
}
inline std::string NoScript(std::string_view name) {
    return "no script is named " + Quoted(name);
}
inline std::string PropertyWithoutMe(std::string_view property) {
    return "property " + std::string(property) +
           " needs the handler's first parameter (me) to be an object";
}
inline std::string MemoryFull(uint64_t bytes) {
    // The shift divides by 1048576 and rounds down: 67108864 bytes print as 64 MiB, and less than
    // one MiB prints as 0.
    return "the strings and lists the scripts keep take more than " + std::to_string(bytes >> 20) +
           " MiB";
}
inline std::string CannotCompare(std::string_view a, std::string_view b) {
    return "cannot compare " + WithArticle(a) + " with " + WithArticle(b);
}

} // namespace host::ScriptMessages

// Scripts run through the interpreter, checked by what they print in the message window.

#include "host/MessageWindow.h"
#include "host/script/ScriptInterpreter.h"
#include "tests/support/Shell.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Loads `script` as the script "movie" and calls its handler test; answers the window's lines.
std::vector<std::string> RunScript(const std::string& script, uint64_t instructions = 100000) {
    // Everything is built anew for each script, so no global, handler or printed line reaches the
    // next case.
    THostMessageWindow window;
    // The plain base class, with no movie behind it: `sprite(1)` fails with "no movie is playing",
    // and the language is tested without the fake movie of the host tests.
    host::TScriptHost movie;
    host::TScriptInterpreter interpreter(window, movie);
    // The default of 100000 appears in the text that RunawayLoop expects, so changing it means
    // changing that case. The other limits keep their defaults; DeepRecursion relies on a call
    // depth of 100.
    interpreter.SetLimits({.Instructions = instructions});
    // A script with a syntax error is not called at all. LoadScript has already written the error
    // to the window, so the lines answered below hold that message and nothing else. This is how
    // the syntax cases are checked with the same function as the cases that run.
    if (interpreter.LoadScript("movie", script)) {
        interpreter.Call("test");
    }
    return testsupport::Lines(window.Text());
}

// Builds sources too long to write out, such as 1000 operators or 300 brackets. A count of zero or
// less gives an empty string.
std::string Repeated(std::string_view text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) {
        repeated += text;
    }
    return repeated;
}

// One script with everything it should leave in the window. Run-time errors are expected lines
// like any other, placed after what the script printed before it stopped.
struct TCase {
    // Becomes part of the test's name, so it must be unique in the table and, by googletest's
    // rule, made of letters, digits and underscores.
    const char* Name;
    // A std::string and not a literal pointer, because some sources are put together with Repeated
    // when the table is built. The handler to run must be called `test`, in any case of letters;
    // line numbers in error texts count from 1 at the start of this text.
    std::string Script;
    // The full output in order. Printed values carry the "-- " prefix and errors do not.
    std::vector<std::string> Expected;
};

// Many rows fix a rule by its edge. Integer division cuts toward zero (-7 / 2 is -3), and
// 2147483647 + 1 wraps to -2147483648. `0 and missing()` gives 0 without looking for the handler.
// `m = l` shares the list, so an append through `m` raises count(l) from 6 to 7. A space before
// the bracket makes it part of the first argument: `show (1 + 2) * 2, 3` passes 6 and 3. A name
// assigned later in the handler "has no value", while one that is never assigned is "unknown".
const TCase Cases[] = {
    {"PutPrintsListSyntax",
     "on test\n put 42\n put -3\n put 2.5\n put \"text\"\n put #Sym\n put VOID\n"
     " put [1, \"a\", #b, [2]]\n put [#a: 1, #b: \"x\"]\n put []\n put [:]\n put TRUE && "
     "FALSE\nend",
     {"-- 42", "-- -3", "-- 2.5000", "-- \"text\"", "-- #Sym", "-- <Void>",
      "-- [1, \"a\", #b, [2]]", "-- [#a: 1, #b: \"x\"]", "-- []", "-- [:]", "-- \"1 0\""}},
    {"Arithmetic",
     "on test\n put 1 + 2 * 3\n put (1 + 2) * 3\n put 7 / 2\n put -7 / 2\n put 7 mod 3\n"
     " put 7.0 / 2\n put 1 + 0.5\n put -(2 + 3)\n put 2147483647 + 1\n put 10 - 2 - 3\nend",
     {"-- 7", "-- 9", "-- 3", "-- -3", "-- 1", "-- 3.5000", "-- 1.5000", "-- -5", "-- -2147483648",
      "-- 5"}},
    {"ComparisonsAndLogic",
     "on test\n put 1 < 2\n put 2 <= 1\n put 1 = 1.0\n put \"abc\" = \"ABC\"\n put \"a\" < \"B\"\n"
     " put 3 <> 4\n put #a = #A\n put [1, [2]] = [1, [2]]\n put not 1 = 2\n"
     " put 1 and 0 or 1\n put 0 and missing()\n put 1 or missing()\nend",
     {"-- 1", "-- 0", "-- 1", "-- 1", "-- 1", "-- 1", "-- 1", "-- 1", "-- 1", "-- 1", "-- 0",
      "-- 1"}},
    {"Strings",
     "on test\n put \"a\" & 1 & #b\n put \"a\" && \"b\"\n put \"Hello\" contains \"ELL\"\n"
     " put \"Hello\" starts \"he\"\n put \"Hello\" starts \"lo\"\n put length(\"four\")\n"
     " put chars(\"hello\", 2, 4)\n put chars(\"hello\", 4, 99)\n put \"x\".length\n"
     " put QUOTE & EMPTY & QUOTE\n put string(1.5) & string(#s) & string([1])\nend",
     {"-- \"a1b\"", "-- \"a b\"", "-- 1", "-- 1", "-- 0", "-- 4", "-- \"ell\"", "-- \"lo\"", "-- 1",
      "-- \"\"\"\"", "-- \"1.5000s[1]\""}},
    {"Conversions",
     "on test\n put integer(2.5)\n put integer(\" 17 \")\n put integer(\"x\")\n put float(3)\n"
     " put symbol(\"abc\")\n put value(\"[#SampleRate:44100,#BitsPerSample:16]\")\n"
     " put value(\"[1, 2\")\n put (ilk(1) = #integer) && (ilk(1.0) = #float) && (ilk(\"\") = "
     "#string)"
     " && (ilk(#a) = #symbol) && (ilk([]) = #list) && (ilk([:]) = #propList) && (ilk(VOID) = "
     "#void)\n"
     " put ilk([:], #list)\n put voidP(VOID) && listP([]) && stringP(\"\") &&"
     " integerP(1.0) && symbolP(#a) && floatP(1.0)\nend",
     {"-- 3", "-- 17", "-- <Void>", "-- 3.0000", "-- #abc",
      "-- [#SampleRate: 44100, #BitsPerSample: 16]", "-- <Void>", "-- \"1 1 1 1 1 1 1\"", "-- 1",
      "-- \"1 1 1 0 1 1\""}},
    {"Lists",
     "on test\n l = [3, 1]\n append l, 2\n add l, 5\n put l\n put count(l) && l.count && l[2]\n"
     " setAt l, 6, 9\n put l\n l[1] = 0\n deleteAt l, 2\n put getAt(l, 1) && l\n"
     " put min([4, 2, 9]) && max(4, 8, 6) && abs(-3) && abs(-1.5)\n l.append(7)\n put l.count()\n"
     " m = l\n append m, 1\n put count(l)\nend",
     {"-- [3, 1, 2, 5]", "-- \"4 4 1\"", "-- [3, 1, 2, 5, <Void>, 9]",
      "-- \"0 [0, 2, 5, <Void>, 9]\"", "-- \"2 8 3 1.5000\"", "-- 6", "-- 7"}},
    {"PropertyLists",
     "on test\n p = [#a: 1]\n addProp p, #b, 2\n setProp p, #a, 5\n p.c = 3\n p[#d] = 4\n put p\n"
     " put getProp(p, #b) && getaProp(p, #zz) && p.a && p[#c] && p[1] && p.count\n"
     " put getaProp([10, 20], 2) && getaProp([10], 3)\n put p.nothing\nend",
     {"-- [#a: 5, #b: 2, #c: 3, #d: 4]", "-- \"2  5 3 5 4\"", "-- \"20 \"", "-- <Void>"}},
    {"IfForms",
     "on test\n repeat with i = 1 to 4\n  if i = 1 then put \"one\"\n  if i = 2 then put \"two\" "
     "else put \"not two\"\n"
     "  if i = 3 then\n   put \"three\"\n  else if i = 4 then\n   put \"four\"\n  else\n   put "
     "\"low\"\n"
     "  end if\n end repeat\nend",
     {"-- \"one\"", "-- \"not two\"", "-- \"low\"", "-- \"two\"", "-- \"low\"", "-- \"not two\"",
      "-- \"three\"", "-- \"not two\"", "-- \"four\""}},
    {"IfWithElseOnTheNextLine",
     "on test\n repeat with i = 1 to 2\n  if i = 1 then put \"a\"\n  else put \"b\"\n"
     "  if i = 1 then put \"c\"\n  else\n   put \"d\"\n   put \"e\"\n  end if\n end repeat\nend",
     {"-- \"a\"", "-- \"c\"", "-- \"b\"", "-- \"d\"", "-- \"e\""}},
    {"Loops",
     "on test\n repeat with i = 3 down to 1\n  put i\n end repeat\n repeat with x in [#a, \"b\"]\n"
     "  put x\n end repeat\n repeat with x in [#k: 7]\n  put x\n end repeat\n n = 0\n"
     " repeat while TRUE\n  n = n + 1\n  if n mod 2 = 0 then next repeat\n  if n > 5 then exit "
     "repeat\n"
     "  put n\n end repeat\n repeat with i = 1 to 0\n  put \"never\"\n end repeat\nend",
     {"-- 3", "-- 2", "-- 1", "-- #a", "-- \"b\"", "-- 7", "-- 1", "-- 3", "-- 5"}},
    {"HandlersGlobalsAndCommandForm",
     "global gTotal\non test\n gTotal = 1\n bump 5\n bump(2)\n put gTotal\n put twice(21)\n"
     " put fact(10)\n noReturn\n put noReturn()\n put the_answer\nend test\n"
     "on bump n\n gTotal = gTotal + n\nend\non twice (x)\n return x * 2\nend\n"
     "on fact n\n if n <= 1 then return 1\n return n * fact(n - 1)\nend fact\n"
     "on noReturn\n exit\n put \"unreached\"\nend\non the_answer\n return 42\nend",
     {"-- 8", "-- 42", "-- 3628800", "-- <Void>", "-- 42"}},
    {"CommandFormWithABracketFirst",
     "on test\n show (1 + 2) * 2, 3\n show (1), [2]\n show(4, 5)\n show (6)\n l = []\n"
     " append(l, 1)\n put l\nend\non show a, b\n put [a, b]\nend",
     {"-- [6, 3]", "-- [1, [2]]", "-- [4, 5]", "-- [6, <Void>]", "-- [1]"}},
    {"HandlerGlobalAndMissingArguments",
     "on test\n global g\n g = 3\n show\n put args(1)\nend\non show\n global g\n put g\nend\n"
     "on args a, b\n return [a, b]\nend",
     {"-- 3", "-- [1, <Void>]"}},
    {"CommentsContinuationAndCase",
     "-- a movie script\nON Test -- the handler\n  PUT 1 + \\\n    2\n  Put [1, \xC2\xAC\n 2]\n"
     "  X = 5\n  put x -- names ignore case\nEND",
     {"-- 3", "-- [1, 2]", "-- 5"}},
    {"TheClockAndNumbers",
     "on test\n put integerP(the milliseconds) && integerP(the ticks)\n put .5 + 1e2\nend",
     {"-- \"1 1\"", "-- 100.5000"}},

    // Errors: the script, the line and what went wrong; the handler stops.
    {"UnknownVariable",
     "on test\n put 1\n put y\n put 2\nend",
     {"-- 1", "Script error in movie, line 3: unknown variable y"}},
    {"VariableUsedBeforeItIsSet",
     "on test\n put x\n x = 1\nend",
     {"Script error in movie, line 2: variable x has no value"}},
    {"UnknownHandler",
     "on test\n\n noSuchHandler(1)\nend",
     {"Script error in movie, line 3: unknown handler noSuchHandler"}},
    {"WrongTypes",
     "on test\n put 1 + \"a\"\nend",
     {"Script error in movie, line 2: + needs numbers, not a string"}},
    {"ErrorInANestedHandlerNamesItsLine",
     "on test\n put 1\n inner\n put 2\nend\non inner\n put \"in\"\n put [1][3]\nend",
     {"-- 1", "-- \"in\"",
      "Script error in movie, line 8: index 3 is out of range (the list has 1 item)"}},
    {"DivisionByZero",
     "on test\n put 1 mod 0\nend",
     {"Script error in movie, line 2: division by zero"}},
    {"BuiltinArguments",
     "on test\n put count(5)\nend",
     {"Script error in movie, line 2: count needs a list, not an integer"}},
    {"BuiltinArgumentCount",
     "on test\n put getAt([1])\nend",
     {"Script error in movie, line 2: getAt takes 2 arguments"}},
    {"MissingProperty",
     "on test\n put getProp([#a: 1], #b)\nend",
     {"Script error in movie, line 2: property #b not found"}},
    {"ConditionOfAString",
     "on test\n if 0 then\n  put 0\n else if \"yes\" then\n  put 1\n end if\nend",
     {"Script error in movie, line 4: a condition needs a number, not a string"}},
    {"ListHoldingItself",
     "on test\n l = [1]\n append l, [l]\nend",
     {"Script error in movie, line 3: a list cannot hold itself"}},
    {"PropertyOfANumber",
     "on test\n x = 5\n put x.weight\nend",
     {"Script error in movie, line 3: an integer has no property weight"}},
    {"NoMovie",
     "on test\n put sprite(1)\nend",
     {"Script error in movie, line 2: no movie is playing"}},
    {"RunawayLoop",
     "on test\n repeat while 1\n end repeat\nend",
     {"Script error in movie, line 2: the budget of 100000 instructions is spent"}},
    {"DeepRecursion",
     "on test\n down 1\nend\non down n\n down n + 1\nend",
     {"Script error in movie, line 5: handler calls nested more than 100 deep"}},

    // Syntax errors stop the whole script from loading.
    {"MissingEndRepeat",
     "on test\n repeat while 1\n  put 1\nend",
     {"Script error in movie, line 4: `end repeat` expected for the `repeat` on line 2, not "
      "`end`"}},
    {"MissingEnd",
     "on test\n put 1\n",
     {"Script error in movie, line 3: `end` expected for the `on test` on line 1"}},
    {"UnclosedString",
     "on test\n put 1\n put \"abc\nend",
     {"Script error in movie, line 3: string without a closing quote"}},
    {"StatementOutsideAHandler",
     "put 1",
     {"Script error in movie, line 1: expected a handler (on name) or global"}},
    {"ExtraTokens",
     "on test\n put 1 2\nend",
     {"Script error in movie, line 2: expected the end of the line"}},
    {"HandlerDefinedTwice",
     "on a\nend\n\non a\nend",
     {"Script error in movie, line 4: handler a is defined twice"}},
    {"HandlerNamedLikeABuiltin",
     "on count\nend",
     {"Script error in movie, line 1: count is a built-in function and cannot be a handler"}},
    {"BadCharacter",
     "on test\n put 1 ^ 2\nend",
     {"Script error in movie, line 2: unexpected character ^"}},
    {"AssignToACall",
     "on test\n f() = 1\nend",
     {"Script error in movie, line 2: cannot assign to this"}},
    {"ValueTooLargeToPrint",
     "on test\n l = [1]\n repeat with i = 1 to 25\n  l = [l, l]\n end repeat\n put count(l)\n put "
     "l\nend",
     {"-- 2", "Script error in movie, line 7: the value is too large to turn into text"}},
    {"ExitRepeatOutsideALoop",
     "on test\n repeat while 0\n end repeat\n exit repeat\nend",
     {"Script error in movie, line 4: exit repeat outside a repeat loop"}},
    {"UnknownTheProperty",
     "on test\n put the weather\nend",
     {"Script error in movie, line 2: unknown property the weather"}},
    {"LongOperatorChain",
     "on test\n put 1" + Repeated(" & 1", 1000) + "\nend",
     {"Script error in movie, line 2: statements or expressions nested too deeply"}},
    {"DeepNesting",
     "on test\n put " + Repeated("(", 300) + "1" + Repeated(")", 300) + "\nend",
     {"Script error in movie, line 2: statements or expressions nested too deeply"}},
};

// Adds no members: the class is there to carry the parameter and to name the suite. State belongs
// in RunScript, which builds it for each case.
class ScriptLanguage : public testing::TestWithParam<TCase> {};

// Two cases look alike but guard different things. ValueTooLargeToPrint builds 25 levels of a list
// that holds the previous one twice; storage stays small because the halves are shared, yet the
// text would repeat the innermost item 2^25 times, over 33 million, so count works and printing is
// refused. LongOperatorChain and DeepNesting are refused while loading: a flat chain of 1000
// operators counts as nesting just as 300 brackets do.
TEST_P(ScriptLanguage, PrintsTheExpectedLines) {
    // Compares whole vectors, so an extra, missing or reordered line fails the case, including
    // output after an error that should have stopped the handler.
    EXPECT_EQ(RunScript(GetParam().Script), GetParam().Expected);
}

// The lambda names each test after its row, so a failure shows "Arithmetic" and not an index, and
// one row can be run alone with a filter. A new row in the table needs no further registration.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptLanguage, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Each append puts an empty list into the innermost one, so no insertion sees how deep the
// whole is; freeing it must not take a stack frame per level.
TEST(ScriptLists, AListNestedFromTheInsideOutIsFreed) {
    // `root` keeps the outermost list alive while `inner` moves one level down each round, leaving
    // 300000 nested lists. The three statements in the loop come to 900000 over all rounds, far
    // above the default budget, hence the 2000000. The printed 1 shows merely that the script
    // finished; the lists are freed by the time RunScript returns, and a release that called
    // itself for each level could overflow the stack and end the whole test program instead of
    // failing this expectation.
    EXPECT_EQ(
        RunScript("on test\n inner = []\n root = [inner]\n repeat with i = 1 to 300000\n"
                  "  n = []\n  append inner, n\n  inner = n\n end repeat\n put count(root)\nend",
                  2000000),
        std::vector<std::string>{"-- 1"});
}

} // namespace

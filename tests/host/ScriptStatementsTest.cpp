// The statements, chunk expressions, functions and parse errors that movie authors write,
// checked by what the scripts print.

#include "host/MessageWindow.h"
#include "host/script/ScriptInterpreter.h"
#include "tests/support/Shell.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Loads the script as "movie" and calls its `test` handler, answering what the window holds as
// lines. A script that fails to parse is never called, so the parse error is all its window holds.
// Window, host and interpreter are made anew for each run, so no variable, list or delimiter
// setting passes from one script to the next.
std::vector<std::string> RunScript(const std::string& script, uint64_t seed = 1) {
    THostMessageWindow window;
    host::TScriptHost movie;
    host::TScriptInterpreter interpreter(window, movie);
    // Bounds the instructions a script may run, so that a loop without an end cannot hold up the
    // tests.
    interpreter.SetLimits({.Instructions = 1000000});
    // The seed is set before the script runs, so that scripts which call random() print the same
    // on each run.
    interpreter.SetRandomSeed(seed);
    if (interpreter.LoadScript("movie", script)) {
        interpreter.Call("test");
    }
    return testsupport::Lines(window.Text());
}

// One script with the lines it must print, used for results, runtime errors and parse errors
// alike.
struct TCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters and
    // digits.
    const char* Name;
    // Needs a handler called `test`, unless the case is about a parse error. Error messages count
    // lines from 1 at the start of this text, so adding or removing a "\n" shifts the line number
    // in the expected message.
    std::string Script;
    // One element for each window line. `put` writes "-- " and then the value: strings in quotes,
    // integers bare, floats with four decimals. A runtime error ends the script, so its message
    // comes last, after what was printed before it. RETURN is "\r" and stays inside an element:
    // `"1 2" & RETURN & "3 4"` with its last word replaced by x is the one element "1 2\r3 x".
    std::vector<std::string> Expected;
};

// Many cases tell two readings apart. `1 or 0 and 0` is 1 only if `and` binds tighter, since (1 or
// 0) and 0 is 0. `1 + 2 & 3` gives "33", as the sum is taken before the text is joined. Words are
// split at runs of blanks, so word 3 of "one two  three" is "three", but items at each delimiter,
// so item 3 of "a,b,,c" is empty and item 4 is "c". Integers wrap: 2147483647 + 1 held in
// variables is -2147483648, while the literal 2147483648 is a float.
const TCase Cases[] = {
    {"CaseOfWithOtherwise",
     "on test\n repeat with x in [1, 2, 3, \"b\", 9]\n  case x of\n   1: put \"one\"\n"
     "   2, 3:\n    put \"two or three\"\n    put x\n   \"B\": put \"bee\"\n   otherwise\n"
     "    put \"other\"\n  end case\n end repeat\n case 5 of\n  4: put 4\n end case\nend",
     {"-- \"one\"", "-- \"two or three\"", "-- 2", "-- \"two or three\"", "-- 3", "-- \"bee\"",
      "-- \"other\""}},
    {"PutIntoAfterBefore",
     "on test\n put \"b\" into s\n put \"c\" after s\n put \"a\" before s\n put s\n"
     " put 1 after n\n put n\n x = 5\n put \"!\" after x\n put x\nend",
     {"-- \"abc\"", "-- \"1\"", "-- \"5!\""}},
    {"CopiesOfAStringKeepTheirTextWhenOneChanges",
     "on test\n s = \"ab\"\n t = s\n l = [s]\n g = s\n s = s & \"c\"\n put \"d\" after t\n"
     " put \"X\" into char 1 of s\n keep s\n put s\n put t\n put l\n put g\nend\n"
     "on keep v\n v = v & \"!\"\n put v\nend",
     {"-- \"Xbc!\"", "-- \"Xbc\"", "-- \"abd\"", "-- [\"ab\"]", "-- \"ab\""}},
    {"OneLineIfInABlockIfBeforeElse",
     "on test\n repeat with i = 1 to 2\n  if i = 1 then\n   if TRUE then put \"inner\"\n"
     "  else\n   put \"outer else\"\n  end if\n end repeat\nend",
     {"-- \"inner\"", "-- \"outer else\""}},
    {"ChunksRead",
     "on test\n s = \"one two  three\" & RETURN & \"a,b,,c\" & RETURN & \"last line\"\n"
     " put char 2 of s\n put char 1 to 3 of s\n put word 3 of s\n put word 2 to 3 of s\n"
     " put line 2 of s\n put item 3 of line 2 of s\n put item 4 of line 2 of s\n"
     " put word 2 of line 3 of s\n put char 2 of word 2 of s\n put the last word of s\n"
     " put the number of words in s\n put the number of lines in s\n"
     " put the number of items in line 2 of s\n put the number of chars in \"abc\"\n"
     " put word 9 of s\n put char 0 of s\n put the number of items in EMPTY\n"
     " put the last item of \"x,y\"\nend",
     {"-- \"n\"", "-- \"one\"", "-- \"three\"", "-- \"two  three\"", "-- \"a,b,,c\"", "-- \"\"",
      "-- \"c\"", "-- \"line\"", "-- \"w\"", "-- \"line\"", "-- 6", "-- 3", "-- 4", "-- 3",
      "-- \"\"", "-- \"\"", "-- 0", "-- \"y\""}},
    {"ItemDelimiter",
     "on test\n put the itemDelimiter\n the itemDelimiter = \";\"\n put item 2 of \"a;b,c\"\n"
     " set the itemDelimiter to \",\"\n put item 2 of \"a;b,c\"\nend",
     {"-- \",\"", "-- \"b,c\"", "-- \"c\""}},
    {"ChunksWritten",
     "on test\n s = \"a,b,c\"\n put \"X\" into item 2 of s\n put s\n put \"!\" after item 3 of s\n"
     " put s\n put \"z\" into item 5 of s\n put s\n delete item 1 of s\n put s\n"
     " delete the last item of s\n put s\n w = \"the quick brown fox\"\n delete word 2 of w\n"
     " put w\n put \"red\" into word 2 of w\n put w\n delete word 3 of w\n put w\n"
     " t = \"hello\"\n put \"J\" into char 1 of t\n delete char 2 to 3 of t\n put t\n"
     " l = \"1 2\" & RETURN & \"3 4\"\n put \"x\" into word 2 of line 2 of l\n put l\n"
     " e = EMPTY\n put \"b\" into item 2 of e\n put e\n char 1 of t = \"Q\"\n put t\nend",
     {"-- \"a,X,c\"", "-- \"a,X,c!\"", "-- \"a,X,c!,,z\"", "-- \"X,c!,,z\"", "-- \"X,c!,\"",
      "-- \"the brown fox\"", "-- \"the red fox\"", "-- \"the red\"", "-- \"Jlo\"",
      "-- \"1 2\r3 x\"", "-- \",b\"", "-- \"Qlo\""}},
    // Delimiters are those of the chunk's container, empty chunks are chunks, and a text that
    // ends in a line break has its next line begun.
    {"ChunksWrittenInTheirContainer",
     "on test\n s = \"a,b\" & RETURN & \"c\"\n delete item 2 of line 1 of s\n put s\n"
     " s = \"a b\" & RETURN & \"c\"\n delete word 2 of line 1 of s\n put s\n"
     " s = \"a,,b\"\n delete item 2 of s\n put s\n"
     " s = \"a\" & RETURN & RETURN & \"b\"\n delete line 2 of s\n put s\n"
     " s = \"a\" & RETURN\n put \"x\" into line 2 of s\n put s\n"
     " s = \"a\"\n put \"x\" into item 2 of line 3 of s\n put s\n"
     " put item 2 of line 3 of s\nend",
     {"-- \"a\rc\"", "-- \"a\rc\"", "-- \"a,b\"", "-- \"a\rb\"", "-- \"a\rx\"", "-- \"a\r\r,x\"",
      "-- \"x\""}},
    // A string that reads as a number is that number beside a number, in case and comparisons.
    {"NumeralsBesideNumbers",
     "on test\n repeat with x in [\"2\", \" 3\", \"2x\"]\n  case x of\n   1, 2: put \"two\"\n"
     "   3: put \"three\"\n   otherwise put \"other\"\n  end case\n end repeat\n"
     " put \"5\" = 5.0\n put 5 <> \"5\"\n put \"abc\" = 0\n put \"10\" > 9\n put \"10\" > \"9\"\n"
     " put getPos([1, 2], \"2\")\nend",
     {"-- \"two\"", "-- \"three\"", "-- \"other\"", "-- 1", "-- 0", "-- 0", "-- 1", "-- 0",
      "-- 2"}},
    {"ParametersAndTheResult",
     "on test\n f 1, 2, 3\n f\n g 4\n put the result\n put value(\"1 + 2 * 3\")\n"
     " put value(\"[1, 2]\")\n put value(\"twice(4)\")\n put value(\"nothing here\")\n"
     " put value(\"unknownWord\")\nend\n"
     "on f a\n put the paramCount && param(1) && param(3) && voidP(param(4))\nend\n"
     "on g x\n return x * 10\nend\non twice n\n return n * 2\nend",
     {"-- \"3 1 3 1\"", "-- \"0   1\"", "-- 40", "-- 7", "-- [1, 2]", "-- 8", "-- <Void>",
      "-- <Void>"}},
    {"StringsThatReadAsNumbers",
     "on test\n put \"5\" + 1\n put \"2.5\" * 2\n put 10 - \" 4 \"\n put \"7\" / 2\n"
     " put \"x\" + 1\nend",
     {"-- 6", "-- 5.0000", "-- 6", "-- 3",
      "Script error in movie, line 6: + needs numbers, not a string"}},
    {"TextFunctions",
     "on test\n put offset(\"LO\", \"hello\") && offset(\"z\", \"hello\")\n"
     " put numToChar(65) & charToNum(\"a\")\n put sqrt(16) && power(2, 10)\n"
     " put charToNum(EMPTY)\nend",
     {"-- \"4 0\"", "-- \"A97\"", "-- \"4.0000 1024.0000\"", "-- 0"}},
    {"ListFunctions",
     "on test\n l = [3, \"b\", 1, \"a\"]\n l2 = [3, 1, 2]\n sort l2\n put l2\n"
     " put getPos(l, 1) && getPos(l, 9) && getOne(l, \"B\") && getLast(l)\n"
     " p = [#b: 2, #a: 1]\n put getOne(p, 1) && getPos(p, 2) && findPos(p, #a) &&"
     " voidP(findPos(p, #z)) && getPropAt(p, 2)\n sort p\n put p\n d = duplicate([1, [2]])\n"
     " e = d\n f = d.duplicate()\n append d[2], 3\n put e && f\n deleteOne l, \"b\"\n"
     " addAt l, 1, 0\n put l\n deleteProp p, #a\n put p\n l.deleteProp(1)\n put l\n"
     " put getLast([])\nend",
     {"-- [1, 2, 3]", "-- \"3 0 2 a\"", "-- \"a 1 2 1 a\"", "-- [#a: 1, #b: 2]",
      "-- \"[1, [2, 3]] [1, [2]]\"", "-- [0, 3, 1, \"a\"]", "-- [#b: 2]", "-- [3, 1, \"a\"]",
      "-- <Void>"}},
    {"AlertBeepNothing",
     "on test\n alert \"careful\"\n beep\n nothing\n put \"on\"\nend",
     {"Alert: careful", "-- \"on\""}},

    {"SumsOfVariablesAssignedAndReturned",
     "on test\n a = 2147483647\n b = a + 1\n put b\n c = \"5\"\n d = c * 2\n put d\n"
     " e = 1.5\n e = e + 1\n put e\n put f(3) && f(-3)\n put late()\nend\n"
     "on f n\n return n * 2\nend\non late\n x = z + 1\n z = 1\nend",
     {"-- -2147483648", "-- 10", "-- 2.5000", "-- \"6 -6\"",
      "Script error in movie, line 18: variable z has no value"}},
    // Operators whose binding the tests pin.
    {"Precedence",
     "on test\n put 1 or 0 and 0\n put (1 or 0) and 0\n put \"a\" & \"b\" = \"ab\"\n"
     " put \"x\" && \"y\" = \"x y\"\n put 1 + 2 & 3\n put \"ab\" < \"abc\"\n put \"abc\" < \"ab\"\n"
     " put \"B\" > \"a\"\nend",
     {"-- 1", "-- 0", "-- 1", "-- 1", "-- \"33\"", "-- 1", "-- 0", "-- 1"}},
    {"IntegerRange",
     "on test\n put 2147483647\n put ilk(2147483647)\n put 2147483648\n put ilk(2147483648)\n"
     " put ilk(value(\"2147483647\")) && ilk(value(\"2147483648\"))\n put the maxInteger\n"
     "end",
     {"-- 2147483647", "-- #integer", "-- 2147483648.0000", "-- #float", "-- \"integer float\"",
      "-- 2147483647"}},

    // Parse errors name the construct.
    {"MissingEndIfNamesItsLine",
     "on test\n put 1\n if 1 then\n  put 2\n repeat with i = 1 to 2\n end repeat\nend",
     {"Script error in movie, line 7: `end if` expected for the `if` on line 3, not `end`"}},
    {"EndIfMissingAtTheEnd",
     "on test\n if 1 then\n  put 2\n",
     {"Script error in movie, line 4: `end if` expected for the `if` on line 2"}},
    {"CaseNeedsOf",
     "on test\n case 1\n end case\nend",
     {"Script error in movie, line 2: `case` needs `of`"}},
    {"IfNeedsThen",
     "on test\n if 1\n end if\nend",
     {"Script error in movie, line 2: `if` needs `then`"}},
    {"RepeatNeedsTo",
     "on test\n repeat with i = 1 2\n end repeat\nend",
     {"Script error in movie, line 2: `repeat with ... =` needs `to`"}},
    {"ElseWithoutIf",
     "on test\n put 1\n else\nend",
     {"Script error in movie, line 3: `else` without its `if`"}},
    {"CaseValueBeforeStatements",
     "on test\n case 1 of\n  put 1\n end case\nend",
     {"Script error in movie, line 3: `case` needs a value and : before its statements"}},
    {"MissingEndCase",
     "on test\n case 1 of\n  1: put 1\nend",
     {"Script error in movie, line 4: `end case` expected for the `case` on line 2, not `end`"}},
    {"PutIntoNeedsATarget",
     "on test\n put 1 into 2\nend",
     {"Script error in movie, line 2: `put ... into` needs a variable or a chunk"}},
};

// Holds no state of its own, since RunScript builds all that a case needs.
class ScriptStatements : public testing::TestWithParam<TCase> {};

// Compares the whole output, so a line too many fails a case just as a missing one does. This
// matters for `case 5 of` with only a branch for 4, which must print nothing.
TEST_P(ScriptStatements, PrintTheExpectedLines) {
    EXPECT_EQ(RunScript(GetParam().Script), GetParam().Expected);
}

// Names each test by its case instead of its index, so a failure points at the case and stays
// valid when the table is reordered.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptStatements, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The script prints two lines. The first gives the lowest and highest of 200 draws from random(6),
// the second three draws from random(1000) that serve as a fingerprint of the seed.
TEST(ScriptRandom, IsTheSameForTheSameSeedAndInRange) {
    const std::string script = "on test\n l = []\n repeat with i = 1 to 200\n"
                               "  append l, random(6)\n end repeat\n put min(l) && max(l)\n"
                               " put [random(1000), random(1000), random(1000)]\nend";
    const auto first = RunScript(script, 7);
    EXPECT_EQ(first, RunScript(script, 7));
    // The two runs can differ only in the second line, as the first is the same for any seed that
    // draws both 1 and 6. Three draws of 1000 have 10^9 outcomes, so seeds 7 and 8 agreeing by
    // chance is very unlikely.
    EXPECT_NE(first, RunScript(script, 8));
    // Stops the test here if a line is missing, as first[0] would otherwise read past the end.
    ASSERT_EQ(first.size(), 2u);
    // Shows that both ends of the range are reached and not passed. A given face stays away from
    // 200 draws with a chance of (5/6)^200, about 10^-16.
    EXPECT_EQ(first[0], "-- \"1 6\"");
}

} // namespace

namespace {

// Loads the named scripts into one interpreter in the order given, then calls `test`. The name in
// each pair is the one that `script "..."` looks up. Unlike RunScript it calls `test` even when a
// script did not load, and the load error then stands in the lines ahead of what the call prints.
std::vector<std::string>
RunWithScripts(const std::vector<std::pair<std::string, std::string>>& scripts) {
    THostMessageWindow window;
    host::TScriptHost movie;
    host::TScriptInterpreter interpreter(window, movie);
    interpreter.SetLimits({.Instructions = 1000000});
    for (const auto& [name, text] : scripts) {
        interpreter.LoadScript(name, text);
    }
    interpreter.Call("test");
    return testsupport::Lines(window.Text());
}

// Follows one object, b, whose ancestor is an animal made with 2 legs. Setting me.sound in bird
// reaches the ancestor's property, since bird declares none, so describe, found only in animal,
// prints "2 tweet". speak is in both: bird's runs first and asks the ancestor itself.
TEST(ScriptParentScripts, ObjectsKeepPropertiesAndPassMessagesToTheirAncestors) {
    const auto lines = RunWithScripts({
        {"animal",
         "property legs, sound\non new me, n\n legs = n\n sound = \"...\"\n return me\nend\n"
         "on describe me\n return legs && sound\nend\non speak me\n return sound\nend"},
        {"bird", "property ancestor, wings\non new me\n ancestor = new(script \"animal\", 2)\n"
                 " wings = 2\n me.sound = \"tweet\"\n return me\nend\n"
                 "on speak me\n return \"bird says\" && ancestor.speak()\nend\n"
                 "on fly me, height\n put \"flying to\" && height\nend"},
        {"movie", "on test\n b = new(script \"bird\")\n put b.describe()\n put speak(b)\n"
                  " b.fly(10)\n call(#fly, [b, 5], 3)\n put b.wings && b.legs\n b.legs = 1\n"
                  " put the legs of b\n put ilk(b)\n put new(script \"animal\", 4).describe()\n"
                  " put b.swim()\nend"},
    });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "-- \"2 tweet\"", "-- \"bird says tweet\"", "-- \"flying to 10\"",
                         "-- \"flying to 3\"", "-- \"2 2\"", "-- 1", "-- #object", "-- \"4 ...\"",
                         "Script error in movie, line 12: an object has no method swim"}));
}

// Checks two lookups that must fail: a script name that was not loaded, and a parent script's
// handler called by its bare name from the movie.
TEST(ScriptParentScripts, HandlersOfAParentScriptAreNotTheMovies) {
    const auto lines = RunWithScripts({
        {"thing", "property n\non new me\n return me\nend\non helper me\n return 1\nend"},
        {"movie", "on test\n put new(script \"nothing\")\nend"},
    });
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Script error in movie, line 2: no script is named \"nothing\""});
    // Here `helper` does exist in "thing", so the error shows that the bare call does not search
    // parent scripts. Such a handler is reached through an object made from its script.
    EXPECT_EQ(RunWithScripts({{"thing", "property n\non helper me\n return 1\nend"},
                              {"movie", "on test\n helper\nend"}}),
              std::vector<std::string>{"Script error in movie, line 2: unknown handler helper"});
}

} // namespace

namespace {

// Copies of a string share it until one is changed: a script may keep 100000 copies of an 8 MiB
// string, but one that keeps copies of its own (made, or changed after copying) ends with a
// script error once what it keeps passes the bound, long before the system would run out of
// memory.
TEST(ScriptMemory, CopiesOfALargeStringReachTheBoundOnceTheyAreTheirOwn) {
    // Doubling "x" 23 times gives 2^23 bytes, 8 MiB. The text stops after `to `, so each case's
    // Loop starts with its own repeat count.
    const std::string big = "on test\n s = \"x\"\n repeat with i = 1 to 23\n  s = s & s\n"
                            " end repeat\n l = []\n repeat with i = 1 to ";
    // The bound of 256 MiB holds 32 strings of 8 MiB, so 100 rounds that each keep a string of
    // their own must fail. The first two cases keep 100000 and 1000000 references to one string,
    // which would pass the bound thousands of times over if each were charged in full. The last
    // three make their own string in three ways: by joining, by `put after` on a copy, and by
    // assigning a join back to the copy.
    const struct {
        std::string Loop;
        bool Fails;
    } cases[] = {
        {"100000\n  add l, s\n end repeat\n put count(l)\nend", false},
        // Copies that add no bytes are charged as such, not measured again every few adds.
        {"1000000\n  add l, s\n  x = s\n end repeat\n put count(l)\nend", false},
        {"100\n  add l, s & i\n end repeat\nend", true},
        {"100\n  t = s\n  put i after t\n  add l, t\n end repeat\nend", true},
        {"100\n  t = s\n  t = t & i\n  add l, t\n end repeat\nend", true},
    };
    for (const auto& [loop, fails] : cases) {
        THostMessageWindow window;
        host::TScriptHost movie;
        host::TScriptInterpreter interpreter(window, movie);
        // Leaves the memory bound at its default and allows enough instructions for the case with
        // 1000000 rounds, so that the instruction limit does not end a script first.
        interpreter.SetLimits({.Instructions = 50'000'000});
        // The `after` handler is loaded together with `test`, so that both run in the same
        // interpreter, one after the other. It starts with a line break because Loop ends in `end`
        // without one.
        ASSERT_TRUE(interpreter.LoadScript(
            "movie", big + loop +
                         "\non after\n l = []\n repeat with i = 1 to 1000\n  add l, \"short\"\n"
                         " end repeat\n put count(l)\nend"));
        EXPECT_EQ(interpreter.Call("test").Failed, fails) << loop << window.Text();
        // A failure must come from the memory bound and not from some other error, and a script
        // that succeeds must not print the message either.
        EXPECT_EQ(window.Text().find("keep take more than 256 MiB") != std::string::npos, fails)
            << loop << window.Text();
        // What a failed call held is gone with its frame: the next call starts afresh.
        EXPECT_FALSE(interpreter.Call("after").Failed) << loop << window.Text();
    }
}

// Strings kept in variables, objects and property lists (as values or as keys), and lists that
// value() spells from a short text, are charged too: each script passes a 1 MiB bound with 64 KiB
// strings.
TEST(ScriptMemory, WhatIsKeptOutsideListsReachesTheBound) {
    // Sixteen doublings give 2^16 bytes, 64 KiB, so 16 such strings fill the 1 MiB bound and 40
    // rounds pass it well.
    const std::string big = "on test\n s = \"x\"\n repeat with i = 1 to 16\n  s = s & s\n"
                            " end repeat\n l = []\n";
    // Each script keeps its strings in another place: in the variables of 40 nested calls that are
    // all still running, in an object's property, in a property list's value, in the items that
    // value() makes, and in a property list's keys. In the fourth, the text of 8001 zeros is about
    // 16 KB, so 40 times that is still below 1 MiB. Only charging for the 320040 items of the
    // lists themselves passes the bound.
    const std::vector<std::string> scripts = {
        big + " deep 1, s\nend\non deep n, s\n x = s & n\n if n < 40 then deep n + 1, s\nend",
        big + " repeat with i = 1 to 40\n  o = new(script \"parent\")\n  o.data = s & i\n"
              "  add l, o\n end repeat\nend",
        big + " repeat with i = 1 to 40\n  p = [#a: 1]\n  setProp p, #a, s & i\n  add l, p\n"
              " end repeat\nend",
        big + " t = \"[0\"\n repeat with i = 1 to 8000\n  put \",0\" after t\n end repeat\n"
              " put \"]\" after t\n repeat with i = 1 to 40\n  add l, value(t)\n end repeat\nend",
        big + " p = [:]\n repeat with i = 1 to 40\n  p[s & i] = i\n end repeat\nend",
    };
    for (const std::string& script : scripts) {
        THostMessageWindow window;
        host::TScriptHost movie;
        host::TScriptInterpreter interpreter(window, movie);
        // 1u << 20 is the 1 MiB that the expected message names. The high instruction limit leaves
        // memory as the bound that is met first.
        interpreter.SetLimits({.Instructions = 50'000'000, .MemoryBytes = 1u << 20});
        // Loaded for every script, though only the second one makes objects from it.
        ASSERT_TRUE(interpreter.LoadScript("parent", "property data\non new me\n return me\nend"));
        ASSERT_TRUE(interpreter.LoadScript("movie", script)) << window.Text();
        EXPECT_TRUE(interpreter.Call("test").Failed) << script;
        // Checks the reason as well, since a script with a mistake in it would also end as Failed.
        EXPECT_NE(window.Text().find("keep take more than 1 MiB"), std::string::npos)
            << script << window.Text();
    }
}

} // namespace

namespace {

// A chunk word that is a name after all is not tried again at each retry: 30 unclosed
// `word (` fail at once rather than in 2^30 attempts.
TEST(ScriptChunks, UnclosedNestedChunksFailToParseAtOnce) {
    // Builds `put word (word (word (... 1` with 30 parentheses opened and none closed. Each `word
    // (` can be read as a chunk or as a call of something named word. Trying both readings anew at
    // each level would double the work 30 times.
    std::string line = " put ";
    for (int i = 0; i < 30; ++i) {
        line += "word (";
    }
    EXPECT_EQ(RunScript("on test\n" + line + "1\nend"),
              (std::vector<std::string>{"Script error in movie, line 2: expected )"}));
}

// Hostile positions and items that cannot be compared end in a script error or nothing, with
// the values as they were.
TEST(ScriptChunks, HostilePositionsAndUnsortableListsFailCleanly) {
    // Reading past the end is cut to what is there: chars 2 to 2000000000 of "a,b" are ",b". A
    // word at a negative position is empty. Writing is different, as item 2000000000 would first
    // need nearly two billion commas, so it is refused with an error.
    EXPECT_EQ(RunScript("on test\n s = \"a,b\"\n put char 2 to 2000000000 of s\n"
                        " put word -5 of s\n put \"x\" into item 2000000000 of s\nend"),
              (std::vector<std::string>{"-- \",b\"", "-- \"\"",
                                        "Script error in movie, line 5: the string is too long"}));
    // A symbol and an integer have no order between them, so the sort ends with an error on its
    // own line, 3.
    EXPECT_EQ(RunScript("on test\n l = [2, #a, 1]\n sort l\nend\n"),
              std::vector<std::string>{
                  "Script error in movie, line 3: cannot compare a symbol with an integer"});
    // A list of mixed kinds can be kept and printed; only an operation that needs an order or a
    // number complains. The sqrt message names the kind of the argument, an integer for -1, and
    // not its value.
    EXPECT_EQ(
        RunScript("on test\n l = [2, [1], 1]\n if 1 then\n  put l\n end if\n"
                  " put sqrt(-1)\nend\n"),
        (std::vector<std::string>{
            "-- [2, [1], 1]",
            "Script error in movie, line 6: sqrt needs a number not below 0, not an integer"}));
}

} // namespace

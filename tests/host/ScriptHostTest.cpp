// The interpreter as the player drives it: objects, the movie's hooks, events, limits, and the
// values that cross into the host's value service.

#include "host/Host.h"
#include "host/HostCallPath.h"
#include "host/ListSyntax.h"
#include "host/script/ScriptInterpreter.h"
#include "platform/Clock.h"
#include "tests/support/Shell.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using host::TScriptAnswer;
using host::TSymbol;
using host::TValue;

// SymbolOf makes a symbol of the name first, so two symbols are compared and not their spellings.
bool Is(TSymbol symbol, const char* name) {
    return symbol == host::SymbolOf(name);
}

// A module's object as the host's call path reaches it: Sum adds the integers after `self`.
struct TModuleObject {
    // Borrowed from the host; the object is built on the stack for one call and reads and writes
    // values through it.
    THostValues& Values;

    TResult GetProp(TMoaMmSymbol, TMoaMmValue*) { return ResultFailed; }
    TResult SetProp(TMoaMmSymbol, const TMoaMmValue*) { return ResultFailed; }
    // Goes through the arguments once and writes `result` after the last one, so a refused
    // argument leaves no partial sum behind.
    TResult CallFunction(TMoaMmSymbol, int32_t count, TMoaMmValue* arguments, TMoaMmValue* result) {
        int32_t sum = 0;
        // Slot 0 holds `self`, which is no integer. Sum(1, 2, 3) arrives with a count of 4 and
        // gives 6; Sum() arrives with a count of 1, skips the loop and gives 0.
        for (int32_t i = 1; i < count; ++i) {
            int32_t number = 0;
            if (Values.ValueToInteger(&arguments[i], &number) != ResultOk) {
                return ResultFailed;
            }
            sum += number;
        }
        return Values.IntegerToValue(sum, result);
    }
};

// An object of the fake movie: properties kept by symbol; a few methods.
class TFakeObject final : public host::IScriptObject {
public:
    // The kind starts or completes the error texts, as in "sprite has no property #unheardOf", so
    // the tests depend on its wording.
    explicit TFakeObject(std::string kind) : Kind(std::move(kind)) {}

    // A property that was never set is a failure and not a void value; the interpreter turns that
    // failure into a script error.
    TScriptAnswer GetProperty(TSymbol property) override {
        const auto found = Properties.find(property);
        if (found == Properties.end()) {
            return TScriptAnswer::Fail(Kind + " has no property #" + host::SymbolName(property));
        }
        return TScriptAnswer::Ok(found->second);
    }

    // Adds the property or replaces its value. The refusal of #locked comes before the map is
    // touched, so a refused assignment changes nothing.
    TScriptAnswer SetProperty(TSymbol property, const TValue& value) override {
        if (Is(property, "locked")) {
            return TScriptAnswer::Fail("#locked of a " + Kind + " cannot be set");
        }
        Properties[property] = value;
        return TScriptAnswer::Ok();
    }

    // A method exists only while the pointer it needs is set. Without Values or Events the call
    // falls through to the last line and fails like an unknown method.
    TScriptAnswer CallMethod(TSymbol method, std::span<const TValue> arguments) override {
        if (Is(method, "Sum") && Values) {
            // Through the host's call path into a module's object, in host values.
            TModuleObject module{*Values};
            // Self goes in ahead of the script's arguments, which is why the module starts adding
            // at index 1.
            const THostAnswer answer = HostCall(*Values, &module, method, Self, arguments);
            if (answer.Result != ResultOk) {
                return TScriptAnswer::Fail("Sum takes integers");
            }
            return TScriptAnswer::Ok(answer.Value);
        }
        if (Is(method, "Progress") && Events) {
            // As a recorder exporting: events reach the movie before the call returns.
            for (int32_t percent : {50, 100}) {
                // Enters the interpreter again while the handler that called Progress is still
                // running. The outcome is dropped, so an error in the event's handler does not
                // make Progress fail.
                Events->SendEvent("EncodeProgress", std::vector{Self, TValue::Integer(percent)});
            }
            return TScriptAnswer::Ok(TValue::Integer(1));
        }
        return TScriptAnswer::Fail(Kind + " does not handle #" + host::SymbolName(method));
    }

    std::string Kind;
    // Tests may fill this directly to give an object a property before a script runs.
    std::map<TSymbol, TValue> Properties;
    // Not owned. Null leaves Sum unhandled; the value test sets it for the recorder.
    THostValues* Values = nullptr;
    // Not owned. Null leaves Progress unhandled; the fixture sets it for the sprites.
    host::TScriptInterpreter* Events = nullptr;
    // The value by which scripts hold this object. TFakeMovie::Object finds the object by
    // comparing with it, so it must be unique within the movie.
    TValue Self;
};

// Two references differ exactly when their tags differ, as the other seven bytes are fixed.
host::THostReference Reference(uint8_t tag) {
    return {'o', 'b', 'j', tag, 0, 0, 0, 0};
}

// Scripts hold references, not pointers: Sprite, Member and New hand out an object's Self, and
// Object leads from that value back to the object when a property or method is used. The other
// hooks keep what they were told in plain fields, which the tests read afterwards.
class TFakeMovie final : public host::TScriptHost {
public:
    TFakeMovie() {
        // The tag equals the channel, while the index is one less: channel 2 is Sprites[1] with
        // tag 2.
        for (uint8_t channel = 1; channel <= 2; ++channel) {
            Sprites.emplace_back("sprite");
            Sprites.back().Self = TValue::Reference(Reference(channel));
        }
        // Tag 9 has to stay apart from the sprites' tags. Object looks through the sprites first,
        // so a shared tag would hide the recorder.
        Recorder.Self = TValue::Reference(Reference(9));
        Recorder.Properties[host::SymbolOf("name")] = TValue::String("rec");
    }

    // Answers a borrowed pointer, or null for a value that is none of the movie's objects, such as
    // a plain integer.
    host::IScriptObject* Object(const TValue& value) override {
        for (TFakeObject& sprite : Sprites) {
            if (value == sprite.Self) {
                return &sprite;
            }
        }
        return value == Recorder.Self ? &Recorder : nullptr;
    }
    // The recorder is found by the fixed text "rec" or by number 1, not by its #name property, so
    // it can still be found after a script renames it.
    TScriptAnswer Member(std::span<const TValue> arguments) override {
        if (arguments[0] == TValue::String("rec") || arguments[0] == TValue::Integer(1)) {
            return TScriptAnswer::Ok(Recorder.Self);
        }
        return TScriptAnswer::Fail("no member " + host::PrintValue(arguments[0]));
    }
    TScriptAnswer Sprite(int32_t channel) override {
        // Channels count from 1. With two sprites, 1 and 2 pass, while 0 and 9 fail before the
        // index is formed.
        if (channel < 1 || channel > static_cast<int32_t>(Sprites.size())) {
            return TScriptAnswer::Fail("no sprite " + std::to_string(channel));
        }
        return TScriptAnswer::Ok(Sprites[channel - 1].Self);
    }
    // Makes no new object: the type's name is noted for the test and the recorder is handed out,
    // so `put m.name` after new() prints "rec".
    TScriptAnswer New(TSymbol type, std::span<const TValue>) override {
        Created.push_back(host::SymbolName(type));
        return TScriptAnswer::Ok(Recorder.Self);
    }
    TScriptAnswer Frame() override { return TScriptAnswer::Ok(TValue::Integer(FrameNumber)); }
    TScriptAnswer GoToFrame(const TValue& frame) override {
        // A frame that is not an integer is refused before FrameNumber changes, so the movie stays
        // where it was.
        if (!frame.AsInteger()) {
            return TScriptAnswer::Fail("no frame " + host::PrintValue(frame));
        }
        FrameNumber = *frame.AsInteger();
        return TScriptAnswer::Ok();
    }
    // Counts the calls, so a test can tell one report of a halt from several.
    void Halt() override { ++Halts; }
    int64_t Milliseconds() override { return Clock; }
    // An empty optional says that the movie does not know the command, which is different from a
    // failed answer to a known one.
    std::optional<TScriptAnswer> Command(TSymbol name, std::span<const TValue> arguments) override {
        if (!Is(name, "puppetSprite")) {
            return std::nullopt;
        }
        // The arguments are noted as one list in print form: `puppetSprite 1, TRUE` becomes
        // "puppetSprite [1, 1]", because TRUE is the integer 1.
        Commands.push_back("puppetSprite " +
                           host::PrintValue(TValue::List({arguments.begin(), arguments.end()})));
        return TScriptAnswer::Ok();
    }

    // Object hands out addresses of these elements, so the vector must not grow while a script
    // uses them.
    std::vector<TFakeObject> Sprites;
    TFakeObject Recorder{"member"};
    std::vector<std::string> Created;
    std::vector<std::string> Commands;
    int32_t FrameNumber = 1;
    int Halts = 0;
    // Milliseconds, moved by the tests alone, so the time a script prints can be foretold exactly.
    int64_t Clock = 0;
};

// Joins a window, the fake movie and an interpreter. Googletest builds a new fixture for each
// test, so scripts, properties and error counts do not carry over from one test to the next,
// though they do between several Run calls in one test.
class ScriptHost : public testing::Test {
protected:
    ScriptHost() {
        // Bounds a script that would loop without end: it becomes a script error instead of a
        // hanging test.
        Interpreter.SetLimits({.Instructions = 100000});
        for (TFakeObject& sprite : Movie.Sprites) {
            sprite.Events = &Interpreter;
        }
    }

    // Loads the script as "movie" and calls test; answers what the window shows.
    std::vector<std::string> Run(const std::string& script) {
        // An EXPECT, because googletest's ASSERT macros return without a value and cannot be used
        // in a function that answers one.
        EXPECT_TRUE(Interpreter.LoadScript("movie", script));
        // Cleared after loading and before the call, so the lines answered come from this call
        // alone, even when a test calls Run repeatedly.
        Window.Clear();
        Last = Interpreter.Call("test");
        return testsupport::Lines(Window.Text());
    }

    THostMessageWindow Window;
    TFakeMovie Movie;
    // Declared after Window and Movie, which it is built from: members are constructed in this
    // order and destroyed in reverse.
    host::TScriptInterpreter Interpreter{Window, Movie};
    host::TScriptOutcome Last;
};

TEST_F(ScriptHost, ObjectsAnswerPropertiesAndMethods) {
    Movie.Sprites[1].Properties[host::SymbolOf("volume")] = TValue::Integer(3);
    // `s` and sprite(2) are the same object, so the 7 set through one is read through the other.
    // The last line counts the list around the sprite; the sprite itself has no #count.
    EXPECT_EQ(Run("on test\n s = sprite(2)\n put s.volume\n s.volume = 7\n put sprite(2).volume\n"
                  " sprite(1).loc = point(1, 2)\n set sprite(1).blend to 50\n"
                  " put sprite(1).loc && sprite(1).blend\n m = member(\"rec\")\n put m.name\n"
                  " m.name = \"take\"\n put member(1).name\n put [sprite(1)].count\nend"),
              (std::vector<std::string>{"-- 3", "-- 7", "-- \"point(1, 2) 50\"", "-- \"rec\"",
                                        "-- \"take\"", "-- 1"}));
    EXPECT_FALSE(Last.Failed);
}

TEST_F(ScriptHost, WhatAnObjectRefusesIsAScriptError) {
    const std::pair<const char*, const char*> cases[] = {
        {"put sprite(2).unheardOf", "sprite has no property #unheardOf"},
        {"sprite(2).locked = 1", "#locked of a sprite cannot be set"},
        {"sprite(2).fly(1)", "sprite does not handle #fly"},
        {"put sprite(9)", "no sprite 9"},
        {"put member(\"none\")", "no member \"none\""},
        {"go to frame \"end\"", "no frame \"end\""},
        {"put (5).fly()", "an integer has no method fly"},
    };
    for (const auto& [statement, error] : cases) {
        EXPECT_EQ(Run(std::string("on test\n put 0\n ") + statement + "\n put 1\nend"),
                  (std::vector<std::string>{"-- 0", std::string("Script error in movie, line 3: ") +
                                                        error}))
            << statement;
        EXPECT_TRUE(Last.Failed);
    }
}

TEST_F(ScriptHost, MovieHooksReachTheHost) {
    // One tick is a sixtieth of a second: 123456 * 60 / 1000 is 7407.36, printed as 7407.
    Movie.Clock = 123456;
    EXPECT_EQ(Run("on test\n m = new(#QuillonTaper)\n put m.name\n put the frame\n go to frame 3\n"
                  " put the frame\n go to the frame\n puppetSprite 1, TRUE\n"
                  " put the milliseconds && the ticks\nend"),
              (std::vector<std::string>{"-- \"rec\"", "-- 1", "-- 3", "-- \"123456 7407\""}));
    EXPECT_EQ(Movie.Created, std::vector<std::string>{"QuillonTaper"});
    EXPECT_EQ(Movie.FrameNumber, 3);
    EXPECT_EQ(Movie.Commands, std::vector<std::string>{"puppetSprite [1, 1]"});
}

TEST(ScriptClock, TheDefaultClockIsThePlatformClock) {
    // Real time would make the difference between the two calls vary; with the virtual clock it is
    // exactly what AdvanceClock adds.
    platform::UseVirtualClock(true);
    THostMessageWindow window;
    host::TScriptHost platformClock;
    host::TScriptInterpreter interpreter(window, platformClock);
    ASSERT_TRUE(interpreter.LoadScript("movie",
                                       "global gStart\non first\n gStart = the milliseconds\nend\n"
                                       "on second\n put the milliseconds - gStart\nend"));
    // gStart is a global, so the value set in this call is still there for the second one.
    interpreter.Call("first");
    platform::AdvanceClock(1500);
    interpreter.Call("second");
    platform::UseVirtualClock(false);
    EXPECT_EQ(testsupport::Lines(window.Text()), std::vector<std::string>{"-- 1500"});
}

TEST_F(ScriptHost, EventsWithoutAHandlerAreNoError) {
    ASSERT_TRUE(Interpreter.LoadScript(
        "movie", "on RecordFinished me, n\n put n\nend\non sum3 a, b, c\n return a + b + c\nend"));
    // An event may go unhandled in silence, while Call with an unknown name further down fails and
    // prints an error.
    const auto missing = Interpreter.SendEvent("exitFrame");
    EXPECT_FALSE(missing.Found);
    EXPECT_FALSE(missing.Failed);

    // The name differs from the script's in case and still finds the handler.
    const auto event = Interpreter.SendEvent(
        "recordfinished", std::vector{Movie.Sprites[0].Self, TValue::Integer(5)});
    EXPECT_TRUE(event.Found);
    const auto sum = Interpreter.Call(
        "sum3", std::vector{TValue::Integer(1), TValue::Integer(2), TValue::Integer(3)});
    EXPECT_EQ(sum.Result, TValue::Integer(6));

    const auto called = Interpreter.Call("noSuchHandler");
    EXPECT_FALSE(called.Found);
    EXPECT_TRUE(called.Failed);
    EXPECT_EQ(testsupport::Lines(Window.Text()),
              (std::vector<std::string>{"-- 5", "Script error: unknown handler noSuchHandler"}));
    // The unanswered event is not counted; the one error is the failed Call.
    EXPECT_EQ(Interpreter.ErrorCount(), 1u);
}

TEST_F(ScriptHost, EventsSentDuringAMethodRunBeforeItReturns) {
    EXPECT_EQ(Run("on test\n put \"export\"\n put sprite(1).Progress()\n put \"done\"\nend\n"
                  "on EncodeProgress me, percent\n put percent\n if percent = 100 then put me.x\n"
                  "end"),
              (std::vector<std::string>{"-- \"export\"", "-- 50", "-- 100",
                                        "Script error in movie, line 8: sprite has no property #x",
                                        "-- 1", "-- \"done\""}));
    EXPECT_FALSE(Last.Failed);
}

TEST_F(ScriptHost, HaltStopsEveryRunningHandler) {
    // Without the halt, the loop in stopNow would run until the budget is spent. The missing "--
    // 2" shows that the calling handler stopped as well.
    EXPECT_EQ(Run("on test\n put 1\n stopNow\n put 2\nend\non stopNow\n repeat while TRUE\n"
                  "  halt\n end repeat\nend"),
              std::vector<std::string>{"-- 1"});
    EXPECT_TRUE(Last.Halted);
    EXPECT_FALSE(Last.Failed);
    EXPECT_EQ(Movie.Halts, 1);

    // A halt inside an event that a method sent stops the handler that called the method too.
    EXPECT_EQ(Run("on test\n put sprite(1).Progress()\n put \"after\"\nend\n"
                  "on EncodeProgress me, p\n put p\n halt\nend"),
              (std::vector<std::string>{"-- 50"}));
    // Progress takes no notice of the halt and still sends 100, so the single line shows that the
    // interpreter ran no handler for the second event.
    EXPECT_TRUE(Last.Halted);

    // The movie can still call its handlers afterwards (stopMovie).
    EXPECT_EQ(Run("on test\n put \"stopMovie\"\nend"),
              std::vector<std::string>{"-- \"stopMovie\""});
    EXPECT_FALSE(Last.Halted);
}

TEST_F(ScriptHost, LimitsHoldForEachCallFromTheHost) {
    Interpreter.SetLimits({.Instructions = 50, .CallDepth = 10, .StringBytes = 100});
    const std::string script =
        "on test\n repeat with i = 1 to 40\n  n = i\n end repeat\n put n\nend\n"
        "on deep n\n if n > 0 then deep(n - 1)\nend\n"
        "on grow\n s = \"x\"\n repeat while TRUE\n  s = s & s\n end repeat\nend";
    // 40 rounds of two instructions spend the budget; the next call has a budget of its own.
    EXPECT_EQ(Run(script),
              std::vector<std::string>{
                  "Script error in movie, line 3: the budget of 50 instructions is spent"});
    // The same 40 rounds now fit, and `n` keeps the last `i`.
    Interpreter.SetLimits({.Instructions = 1000, .CallDepth = 10, .StringBytes = 100});
    EXPECT_EQ(Run(script), std::vector<std::string>{"-- 40"});
    Window.Clear();
    // deep(9) runs for 9 down to 0, ten nested calls and exactly the limit; deep(10) needs an
    // eleventh.
    EXPECT_FALSE(Interpreter.Call("deep", std::vector{TValue::Integer(9)}).Failed);
    EXPECT_TRUE(Interpreter.Call("deep", std::vector{TValue::Integer(10)}).Failed);
    // The string doubles from 1 to 64 bytes, and the next step to 128 passes the limit of 100.
    EXPECT_TRUE(Interpreter.Call("grow").Failed);
    // However deep the limit on calls, the stack they take is bounded too.
    Interpreter.SetLimits({.Instructions = 0, .CallDepth = 100000, .StackBytes = 16 << 10});
    // 1001 nested calls are far below the depth limit, so it is the 16 KiB of stack that run out.
    EXPECT_TRUE(Interpreter.Call("deep", std::vector{TValue::Integer(1000)}).Failed);
    EXPECT_EQ(testsupport::Lines(Window.Text()),
              (std::vector<std::string>{
                  "Script error in movie, line 8: handler calls nested more than 10 deep",
                  "Script error in movie, line 13: the string is too long",
                  "Script error in movie, line 8: handler calls nested too deeply for the stack"}));
}

TEST_F(ScriptHost, LongStringsSpendTheBudgetByTheirLength) {
    // Each statement copies a mebibyte: a loop of them must not run on for the budget's
    // whole count of statements.
    Interpreter.SetLimits({.Instructions = 1000});
    // One mebibyte, made once by the host and passed in, so building it costs the script nothing.
    const std::vector text{TValue::String(std::string(1 << 20, 'x'))};
    // Ten rounds are a few dozen instructions at most. The budget of 1000 can run out only because
    // the text's length is charged too.
    for (const char* statement : {"t = s & \"y\"", "t = s contains \"y\"", "t = string(s)"}) {
        ASSERT_TRUE(
            Interpreter.LoadScript("movie", std::string("on test s\n repeat with i = 1 to 10\n  ") +
                                                statement + "\n end repeat\n put \"done\"\nend"));
        Window.Clear();
        EXPECT_TRUE(Interpreter.Call("test", text).Failed) << statement;
        EXPECT_EQ(testsupport::Lines(Window.Text()),
                  std::vector<std::string>{
                      "Script error in movie, line 3: the budget of 1000 instructions is spent"})
            << statement;
    }
}

TEST_F(ScriptHost, ScriptsAreReplacedAndUnloadedByName) {
    ASSERT_TRUE(Interpreter.LoadScript("a", "on f\n put \"a\"\nend\non g\n put \"g\"\nend"));
    ASSERT_TRUE(Interpreter.LoadScript("b", "on f\n put \"b\"\nend\non h\nend"));
    // Listed script by script in the order of loading; a handler name found in two scripts appears
    // twice.
    EXPECT_EQ(Interpreter.HandlerNames(), (std::vector<std::string>{"f", "g", "f", "h"}));
    Interpreter.Call("f");

    std::string error;
    // The `put` without a value keeps the script from loading. The old "a" stays in force, as the
    // next call of `f` shows by printing "a" again.
    EXPECT_FALSE(Interpreter.LoadScript("a", "on f\n put\nend", &error));
    EXPECT_EQ(error, "Script error in a, line 2: expected an expression");
    Interpreter.Call("f");

    // Replacing drops `g`, which the new text lacks, but "a" keeps its place ahead of "b": `f`
    // prints "a2".
    ASSERT_TRUE(Interpreter.LoadScript("a", "on f\n put \"a2\"\nend"));
    Interpreter.Call("f");
    EXPECT_FALSE(Interpreter.HasHandler("g"));
    // With "a" gone, the `f` of "b", hidden until now, answers.
    Interpreter.UnloadScript("a");
    Interpreter.Call("f");
    EXPECT_EQ(testsupport::Lines(Window.Text()),
              (std::vector<std::string>{"-- \"a\"", error, "-- \"a\"", "-- \"a2\"", "-- \"b\""}));
}

// A host command that replaces the script whose handler is running.
class TReloadingMovie final : public host::TScriptHost {
public:
    // Takes every command name, so the `reload` in the script needs no check.
    std::optional<TScriptAnswer> Command(TSymbol, std::span<const TValue>) override {
        Interpreter->LoadScript("movie", "on test\n put \"new\"\nend");
        return TScriptAnswer::Ok();
    }
    host::TScriptInterpreter* Interpreter = nullptr;
};

TEST(ScriptReload, AScriptReplacedWhileItRunsFinishesItsHandler) {
    THostMessageWindow window;
    TReloadingMovie movie;
    host::TScriptInterpreter interpreter(window, movie);
    // Set afterwards because each needs the other: the interpreter is built with the movie. It
    // must be set before a script uses a command.
    movie.Interpreter = &interpreter;
    ASSERT_TRUE(interpreter.LoadScript("movie", "on test\n reload\n put [\"old\", 1]\nend"));
    // The first call replaces the script in its first statement and must still print its own list
    // from the old text; the second call finds the new handler.
    interpreter.Call("test");
    interpreter.Call("test");
    EXPECT_EQ(testsupport::Lines(window.Text()),
              (std::vector<std::string>{"-- [\"old\", 1]", "-- \"new\""}));
}

TEST(ScriptValues, CallsIntoTheHostLeaveNoValueBehind) {
    // Declared after the host, whose value service the recorder borrows, so it is destroyed first.
    THost host;
    THostMessageWindow& window = host.MessageWindow();
    TFakeMovie movie;
    movie.Recorder.Values = &host.Values();
    host::TScriptInterpreter interpreter(window, movie);
    ASSERT_TRUE(interpreter.LoadScript(
        "movie",
        "on test\n m = member(1)\n put m.Sum(1, 2, 3)\n put m.Sum()\n put m.Sum(1, \"a\")\n"
        "end\non loop\n repeat with i = 1 to 100\n  put member(1).Sum(i, [i])\n end repeat\nend"));
    interpreter.Call("test");
    interpreter.Call("loop");
    EXPECT_EQ(testsupport::Lines(window.Text()),
              (std::vector<std::string>{"-- 6", "-- 0",
                                        "Script error in movie, line 5: Sum takes integers",
                                        "Script error in movie, line 9: Sum takes integers"}));
    // Arguments converted for a refused call have to be released as well as those of a successful
    // one.
    EXPECT_EQ(host.Values().LiveCount(), 0u) << testing::PrintToString(host.Values().LeakReport());
    host.CloseModules();
    EXPECT_TRUE(host.Reports().empty()) << testing::PrintToString(host.Reports());
}

} // namespace

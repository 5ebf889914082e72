// Script classes: function tables, the method table text and the call path, through the host's
// call path and the real entry points.

#include "host/Host.h"
#include "host/HostScriptXtra.h"
#include "tests/xtra/FrameworkModule.h"
#include "xtra/DXScript.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using host::TValue;

constexpr TGUID PlayerID = MakeGUID("{3B1F0C2E-7A44-4D9B-9E1A-6C2D8F0B4A11}");
constexpr TGUID SilentID = MakeGUID("{3B1F0C2E-7A44-4D9B-9E1A-6C2D8F0B4A12}");
constexpr TGUID LoudID = MakeGUID("{3B1F0C2E-7A44-4D9B-9E1A-6C2D8F0B4A13}");
constexpr TGUID QuietID = MakeGUID("{3B1F0C2E-7A44-4D9B-9E1A-6C2D8F0B4A14}");

// One call that reached a CallFunction. Integers leaves out the list's item 0, so a call with 7
// and 9 is kept as {7, 9}.
struct TCall {
    int32_t Index;
    std::vector<int32_t> Integers;
};
// The host creates the objects from class ids, so the classes report through these globals, which
// SetUp resets.
std::vector<TCall> Calls;
bool RaiseInCall = false;
int Defined = 0;

// Declares its methods without a function-table constructor of its own.
class TPlayer : public TDXScript {
public:
    // The table puts new and forget in front by itself, so play gets index 2 and Stop index 3. The
    // tests below call by these numbers, and a function added before play would shift them.
    static void DefineFunctions(TDXScriptInfo& info) {
        ++Defined;
        TDXRef<IDXScriptFunction> play;
        info.Functions->AddStarFunction("play", "starts", play.Put());
        play->AddParam("speed", vkInteger, TDXRef<IDXScriptFunction>().Put());
        info.Functions->AddFunction("Stop", "", nullptr);
    }
    void CallFunction(int32_t index, IDXArgList* args, IDXValue* result) override {
        if (RaiseInCall)
            throw std::runtime_error("call failed");
        TCall call{index, {}};
        // Starts at 1 because item 0 stands ahead of the caller's own arguments: one argument
        // makes Count 2.
        for (int32_t i = 1; i < args->Count(); ++i) {
            TDXRef<IDXValue> item;
            args->Item(i, item.Put());
            call.Integers.push_back(item->GetInteger());
        }
        Calls.push_back(call);
        // The answer shows both the argument count and the index: two arguments give 2 * 100 + 2 =
        // 202. For other indices the result stays untouched.
        if (index == 2)
            result->SetInteger(int32_t(call.Integers.size()) * 100 + index);
    }
};

// Answers stop with a handler of its own and play with one that declines; the rest as its
// parent does.
class TLoudPlayer : public TPlayer {
public:
    static const TDXHandlerTable& NamedHandlers() {
        // Names match without regard to case, so "STOP" answers for the declared "Stop". The null
        // parent means that no inherited handlers are searched.
        static const TDXHandlerTable table(nullptr, {DXHandler<&TLoudPlayer::Stop>("STOP"),
                                                     DXHandler<&TLoudPlayer::Decline>("play")});
        return table;
    }

private:
    // Leaves the handled flag alone, which counts as having answered. The count includes item 0.
    void Stop(IDXArgList* args, TDXValue& result, bool&) {
        result.SetString("stopped with " + std::to_string(args->Count()));
    }
    // Clearing the flag sends the call on to CallFunction, which then supplies the result.
    void Decline(IDXArgList*, TDXValue&, bool& handled) {
        ++Declined;
        handled = false;
    }

public:
    static inline int Declined = 0;
};

// Inherits its parent's handlers.
class TQuietPlayer : public TLoudPlayer {
public:
    static const TDXHandlerTable& NamedHandlers() {
        // Naming the parent's table is what makes its handlers reachable; with a null parent, stop
        // and play would both go to CallFunction.
        static const TDXHandlerTable table(&TLoudPlayer::NamedHandlers(), {});
        return table;
    }
};

// Declares nothing; calls still reach its fallback.
class TSilent : public TDXScript {
public:
    void CallFunction(int32_t index, IDXArgList*, IDXValue*) override {
        Calls.push_back({index, {}});
    }
};

TDXRef<TDXScriptFunctions> Table() {
    return TDXRef<TDXScriptFunctions>(new TDXScriptFunctions);
}

// The first function added brings new and forget with it. A declared new or forget takes over that
// line in whatever case and keeps its spelling, and it gets no star although it came through
// AddStarFunction. A table to which nothing was added gives no text, not even the xtra line.
TEST(ScriptFunctions, TablesStartWithNewAndForget) {
    struct TCase {
        std::vector<std::string_view> Declared;
        std::string Text;
    };
    const TCase cases[] = {
        {{"play"}, "xtra X\nnew object me\nforget object me\n* play\n"},
        {{"new", "play"}, "xtra X\nnew object me\nforget object me\n* play\n"},
        {{"NEW", "play"}, "xtra X\nNEW object me\nforget object me\n* play\n"},
        {{"forget"}, "xtra X\nnew object me\nforget object me\n"},
        {{"Forget", "play", "stop"}, "xtra X\nnew object me\nForget object me\n* play\n* stop\n"},
        {{}, ""},
    };
    for (const TCase& test : cases) {
        const auto table = Table();
        for (const std::string_view name : test.Declared)
            table->AddStarFunction(name, "", nullptr);
        EXPECT_EQ(table->BuildMsgTable("X"), test.Text) << testing::PrintToString(test.Declared);
    }
}

// The comparison is exact, spaces included. A reference has no type word, so its place stays empty
// and two spaces remain before "any"; the new line also has two spaces after its comma.
TEST(ScriptFunctions, LinesCarryKindParametersAndComments) {
    const auto table = Table();
    TDXRef<IDXScriptFunction> made;
    table->AddFunction("new", "makes one", made.Put());
    made->AddParam("name", vkString, TDXRef<IDXScriptFunction>().Put());
    table->AddStarFunction("play", "starts", made.Put());
    TDXRef<IDXScriptFunction> chained;
    made->AddParam("speed", vkInteger, chained.Put());
    EXPECT_EQ(chained.Get(), made.Get());
    chained->AddParam("where", vkPoint, TDXRef<IDXScriptFunction>().Put());
    table->AddPlusFunction("mix", "", made.Put());
    made->AddParam("parts", vkPropertyList, TDXRef<IDXScriptFunction>().Put());
    made->AddParam("any", vkReference, TDXRef<IDXScriptFunction>().Put());
    table->AddFunction("plain", "", nullptr);
    EXPECT_EQ(table->BuildMsgTable("Deck"), "xtra Deck\n"
                                            "new object me,  string name -- makes one\n"
                                            "forget object me\n"
                                            "* play integer speed, point where -- starts\n"
                                            "+ mix list parts,  any\n"
                                            "plain\n");
    // Positions are new 0, forget 1, play 2, mix 3 and plain 4, so 5 is past the end and gives
    // null.
    EXPECT_EQ(table->At(0)->Kind, FunctionKindNew);
    EXPECT_EQ(table->At(1)->Kind, FunctionKindForget);
    EXPECT_EQ(table->At(3)->Kind, 1);
    EXPECT_EQ(table->At(5), nullptr);
    EXPECT_EQ(ParamTypeWord(TDXValueKind(12)), "");
}

class ScriptCalls : public testing::Test {
protected:
    void SetUp() override {
        // The registry outlives a test, so it is emptied first. TPlayer must stay the first class
        // registered, because a test below reads its table at position 0.
        UnloadClassRegistry();
        Calls.clear();
        RaiseInCall = false;
        Defined = 0;
        RegisterXtraClass<TPlayer>(PlayerID);
        RegisterXtraClass<TSilent>(SilentID);
        RegisterXtraClass<TLoudPlayer>(LoudID);
        RegisterXtraClass<TQuietPlayer>(QuietID);
        TLoudPlayer::Declined = 0;
        Host = std::make_unique<THost>();
        AddFrameworkModule(*Host);
    }
    // Objects go before the modules close, and values are counted while the host still exists. A
    // value that a test makes by hand must be released by then.
    void TearDown() override {
        for (IXtraScript* object : Objects)
            object->Release();
        Host->CloseModules();
        EXPECT_TRUE(Host->Reports().empty()) << testing::PrintToString(Host->Reports());
        EXPECT_EQ(Host->Values().LiveCount(), 0u);
        Host.reset();
        UnloadClassRegistry();
    }

    // The fixture keeps the returned reference and releases it in TearDown, so a test must not
    // release it.
    IXtraScript* Create(const TGUID& id) {
        IXtraScript* object = nullptr;
        EXPECT_EQ(Host->CreateInstance(id, IID_IXtraScript, reinterpret_cast<void**>(&object)),
                  ResultOk);
        Objects.push_back(object);
        return object;
    }

    std::unique_ptr<THost> Host;
    std::vector<IXtraScript*> Objects;
};

TEST_F(ScriptCalls, ClassWithoutItsOwnTableConstructorGetsItsFunctionsDefined) {
    IXtraScript* player = Create(PlayerID);
    Create(PlayerID);
    EXPECT_EQ(Defined, 1);
    const auto* table =
        dynamic_cast<const TDXScriptFunctions*>(ClassRegistry().ScriptFunctionTables[0].Get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Count(), 4);
    const TValue arguments[] = {TValue::Integer(7), TValue::Integer(9)};
    EXPECT_EQ(CallScriptMethod(*Host, player, 2, arguments), TValue::Integer(202));
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Integers, (std::vector<int32_t>{7, 9}));
    // QueryInterface adds a reference, hence the Release below. Starting flags at -1 shows that
    // the 0 was written.
    IXtraAux* aux = nullptr;
    ASSERT_EQ(player->QueryInterface(&IID_IXtraAux, reinterpret_cast<void**>(&aux)), ResultOk);
    int32_t flags = -1;
    EXPECT_EQ(aux->GetAuxFlags(&flags), ResultOk);
    EXPECT_EQ(flags, 0);
    aux->Release();
}

// Index 3 is Stop, whose handler answers and leaves Calls empty. Index 2 is play, whose handler
// declines, so the fallback answers 1 * 100 + 2 = 102. TQuietPlayer gets there through its
// parent's table.
TEST_F(ScriptCalls, NamedHandlersAnswerFirstAndMayDeclineToTheFallback) {
    for (const TGUID& id : {LoudID, QuietID}) {
        Calls.clear();
        IXtraScript* player = Create(id);
        const TValue arguments[] = {TValue::Integer(4)};
        EXPECT_EQ(CallScriptMethod(*Host, player, 3, arguments), TValue::String("stopped with 2"));
        EXPECT_TRUE(Calls.empty());
        EXPECT_EQ(CallScriptMethod(*Host, player, 2, arguments), TValue::Integer(102));
        ASSERT_EQ(Calls.size(), 1u);
    }
    EXPECT_EQ(TLoudPlayer::Declined, 2);
}

// TPlayer's table holds indices 0 to 3. Indices outside it, and one on a class without a table,
// reach CallFunction unchanged; the results stay void because neither class writes one for these
// numbers.
TEST_F(ScriptCalls, IndicesOutsideTheTableAndClassesWithoutOneReachTheFallback) {
    IXtraScript* player = Create(PlayerID);
    IXtraScript* silent = Create(SilentID);
    EXPECT_TRUE(CallScriptMethod(*Host, player, 9, {}).IsVoid());
    EXPECT_TRUE(CallScriptMethod(*Host, player, -1, {}).IsVoid());
    EXPECT_TRUE(CallScriptMethod(*Host, silent, 3, {}).IsVoid());
    ASSERT_EQ(Calls.size(), 3u);
    EXPECT_EQ(Calls[0].Index, 9);
    EXPECT_EQ(Calls[1].Index, -1);
    EXPECT_EQ(Calls[2].Index, 3);
}

// The record is built by hand so that its result can hold a value before the call. The exception
// ends inside Call, which still answers ok, whereas a null record is told as a failure.
TEST_F(ScriptCalls, FailuresAnswerOkAndLeaveTheResultAsTheHostGaveIt) {
    IXtraScript* player = Create(PlayerID);
    RaiseInCall = true;
    THostValues& values = Host->Values();
    TMoaMmValue arguments[] = {values.Make(TValue::Integer(0))};
    TCallRecord record{};
    record.MethodIndex = 2;
    record.Result = values.Make(TValue::String("preset"));
    record.ArgCount = 1;
    record.Args = arguments;
    EXPECT_EQ(player->Call(&record), ResultOk);
    EXPECT_EQ(values.Get(record.Result), TValue::String("preset"));
    values.ValueRelease(&record.Result);
    values.ValueRelease(&arguments[0]);
    EXPECT_EQ(player->Call(nullptr), ResultFailed);
}

// The index is the line number less the xtra line, the numbering that Call takes as MethodIndex. A
// leading * or + is skipped and case ignored, so "mix" finds "+ Mix" at 3. The xtra line's own
// name gives -1.
TEST(HostScript, MethodIndicesAreTheLinesAfterTheXtraLine) {
    const std::string_view table = "xtra X\nnew object me\nforget object me\n* play integer s "
                                   "-- starts\n+ Mix\nplain -- x\n";
    EXPECT_EQ(ScriptMethodIndex(table, "new"), 0);
    EXPECT_EQ(ScriptMethodIndex(table, "FORGET"), 1);
    EXPECT_EQ(ScriptMethodIndex(table, "play"), 2);
    EXPECT_EQ(ScriptMethodIndex(table, "mix"), 3);
    EXPECT_EQ(ScriptMethodIndex(table, "plain"), 4);
    EXPECT_EQ(ScriptMethodIndex(table, "X"), -1);
    EXPECT_EQ(ScriptMethodIndex("", "new"), -1);
}

} // namespace

// Values and streams as a module's class meets them: through the host substitute's services,
// reached from the instance's callback.

#include "host/Host.h"
#include "host/HostStream.h"
#include "host/ListSyntax.h"
#include "tests/xtra/FrameworkModule.h"
#include "xtra/DXClasses.h"
#include "xtra/DXStreams.h"

#include <gtest/gtest.h>

namespace {

constexpr TGUID ClassID = MakeGUID("{0C7B3A52-61D4-4E0B-9B8E-2F5B1C0D9A11}");

// Remembers the latest instance in Made, because CreateInstance hands out only an IXtraBase
// pointer and the tests need the class itself. Made owns nothing; it is usable as long as the
// fixture holds Base.
class TValuesUser : public TDXClass {
public:
    void Create() override {
        TDXClass::Create();
        Made = this;
    }
    static inline TValuesUser* Made = nullptr;
};

class ValuesThroughHost : public testing::Test {
protected:
    // The registry is emptied first so that no class from an earlier test remains, and the class
    // is registered before the host is asked to create it.
    void SetUp() override {
        UnloadClassRegistry();
        RegisterXtraClass<TValuesUser>(ClassID);
        AddFrameworkModule(Host);
        ASSERT_EQ(Host.CreateInstance(ClassID, IID_IXtraBase, reinterpret_cast<void**>(&Base)),
                  ResultOk);
        Instance = TValuesUser::Made;
    }
    // The instance goes before its module is closed, and leaks are counted after that, when
    // nothing of the module should still hold a host value.
    void TearDown() override {
        Base->Release();
        Host.CloseModules();
        EXPECT_EQ(Host.Values().LiveCount(), 0u);
        EXPECT_TRUE(Host.Values().Faults().empty())
            << testing::PrintToString(Host.Values().Faults());
        EXPECT_TRUE(Host.Reports().empty()) << testing::PrintToString(Host.Reports());
        UnloadClassRegistry();
    }

    THost Host;
    IXtraBase* Base = nullptr;
    TValuesUser* Instance = nullptr;
};

TEST_F(ValuesThroughHost, ScriptArgumentsChangeTheScriptsListAndAnswerAResult) {
    THostValues& values = Host.Values();
    const host::TValue scriptList = host::ParseValue("[#Rate: 8000]");
    TMoaMmValue arguments[] = {values.Make(host::TValue::Symbol("me")), values.Make(scriptList),
                               values.Make(host::TValue::Symbol("Stereo"))};
    {
        // This scope drops the framework's lists and values before the arguments are released and
        // before TearDown counts what is left.
        const auto hostValues = Instance->GetValueInterface();
        TDXRef<TDXArgList> list(new TDXArgList);
        list->LoadFromHost(hostValues.Get(), arguments, 1, 3);
        ASSERT_EQ(list->Count(), 2);
        TDXRef<IDXPropertyList> properties;
        list->At(0)->GetPropertyList(properties.Put());
        ASSERT_TRUE(properties);
        const auto symbols = Instance->NewSymbolManager();
        // The argument arrived as #Stereo, but it reads as its symbol number, which is the same
        // for "stereo".
        EXPECT_EQ(list->At(1)->GetInteger(), symbols->GetSymbol("stereo"));

        const auto rate = Instance->NewValue();
        rate->SetInteger(44100);
        // "rate" finds #Rate and replaces 8000, keeping the script's spelling. "Channels" is new
        // and is appended. Both receive the same value object.
        properties->SetItemByName("rate", rate.Get());
        properties->SetItemByName("Channels", rate.Get());

        TMoaMmValue result{};
        Instance->ResultValue()->SetSymbol(symbols->GetSymbol("done"));
        // ResultValue gives an interface, so Behind is needed to reach the object that has ToHost.
        TDXValue::Behind(Instance->ResultValue())->ToHost(hostValues.Get(), &result);
        EXPECT_EQ(values.Get(result), host::TValue::Symbol("DONE"));
        values.ReleaseValue(result);
    }
    for (const TMoaMmValue& argument : arguments)
        values.ReleaseValue(argument);
    EXPECT_EQ(host::PrintValue(scriptList), "[#Rate: 44100, #Channels: 44100]");
}

TEST_F(ValuesThroughHost, SavedDataSizeMatchesWhatASaveWrites) {
    // One routine serves both writers, so the counted and the written size can differ only through
    // the streams. It produces 4 + 2 + 8 + 2 + 8 = 24 bytes.
    const auto save = [](IDXWriteStream& stream) {
        stream.WriteInteger(2);
        stream.WriteWord(16);
        stream.WriteDouble(44100.0);
        stream.WriteString("take one");
    };
    TDXRef<TDXWriteStream> counter(new TDXWriteStream(nullptr, true));
    save(*counter);

    THostStream* member = THostStream::Create();
    ASSERT_EQ(member->Open(kMoaStreamOpen_Write, 0), ResultOk);
    {
        TDXRef<TDXWriteStream> writer(new TDXWriteStream(member, false));
        save(*writer);
        EXPECT_EQ(writer->Size(), counter->Size());
    }
    EXPECT_EQ(member->Data().size(), size_t(counter->Size()));

    // Opened again so that reading begins with the integer written first.
    ASSERT_EQ(member->Open(kMoaStreamOpen_Read, 0), ResultOk);
    {
        TDXRef<TDXReadStream> reader(new TDXReadStream(member));
        EXPECT_EQ(reader->ReadInteger(), 2);
        EXPECT_EQ(reader->ReadWord(), 16);
        EXPECT_EQ(reader->ReadDouble(), 44100.0);
        EXPECT_EQ(reader->ReadString(), "take one");
    }
    member->Release();
}

} // namespace

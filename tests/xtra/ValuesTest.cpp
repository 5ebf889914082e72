/*
 * Checks how framework values, lists and dictionaries exchange data with the host's value service.
 * The fixture's Read makes a host value, loads a TDXValue from it and releases the host value
 * again; Written goes the other way, so a round trip compares two TValue objects. Lists are
 * different from plain values: they stay connected to the script's own list, and changes show up
 * in it. The fixture's destructor looks for values still alive and for recorded faults, so a test
 * must release what it makes itself. The dictionary test stands apart and uses a host dictionary
 * of its own.
 */
#include "host/HostDictionary.h"
#include "host/HostValues.h"
#include "host/ListSyntax.h"
#include "xtra/DXValues.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

using host::TValue;

// The host's value service, checked at the end for values that were never released.
class ValuesTest : public testing::Test {
protected:
    // Runs after the test body's locals are destroyed, so a value still alive here was leaked by
    // the framework or by the test. The service is released last because the checks still ask it
    // for its report.
    ~ValuesTest() override {
        EXPECT_EQ(Host->LiveCount(), 0u) << testing::PrintToString(Host->LeakReport());
        EXPECT_EQ(Host->Faults(), std::vector<std::string>{});
        Host->Release();
    }

    // A framework value read from a host value, as a script argument is read.
    TDXRef<TDXValue> Read(const TValue& value) {
        // The host value is released before the result is used, so whatever the framework value
        // needs later it must hold by itself.
        TMoaMmValue hostValue = Host->Make(value);
        TDXRef<TDXValue> read(new TDXValue);
        read->FromHost(Values, &hostValue);
        Host->ReleaseValue(hostValue);
        return read;
    }
    TDXRef<TDXValue> Read(std::string_view text) { return Read(host::ParseValue(text)); }

    // What the host receives when the value is written back.
    TValue Written(TDXValue& value) {
        // Starts from an empty value because ToHost fills it in. The copy in written is taken
        // before the release ends the host value.
        TMoaMmValue hostValue{};
        value.ToHost(Values, &hostValue);
        TValue written = Host->Get(hostValue);
        Host->ReleaseValue(hostValue);
        return written;
    }

    static TDXRef<IDXList> ListOf(TDXValue& value) {
        TDXRef<IDXList> list;
        value.GetList(list.Put());
        return list;
    }
    static TDXRef<IDXPropertyList> PropertyListOf(TDXValue& value) {
        TDXRef<IDXPropertyList> list;
        value.GetPropertyList(list.Put());
        return list;
    }
    static TDXRef<TDXValue> Integer(int32_t number) {
        TDXRef<TDXValue> value(new TDXValue);
        value->SetInteger(number);
        return value;
    }

    // Values is initialised from Host, so Host has to stay declared before it.
    THostValues* Host = new THostValues;
    IMoaMmValue* Values = Host->ValueInterface();
};

TEST_F(ValuesTest, ReadsEveryHostTypeIntoItsKind) {
    const struct {
        std::string Text;
        TDXValueKind Kind;
    } cases[] = {
        {"VOID", vkVoid},
        {"7", vkInteger},
        {"#sym", vkInteger},
        {"\"x\"", vkString},
        {"1.5", vkFloat},
        {"[1]", vkList},
        {"point(1, 2)", vkPoint},
        {"rect(1, 2, 3, 4)", vkRect},
        {"[#a: 1]", vkPropertyList},
        {"rgb(1, 2, 3)", vkColor},
    };
    // A symbol is listed as vkInteger on purpose: reading from the host does not give vkSymbol,
    // which appears only after SetSymbol.
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.Text)->GetKind(), c.Kind) << c.Text;
    EXPECT_EQ(Read(TValue::Reference({1, 2, 3, 4, 5, 6, 7, 8}))->GetKind(), vkReference);
}

TEST_F(ValuesTest, SymbolArgumentsReadAsIntegersAndGoBackAsIntegers) {
    // Symbols ignore case: "Mono", #mono and "MONO" all lead to the same number.
    const TMoaMmSymbol symbol = Host->Symbol("Mono");
    const auto value = Read("#mono");
    EXPECT_EQ(value->GetKind(), vkInteger);
    EXPECT_EQ(value->GetSymbol(), symbol);
    EXPECT_EQ(value->GetInteger(), symbol);
    EXPECT_EQ(Written(*value), TValue::Integer(symbol));

    // Setting the symbol explicitly changes the kind, and only then does the host get a symbol
    // back instead of its number.
    value->SetSymbol(symbol);
    EXPECT_EQ(value->GetKind(), vkSymbol);
    EXPECT_EQ(Written(*value), TValue::Symbol("MONO"));
}

TEST_F(ValuesTest, IntegerFloatAndBooleanMoveTogether) {
    TDXRef<TDXValue> value(new TDXValue);
    value->SetBoolean(true);
    EXPECT_EQ(value->GetKind(), vkInteger);
    EXPECT_EQ(value->GetInteger(), 1);
    EXPECT_EQ(value->GetFloat(), 1.0);

    // Fractions are cut toward zero, so -2.7 gives -2. The boolean follows that integer, which
    // makes 0.4 false. 1e12 does not fit 32 bits and gives 0, hence false too.
    const struct {
        double Float;
        int32_t Integer;
        bool Boolean;
    } cases[] = {{-2.7, -2, true}, {0.4, 0, false}, {2.9, 2, true}, {1e12, 0, false}};
    for (const auto& c : cases) {
        value->SetFloat(c.Float);
        EXPECT_EQ(value->GetKind(), vkFloat);
        EXPECT_EQ(value->GetInteger(), c.Integer) << c.Float;
        EXPECT_EQ(value->GetBoolean(), c.Boolean) << c.Float;
    }
    EXPECT_EQ(Read("-2.7")->GetInteger(), -2);
    EXPECT_EQ(Written(*Read("-2.7")), TValue::Float(-2.7));
}

TEST_F(ValuesTest, PointsAndRectanglesExchangeTheirPairsBothWays) {
    // The host names the vertical part first and the framework the horizontal one, so V = 10, H =
    // 20 must arrive as X = 20, Y = 10. Different numbers in every place make a swapped pair
    // visible.
    const TValue point = TValue::Point({.V = 10, .H = 20});
    const auto readPoint = Read(point);
    TDXPoint xy{};
    readPoint->GetPoint(&xy);
    EXPECT_EQ(xy.X, 20);
    EXPECT_EQ(xy.Y, 10);
    EXPECT_EQ(Written(*readPoint), point);

    // The same exchange for two pairs: top 1, left 2, bottom 3, right 4 become left 2, top 1,
    // right 4, bottom 3.
    const TValue rect = TValue::Rect({.Top = 1, .Left = 2, .Bottom = 3, .Right = 4});
    const auto readRect = Read(rect);
    TDXRect ltrb{};
    readRect->GetRect(&ltrb);
    EXPECT_EQ(ltrb.Left, 2);
    EXPECT_EQ(ltrb.Top, 1);
    EXPECT_EQ(ltrb.Right, 4);
    EXPECT_EQ(ltrb.Bottom, 3);
    EXPECT_EQ(Written(*readRect), rect);
}

TEST_F(ValuesTest, ColoursKeepRgbAndLookUpPaletteIndices) {
    const auto white = Read("paletteIndex(0)");
    EXPECT_EQ(white->GetColor(), 0xFFFFFFu);
    EXPECT_EQ(Read("paletteIndex(255)")->GetColor(), 0u);
    // The host's word for a palette entry is taken as it comes, red highest.
    EXPECT_EQ(Read("paletteIndex(215)")->GetColor(), 0xEE0000u);

    // 18, 52 and 86 are 0x12, 0x34 and 0x56, so red ends up in the highest of the three bytes. A
    // colour does not double as an integer and reads as 0.
    const auto rgb = Read("rgb(18, 52, 86)");
    EXPECT_EQ(rgb->GetColor(), 0x123456u);
    EXPECT_EQ(rgb->GetInteger(), 0);
    uint32_t word = 0;
    TMoaMmValue hostValue{};
    rgb->ToHost(Values, &hostValue);
    ASSERT_EQ(Host->ValueToColor(&hostValue, &word), ResultOk);
    // The host's word carries a 1 above the 24 colour bits, which GetColor leaves out.
    EXPECT_EQ(word, 0x1123456u);
    Host->ReleaseValue(hostValue);

    TDXRef<TDXValue> set(new TDXValue);
    // The top byte is dropped on the way to the host, so 0xFF00FF00 is written as plain 0x00FF00.
    set->SetColor(0xFF000000u | 0x00FF00);
    EXPECT_EQ(Written(*set), TValue::Color(host::THostColor::Rgb(0x00FF00)));
}

TEST_F(ValuesTest, StringsAndReferencesRoundTrip) {
    const auto text = Read("\"hello\"");
    EXPECT_EQ(text->GetString(), "hello");
    EXPECT_EQ(Written(*text), TValue::String("hello"));

    // An empty string must be recognised without asking the host for its text, so the fetch
    // counter may not move.
    const uint32_t fetches = Host->TextFetches();
    const auto empty = Read("\"\"");
    EXPECT_EQ(empty->GetKind(), vkString);
    EXPECT_EQ(empty->GetString(), "");
    EXPECT_EQ(Host->TextFetches(), fetches);

    const TValue reference = TValue::Reference({1, 2, 3, 4, 5, 6, 7, 8});
    const auto readReference = Read(reference);
    TMoaReference bytes{};
    readReference->GetReference(&bytes);
    EXPECT_EQ(bytes.Data[7], 8);
    EXPECT_EQ(Written(*readReference), reference);
}

TEST_F(ValuesTest, VoidAndOtherLeaveTheHostValueUntouched) {
    TDXRef<TDXValue> value(new TDXValue);
    TMoaMmValue hostValue = Host->Make(TValue::Integer(3));
    const TMoaMmValue before = hostValue;
    // Nothing was set on the value, so ToHost has nothing to write. The handle must stay the same,
    // or the integer made above would be lost without a release.
    value->ToHost(Values, &hostValue);
    EXPECT_EQ(THostValues::HandleOf(hostValue), THostValues::HandleOf(before));
    Host->ReleaseValue(hostValue);
}

TEST_F(ValuesTest, ListsAreLiveViewsOfTheScriptsList) {
    const TValue scriptList = host::ParseValue("[1, \"two\"]");
    const auto argument = Read(scriptList);
    const auto list = ListOf(*argument);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Count(), 2);

    // Indices start at 0. Both changes go through the framework's list, yet they are looked for in
    // scriptList, which shares its contents with the argument.
    list->Append(Integer(3).Get());
    list->SetItem(0, Integer(10).Get());
    EXPECT_EQ(host::PrintValue(scriptList), "[10, \"two\", 3]");

    TDXRef<IDXValue> item;
    list->Item(1, item.Put());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetString(), "two");

    // Written back, the host gets the same list, not a copy.
    EXPECT_EQ(Written(*argument).AsList(), scriptList.AsList());
}

TEST_F(ValuesTest, ListIndicesOutsideTheListReachNothing) {
    const TValue scriptList = host::ParseValue("[1, 2]");
    const auto argument = Read(scriptList);
    const auto list = ListOf(*argument);
    // With two items, 2 is the first index past the end. The extreme values would expose index
    // arithmetic that overflows. Reading leaves the reference empty and writing changes nothing.
    for (const int32_t index : {-1, 2, INT32_MAX, INT32_MIN}) {
        TDXRef<IDXValue> item;
        list->Item(index, item.Put());
        EXPECT_FALSE(item) << index;
        list->SetItem(index, Integer(9).Get());
    }
    EXPECT_EQ(host::PrintValue(scriptList), "[1, 2]");

    // The value returned by Read is gone after this statement, so the property list has to work
    // without it.
    const auto properties = PropertyListOf(*Read("[#a: 1]"));
    EXPECT_EQ(properties->PropertyName(1), "");
    EXPECT_EQ(properties->PropertyName(-1), "");
}

TEST_F(ValuesTest, PropertyListsFindSetAndAddByNameAndSymbol) {
    const TValue scriptList = host::ParseValue("[#SampleRate: 44100, #Name: \"take\"]");
    const auto list = PropertyListOf(*Read(scriptList));
    ASSERT_TRUE(list);

    TDXRef<IDXValue> rate;
    // The name is found whatever its case.
    list->ItemByName("samplerate", rate.Put());
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->GetInteger(), 44100);
    TDXRef<IDXValue> missing;
    list->ItemByName("Missing", missing.Put());
    EXPECT_FALSE(missing);

    // An existing property is changed in place and keeps its position; an unknown name or symbol
    // is appended at the end.
    list->SetItemByName("SampleRate", Integer(22050).Get());
    list->SetItemByName("Channels", Integer(2).Get());
    list->SetItemBySymbol(Host->Symbol("Bits"), Integer(16).Get());
    EXPECT_EQ(host::PrintValue(scriptList),
              "[#SampleRate: 22050, #Name: \"take\", #Channels: 2, #Bits: 16]");

    EXPECT_EQ(list->Count(), 4);
    EXPECT_EQ(list->PropertyName(0), "SampleRate");
    EXPECT_EQ(list->PropertyName(3), "Bits");
    TDXRef<IDXValue> second;
    list->Item(1, second.Put());
    EXPECT_EQ(second->GetString(), "take");
}

TEST_F(ValuesTest, PropertyNamesComeBackCutAndNumbersThatAreNoSymbolAddNothing) {
    const std::string longName(300, 'n');
    const TValue scriptList =
        TValue::PropertyList({{TValue::Symbol(longName), TValue::Integer(1)}});
    const auto list = PropertyListOf(*Read(scriptList));
    ASSERT_TRUE(list);
    // A name is cut without an error: 254 of the 300 characters come back here, and a length of 64
    // given to DXSymbolName leaves 63, with one place kept for the terminator.
    EXPECT_EQ(list->PropertyName(0), longName.substr(0, 254));
    EXPECT_EQ(DXSymbolName(Values, Host->Symbol(longName), 64), longName.substr(0, 63));
    EXPECT_EQ(DXSymbolName(Values, 0x7FFFFFF0, 64), "");

    // The number belongs to no symbol, so the list must refuse it instead of gaining an entry
    // without a name.
    list->SetItemBySymbol(0x7FFFFFF0, Integer(2).Get());
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(scriptList.Count(), 1u);
}

TEST_F(ValuesTest, ArgumentListsLoadAndStoreHostArrays) {
    TMoaMmValue arguments[] = {Host->Make(TValue::Symbol("self")), Host->Make(TValue::Integer(5)),
                               Host->Make(TValue::String("x"))};
    TDXRef<TDXArgList> list(new TDXArgList);
    // Starts at index 1, so the leading #self is skipped and two of the three arguments are
    // loaded. The originals are released right after, and the list must still have their contents.
    list->LoadFromHost(Values, arguments, 1, 3);
    for (const auto& argument : arguments)
        Host->ReleaseValue(argument);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->At(0)->GetInteger(), 5);
    EXPECT_EQ(list->At(1)->GetString(), "x");
    TDXRef<IDXValue> outside;
    list->Item(2, outside.Put());
    EXPECT_FALSE(outside);
    list->Item(-1, outside.Put());
    EXPECT_FALSE(outside);

    list->AddSymbol(Host->Symbol("done"));
    list->AddPoint({.X = 1, .Y = 2});
    TMoaMmValue stored[5] = {};
    // Here the start index comes last. The four items go to stored[1] through stored[4], which
    // just fills the array, and stored[0] remains void.
    list->StoreToHost(Values, stored, 9, 1); // more than it has: only its four are written
    EXPECT_TRUE(Host->Get(stored[0]).IsVoid());
    EXPECT_EQ(host::PrintValue(TValue::List({Host->Get(stored[1]), Host->Get(stored[2]),
                                             Host->Get(stored[3]), Host->Get(stored[4])})),
              "[5, \"x\", #done, point(1, 2)]");
    for (const auto& value : stored)
        Host->ReleaseValue(value);

    list->Clear();
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(ValuesTest, SymbolManagerAndObjectAccess) {
    TDXRef<TDXSymbolManager> symbols(new TDXSymbolManager(Values));
    EXPECT_EQ(symbols->GetSymbol("WIDTH"), Host->Symbol("width"));

    TDXRef<TDXValue> value(new TDXValue);
    EXPECT_EQ(TDXValue::Behind(value.Get()), value.Get());
    TDXRef<TDXArgList> list(new TDXArgList);
    // Code that has only the interface gets back to the implementing object this way.
    const auto access = DXQuery<IDXArgListAccess>(static_cast<IDXArgList*>(list.Get()));
    ASSERT_TRUE(access);
    EXPECT_EQ(access->GetObject(), static_cast<TDXObject*>(list.Get()));
}

TEST(Dictionary, TypedEntriesThroughTheFramework) {
    THostDictionary* host = THostDictionary::Create();
    {
        // The inner scope ends the framework's dictionary before the host's entries are inspected
        // directly and the host dictionary is released.
        TDXRef<TDXDictionary> dictionary(new TDXDictionary(host));
        EXPECT_FALSE(dictionary->Exists("symbolString"));
        // A missing string reads the same as an empty one, so Exists is needed to tell them apart.
        // In the same way a missing integer, or an entry of another type, reads as 0.
        EXPECT_EQ(dictionary->ReadString("symbolString"), "");
        EXPECT_EQ(dictionary->WriteString("symbolString", "QuillonTaper"), ResultOk);
        EXPECT_EQ(dictionary->WriteString("empty", ""), ResultOk);
        EXPECT_EQ(dictionary->WriteInteger("assetCaps", -7), ResultOk);
        EXPECT_TRUE(dictionary->Exists("symbolString"));
        EXPECT_EQ(dictionary->ReadString("symbolString"), "QuillonTaper");
        EXPECT_EQ(dictionary->ReadString("empty"), "");
        EXPECT_EQ(dictionary->ReadInteger("assetCaps"), -7);
        EXPECT_EQ(dictionary->ReadInteger("missing"), 0);
        EXPECT_EQ(dictionary->ReadInteger("symbolString"), 0);
    }
    EXPECT_EQ(host->Entries().at("symbolString").Type, kMoaDictType_CString);
    EXPECT_EQ(host->StringAt("symbolString"), "QuillonTaper");
    EXPECT_EQ(host->IntegerAt("assetCaps"), -7);
    host->Release();
}

} // namespace

/*
 * Checks the text form of host values in both directions: parsing text into a TValue and printing
 * a TValue as text. Parsed results are compared with values built by hand, and one printed text is
 * parsed again to show that the two directions agree. Malformed texts go mostly through
 * TryParseValue, which returns nothing and fills in a message with the offset of the trouble,
 * whereas ParseValue throws.
 */
#include "host/ListSyntax.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

using host::ParseValue;
using host::PrintValue;
using host::TValue;

TEST(ListSyntax, ParsesTheResultTextsOfTheRecorder) {
    const TValue info =
        ParseValue("[#SampleRate:44100,#BitsPerSample:16,#ChannelNumber:1,#Duration:5000]");
    ASSERT_EQ(info.Type(), host::TValueType::PropertyList);
    EXPECT_EQ(info.Count(), 4u);
    // Names are found whatever their case, and a missing one gives a null pointer. The assertion
    // comes first because the next lines dereference the result.
    ASSERT_NE(info.Find("samplerate"), nullptr);
    EXPECT_EQ(*info.Find("SAMPLERATE")->AsInteger(), 44100);
    EXPECT_EQ(*info.Find("Duration")->AsInteger(), 5000);
    EXPECT_EQ(info.Find("Missing"), nullptr);
}

TEST(ListSyntax, ParsesEveryKindOfValue) {
    // Each item stands for one rule: 3e2 is a float though its value is whole, TRUE and false
    // become 1 and 0, both spellings of void give the same value, and EMPTY is an empty string.
    // The stray spaces and the newline at the end must not matter.
    const TValue list = ParseValue(" [ 1, -2, 2.5, -.5, 3e2, \"a, b\", #Sym, [], [:], TRUE, false, "
                                   "VOID, <void>, EMPTY, point(3, 4), rect(1, 2, 3, 4), "
                                   "rgb(255, 0, 16), paletteIndex(7), 3000000000 ]\n");
    // Points are written with the horizontal part first, so point(3, 4) gives H 3 and V 4,
    // although the structure names V first. Likewise rect starts with the left edge, not the top.
    const std::vector<TValue> expected = {
        TValue::Integer(1),
        TValue::Integer(-2),
        TValue::Float(2.5),
        TValue::Float(-0.5),
        TValue::Float(300),
        TValue::String("a, b"),
        TValue::Symbol("sym"),
        TValue::List(),
        TValue::PropertyList(),
        TValue::Integer(1),
        TValue::Integer(0),
        TValue(),
        TValue(),
        TValue::String(""),
        TValue::Point({.V = 4, .H = 3}),
        TValue::Rect({.Top = 2, .Left = 1, .Bottom = 4, .Right = 3}),
        TValue::Color(host::THostColor::Rgb(0xFF0010)),
        TValue::Color(host::THostColor::Index(7)),
        TValue::Float(3000000000.0),
    };
    ASSERT_NE(list.AsList(), nullptr);
    EXPECT_EQ(list.AsList()->Items, expected);
}

TEST(ListSyntax, ParsesAPropertyPageDescription) {
    const TValue page =
        ParseValue("[ #QuillonTaperPropPage: [ #comment: \"Taper\", #propertyDescriptionList: [ "
                   "#Channels: [ #format: #string, #comment: \"channels\", #editable: false, "
                   "#range: [\"mono\",\"stereo\"] ] ], #itemDescriptionList: [  ] ] ]");
    // The page is a list within a list, so each Find searches only its own level.
    const TValue* properties = page.Find("QuillonTaperPropPage")->Find("propertyDescriptionList");
    ASSERT_NE(properties, nullptr);
    const TValue* channels = properties->Find("Channels");
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(channels->Find("format")->AsSymbol(), host::SymbolOf("STRING"));
    EXPECT_EQ(*channels->Find("editable")->AsInteger(), 0);
    EXPECT_EQ(*channels->Find("range"),
              TValue::List({TValue::String("mono"), TValue::String("stereo")}));
}

TEST(ListSyntax, PrintsAsTheScriptingLanguageDoes) {
    const TValue value = TValue::PropertyList({
        {TValue::Symbol("Name"), TValue::String("x")},
        {TValue::Symbol("List"), TValue::List({TValue::Integer(1), TValue::Float(0.5)})},
        {TValue::Symbol("Empty"), TValue::PropertyList()},
        {TValue::Symbol("Where"), TValue::Point({.V = 2, .H = 1})},
        {TValue::Symbol("Box"), TValue::Rect({.Top = 2, .Left = 1, .Bottom = 4, .Right = 3})},
        {TValue::Symbol("Ink"), TValue::Color(host::THostColor::Rgb(0x0A0B0C))},
        {TValue::Symbol("Nothing"), TValue()},
    });
    const std::string printed = PrintValue(value);
    // Floats are printed with four decimals, so 0.5 becomes 0.5000, and the bytes 0A, 0B and 0C of
    // the colour become 10, 11 and 12. Symbols keep the case they were given.
    EXPECT_EQ(printed, "[#Name: \"x\", #List: [1, 0.5000], #Empty: [:], #Where: point(1, 2), "
                       "#Box: rect(1, 2, 3, 4), #Ink: rgb(10, 11, 12), #Nothing: <Void>]");
    // The round trip holds because 0.5 loses nothing in four decimals; a float with more digits
    // would come back rounded.
    EXPECT_EQ(ParseValue(printed), value);
    EXPECT_EQ(PrintValue(TValue::List()), "[]");
}

// Tests both edges of the range. The lowest integer stays an integer, so the sign has to be taken
// into account before the range is checked.
TEST(ListSyntax, IntegersPastThe32BitRangeBecomeFloats) {
    const TValue parsed = ParseValue("[2147483647, 2147483648, -2147483648, -2147483649]");
    const auto& items = parsed.AsList()->Items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], TValue::Integer(2147483647));
    EXPECT_EQ(items[1], TValue::Float(2147483648.0));
    // Written as a subtraction because 2147483648 alone does not fit a 32-bit int.
    EXPECT_EQ(items[2], TValue::Integer(-2147483647 - 1));
    EXPECT_EQ(items[3], TValue::Float(-2147483649.0));
}

// A reference starts with four letters for its kind. The numbers follow: 1 and 2 are cast library
// and member in the first, 3 is the sprite in the second.
TEST(ListSyntax, ReferencesPrintAsTheHostNamesThem) {
    const TValue member = TValue::Reference({'m', 'e', 'm', 'b', 1, 0, 2, 0});
    const TValue sprite = TValue::Reference({'s', 'p', 'r', 't', 3, 0, 0, 0});
    EXPECT_EQ(PrintValue(TValue::List({member, sprite})), "[(member 2 of castLib 1), (sprite 3)]");
}

TEST(ListSyntax, ListThatHoldsItselfPrintsWithoutEndlessRecursion) {
    TValue list = TValue::List({TValue::Integer(1)});
    // Copies of a list value share their items, so this puts the list inside itself. Printing has
    // to notice the list it is already in and write [...] there.
    list.AsList()->Items.push_back(list);
    EXPECT_EQ(PrintValue(list), "[1, [...]]");
    list.AsList()->Items.clear(); // break the cycle so the list is freed
}

// Offsets count from 0 and point to where the parser gave up: in "[1 2]" that is 3, the second
// number after the skipped space. Some checks look at a whole item, so 1e999 is reported at its
// start, and the colour range at 14, after the closing bracket. The 300 open brackets are refused
// at 201, before nesting can exhaust the stack.
TEST(ListSyntax, RejectsMalformedTextsWithTheOffset) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "expected a value at offset 0"},
        {"[1, 2", "expected ']' at offset 5"},
        {"[1 2]", "expected ']' at offset 3"},
        {"[#a: 1, 2]", "expected ':' at offset 9"},
        {"[#a: 1, #b]", "expected ':' at offset 10"},
        {"\"open", "expected a closing '\"' at offset 5"},
        {"#", "expected a symbol name at offset 1"},
        {"#1a", "expected a symbol name at offset 1"},
        {"1 2", "expected end of text at offset 2"},
        {"-", "expected a number at offset 0"},
        {"1e", "expected an exponent at offset 2"},
        {"1e999", "expected a number in range at offset 0"},
        {"point(1)", "expected ',' at offset 7"},
        {"rgb(256, 0, 0)", "expected colour components from 0 to 255 at offset 14"},
        {"banana", "expected a value at offset 0"},
        {"[,]", "expected a value at offset 1"},
        {std::string(300, '['), "expected less deeply nested lists at offset 201"},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_FALSE(host::TryParseValue(text, &error)) << text;
        EXPECT_EQ(error, message) << text;
    }
    // The throwing form must refuse such a text too, with its own exception type.
    EXPECT_THROW(ParseValue("[1,"), host::EListSyntax);
}

// Each text breaks off where a number is due, so the expected offset equals the length: 6, 6 and
// 11.
TEST(ListSyntax, TextsEndingInsideAnArgumentListStopAtTheirEnd) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"point(", "expected a number at offset 6"},
        {"rgb(1,", "expected a number at offset 6"},
        {"rect(1, 2, ", "expected a number at offset 11"},
    };
    for (const auto& [text, message] : cases) {
        // Exactly the text's bytes, with nothing after them to read by mistake.
        const auto bytes = std::make_unique<char[]>(text.size());
        // Copies no terminator, so the length in the string_view is all that tells the parser
        // where to stop.
        std::copy(text.begin(), text.end(), bytes.get());
        std::string error;
        EXPECT_FALSE(host::TryParseValue(std::string_view(bytes.get(), text.size()), &error));
        EXPECT_EQ(error, message) << text;
    }
}

} // namespace

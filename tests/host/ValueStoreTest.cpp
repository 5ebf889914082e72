/*
 * Checks the values that scripts work with and the store that hands them out by counted handles. A
 * handle starts with a count of one from Make, AddRef and Release or Take move that count, and the
 * value goes when it reaches zero; misuse is recorded as a fault. Lists are shared by all copies
 * of a value, while strings are shared only until one copy is edited. The remaining tests cover
 * symbols, lists that contain themselves, and the two forms of a colour word.
 */
#include "host/ValueStore.h"

#include "host/ListSyntax.h"

#include <gtest/gtest.h>

namespace {

using host::TValue;

// SymbolOf is a free function, so its names are shared by the whole test program and the first
// spelling seen is the one kept. The odd names here keep other tests from having registered
// another spelling earlier.
TEST(Symbols, IgnoreLetterCaseAndKeepTheFirstSpelling) {
    const host::TSymbol symbol = host::SymbolOf("SampleRate_FirstSpelling");
    EXPECT_NE(symbol, 0u);
    EXPECT_EQ(host::SymbolOf("samplerate_firstspelling"), symbol);
    EXPECT_EQ(host::SymbolName(symbol), "SampleRate_FirstSpelling");
    EXPECT_NE(host::SymbolOf("SampleRate_Other"), symbol);
    EXPECT_FALSE(host::IsSymbol(0));
    EXPECT_EQ(host::SymbolName(0), "");
}

// b goes from one to two counts and back to one, so it outlives a, whose single count is released.
TEST(ValueStore, CountsLiveValuesAndReportsTheOnesLeft) {
    host::TValueStore store;
    const auto a = store.Make(TValue::Integer(5));
    const auto b = store.Make(host::ParseValue("[#a: \"x\"]"));
    EXPECT_EQ(store.LiveCount(), 2u);
    EXPECT_TRUE(store.AddRef(b));
    EXPECT_TRUE(store.Release(b));
    EXPECT_TRUE(store.Release(a));
    EXPECT_EQ(store.Find(a), nullptr);
    ASSERT_NE(store.Find(b), nullptr);
    // The report names the value by number, remaining count and printed form. b was made second
    // and has one count left.
    EXPECT_EQ(store.LeakReport(), std::vector<std::string>{"value 2 (count 1): [#a: \"x\"]"});
    EXPECT_TRUE(store.Release(b));
    EXPECT_EQ(store.LiveCount(), 0u);
    EXPECT_TRUE(store.Faults().empty());

    // Using a handle whose value is gone answers false and adds one fault for each call, so two
    // here.
    EXPECT_FALSE(store.Release(b));
    EXPECT_FALSE(store.AddRef(a));
    EXPECT_EQ(store.Faults().size(), 2u);
}

// With two counts the first Take must leave the value intact for the other holder. The second Take
// uses up the last count and removes it. A third answers void and records a fault.
TEST(ValueStore, TakeGivesUpOneCountAndAnswersTheValue) {
    host::TValueStore store;
    const auto shared = store.Make(TValue::String("kept"));
    EXPECT_TRUE(store.AddRef(shared));
    EXPECT_EQ(store.Take(shared), TValue::String("kept"));
    ASSERT_NE(store.Find(shared), nullptr);
    EXPECT_EQ(*store.Find(shared), TValue::String("kept"));
    EXPECT_EQ(store.Take(shared), TValue::String("kept"));
    EXPECT_EQ(store.LiveCount(), 0u);
    EXPECT_TRUE(store.Take(0).IsVoid());
    EXPECT_TRUE(store.Faults().empty());

    EXPECT_TRUE(store.Take(shared).IsVoid());
    EXPECT_EQ(store.Faults().size(), 1u);
}

// Handle 0 stands for void: it can be found, counted and released at will without changing
// LiveCount or the faults.
TEST(ValueStore, VoidHandleIsNeitherCountedNorFaulted) {
    host::TValueStore store;
    ASSERT_NE(store.Find(0), nullptr);
    EXPECT_TRUE(store.Find(0)->IsVoid());
    EXPECT_TRUE(store.AddRef(0));
    EXPECT_TRUE(store.Release(0));
    EXPECT_EQ(store.LiveCount(), 0u);
    EXPECT_TRUE(store.Faults().empty());
}

TEST(ValueStore, ListsAreSharedBetweenHandles) {
    host::TValueStore store;
    const TValue list = TValue::List();
    const auto handle = store.Make(list);
    // The item is added through the handle yet shows up in `list`, because copying a list value
    // into the store does not copy its items.
    store.Find(handle)->AsList()->Items.push_back(TValue::Integer(1));
    EXPECT_EQ(host::PrintValue(list), "[1]");
    store.Release(handle);
}

TEST(ValueStore, ListsThatHoldThemselvesCompareWithoutEndlessRecursion) {
    TValue first = TValue::List({TValue::Integer(1)});
    TValue second = TValue::List({TValue::Integer(1)});
    // Puts a value into the very list it refers to, so that first is [1, first]. A plain recursive
    // comparison of first and second would never end.
    first.AsList()->Items.push_back(first);
    second.AsList()->Items.push_back(second);
    EXPECT_TRUE(first == second);
    second.AsList()->Items.push_back(TValue::Integer(2));
    // second now has three items against two in first, so they differ.
    EXPECT_FALSE(first == second);
    TValue properties = TValue::PropertyList();
    properties.AsPropertyList()->Items.emplace_back(TValue::Symbol("self"), properties);
    EXPECT_TRUE(properties == properties);
    EXPECT_FALSE(properties == first);
    // Three lists hold themselves: first, second and the property list. The call takes no
    // argument, so a cycle left alive elsewhere in the program would change the count.
    EXPECT_EQ(host::BreakListCycles(), 3u);
}

// Copies share a string until one of them changes it; rectangles, kept aside too, compare by
// content.
TEST(Values, CopiesShareTheirContentUntilOneChanges) {
    const TValue original = TValue::String("ab");
    TValue copy = original;
    // Both values point at the same text, so neither is its only holder and OwnsString is false.
    EXPECT_EQ(copy.SharedText(), original.SharedText());
    EXPECT_FALSE(copy.OwnsString());
    // EditString gives copy its own text before the change. That leaves original as the only
    // holder of the old text, so both own their strings afterwards.
    copy.EditString()->append("c");
    EXPECT_EQ(*original.AsString(), "ab");
    EXPECT_EQ(*copy.AsString(), "abc");
    EXPECT_TRUE(copy.OwnsString());
    EXPECT_TRUE(original.OwnsString());
    EXPECT_FALSE(copy == original);

    TValue rect = TValue::Rect({.Top = 1, .Left = 2, .Bottom = 3, .Right = 4});
    const TValue kept = rect;
    rect = TValue::Integer(1);
    EXPECT_EQ(kept, TValue::Rect({.Top = 1, .Left = 2, .Bottom = 3, .Right = 4}));
    // The record is ordered top, left, bottom, right but prints as left, top, right, bottom, so 1,
    // 2, 3, 4 becomes rect(2, 1, 4, 3).
    EXPECT_EQ(host::PrintValue(kept), "rect(2, 1, 4, 3)");
}

// A value given an item of the one list it holds keeps the item, though the list goes.
TEST(Values, TakingAnItemOfTheListAValueHoldsKeepsTheItem) {
    TValue copied = TValue::List({TValue::String("x"), TValue::List({TValue::Integer(1)})});
    // The source lies inside the list that the assignment lets go. The item has to be secured
    // before the old list is dropped, or it would be read after it was destroyed. The move below
    // meets the same danger.
    copied = copied.LinearList()->Items[0];
    EXPECT_EQ(host::PrintValue(copied), "\"x\"");
    TValue moved = TValue::List({TValue::List({TValue::Integer(1)})});
    moved = std::move(moved.LinearList()->Items[0]);
    EXPECT_EQ(host::PrintValue(moved), "[1]");
}

TEST(Colors, WordsAndPalette) {
    // Bit 24 marks a word as RGB, so 0x123456 becomes 0x1123456. A word without it, such as 255,
    // is a palette index.
    EXPECT_EQ(host::THostColor::Rgb(0x123456).Word(), 0x1123456u);
    EXPECT_EQ(host::THostColor::FromWord(0x1123456u), host::THostColor::Rgb(0x123456));
    EXPECT_EQ(host::THostColor::FromWord(255), host::THostColor::Index(255));
    EXPECT_EQ(host::PaletteRgb(0), 0xFFFFFFu);
    EXPECT_EQ(host::PaletteRgb(255), 0u);
    // The cube's blue steps first, then green: digits that differ show which is which.
    EXPECT_EQ(host::PaletteRgb(1), 0xFFFFCCu);
    // In the cube the index is 36 * red + 6 * green + blue, each digit counting steps of 0x33 down
    // from 0xFF. So 6 lowers green once, 36 lowers red once, and 35 = 5 * 6 + 5 takes green and
    // blue to zero, leaving pure red.
    EXPECT_EQ(host::PaletteRgb(6), 0xFFCCFFu);
    EXPECT_EQ(host::PaletteRgb(36), 0xCCFFFFu);
    EXPECT_EQ(host::PaletteRgb(35), 0xFF0000u);
    // The cube's formula would give black at 215, but black is kept at 255 and the ramps start
    // here with red.
    EXPECT_EQ(host::PaletteRgb(215), 0xEE0000u);
    EXPECT_EQ(host::PaletteRgb(254), 0x111111u);
    EXPECT_EQ(host::THostColor::Index(0).ToRgb(), 0xFFFFFFu);
}

} // namespace

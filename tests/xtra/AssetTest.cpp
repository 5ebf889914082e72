// The asset base as the host drives it: sizes, property and method routing, the nesting guard,
// saved data and the event text.

#include "tests/xtra/StageFixture.h"

namespace stage_test {
namespace {

using AssetTest = StageTest;

host::TValue Integer(int32_t value) {
    return host::TValue::Integer(value);
}

// Rectangles are compared as top, left, bottom, right. The automatic asset comes out 32 by 32, the
// fixed one 96 wide and 32 high.
TEST_F(AssetTest, DefaultRectangleComesFromTheClassWithZeroMeaning32) {
    const TMoaRect automatic = NewAsset(AssetID).DefaultRect();
    EXPECT_EQ((std::array{automatic.Top, automatic.Left, automatic.Bottom, automatic.Right}),
              (std::array{0, 0, 32, 32}));
    const TMoaRect fixed = NewAsset(FixedAssetID).DefaultRect();
    EXPECT_EQ((std::array{fixed.Top, fixed.Left, fixed.Bottom, fixed.Right}),
              (std::array{0, 0, 32, 96}));
}

// A write to width or height has two effects: the default rectangle changes, and the property
// still answers as not handled. Changes must rise just when the size really differs.
TEST_F(AssetTest, WidthAndHeightResizeAnAutoSizedAssetYetStayUnhandled) {
    THostAsset& asset = NewAsset();
    EXPECT_EQ(asset.SetProp("width", Integer(50)), ResultPropertyNotHandled);
    EXPECT_EQ(asset.DefaultRect().Right, 50);
    EXPECT_EQ(asset.Changes(), 1u);
    // The same size again is no change; the class may adjust what it is given.
    EXPECT_EQ(asset.SetProp("WIDTH", Integer(50)), ResultPropertyNotHandled);
    EXPECT_EQ(asset.Changes(), 1u);
    // The class cuts 900 to 500. This is the second change, after 50, and the height below makes
    // the third.
    asset.SetProp("width", Integer(900));
    EXPECT_EQ(asset.DefaultRect().Right, 500);
    asset.SetProp("height", Integer(7));
    EXPECT_EQ(asset.DefaultRect().Bottom, 7);
    EXPECT_EQ(asset.Changes(), 3u);
    // The writes still went on to the fallback.
    EXPECT_EQ(TTestAsset::Made->Fallbacks,
              (std::vector<std::string>{"width", "width", "width", "height"}));
}

TEST_F(AssetTest, WidthAndHeightOfAnAssetWithCapsBit5ReachOnlyItsOwnCode) {
    THostAsset& asset = NewAsset(FixedAssetID);
    // Here the answer is ResultOk, yet neither the rectangle nor the change count moves.
    EXPECT_EQ(asset.SetProp("width", Integer(10)), ResultOk);
    EXPECT_EQ(asset.SetProp("height", Integer(10)), ResultOk);
    EXPECT_EQ(asset.DefaultRect().Right, 96);
    EXPECT_EQ(asset.DefaultRect().Bottom, 32);
    EXPECT_EQ(asset.Changes(), 0u);
}

TEST_F(AssetTest, PropertiesGoToNamedHandlersFirstThenToTheFallback) {
    THostAsset& asset = NewAsset();
    // Written as "Speed" and read as "SPEED", the property must reach the same value, so case does
    // not count.
    EXPECT_EQ(asset.SetProp("Speed", Integer(7)), ResultOk);
    const THostAsset::TAnswer speed = asset.GetProp("SPEED");
    EXPECT_EQ(speed.Result, ResultOk);
    EXPECT_EQ(speed.Value, Integer(7));
    const THostAsset::TAnswer title = asset.GetProp("title");
    EXPECT_EQ(title.Result, ResultOk);
    EXPECT_EQ(title.Value, host::TValue::String("untitled"));
    // A name that nobody knows must give a void value along with the refusal.
    const THostAsset::TAnswer unknown = asset.GetProp("colour");
    EXPECT_EQ(unknown.Result, ResultPropertyNotHandled);
    EXPECT_TRUE(unknown.Value.IsVoid());
}

TEST_F(AssetTest, MethodsReachHandlersByNameButNeverPropertyHandlers) {
    THostAsset& asset = NewAsset();
    // The handler doubles its argument, 21 to 42, and the upper-case name must still find it.
    const std::array arguments{Integer(21)};
    const THostAsset::TAnswer twice = asset.Call("TWICE", arguments);
    EXPECT_EQ(twice.Result, ResultOk);
    EXPECT_EQ(twice.Value, Integer(42));

    // A handler that declines leaves the call to the fallback, with the arguments after the
    // member.
    const std::array two{Integer(1), Integer(2)};
    const THostAsset::TAnswer declined = asset.Call("decline", two);
    EXPECT_EQ(declined.Result, ResultOk);
    EXPECT_EQ(declined.Value, Integer(2));

    // Names with a get_ or set_ prefix would lead to property handlers if methods were looked up
    // without a check. Mixed case makes sure that the check ignores case too.
    for (const char* name : {"Get_Secret", "SET_speed", "get_speed"}) {
        const std::array one{Integer(3)};
        const THostAsset::TAnswer call = asset.Call(name, one);
        EXPECT_EQ(call.Result, ResultCallNotHandled) << name;
        EXPECT_TRUE(call.Value.IsVoid()) << name;
    }
    // Had "SET_speed" reached the property handler, Speed would now be 3.
    EXPECT_EQ(TTestAsset::Made->Speed, 0);
    // "TWICE" is absent because its handler answered. The other names keep the case in which they
    // were called.
    EXPECT_EQ(TTestAsset::Made->Fallbacks,
              (std::vector<std::string>{"decline", "Get_Secret", "SET_speed", "get_speed"}));
}

// The method calls itself until the guard steps in. The handler is entered 100 times, the next
// call is refused with ResultCallNotHandled, and the outermost call still succeeds. The message
// must appear once, not once per level.
TEST_F(AssetTest, TheHundredAndFirstNestedCallFailsWithTheMessageAndTheDepthStartsAgain) {
    THostAsset& asset = NewAsset();
    const THostAsset::TAnswer outer = asset.Call("recurse");
    TTestAsset& made = *TTestAsset::Made;
    EXPECT_EQ(made.RecursiveEntries, 100);
    EXPECT_EQ(made.InnermostResult, ResultCallNotHandled);
    EXPECT_EQ(outer.Result, ResultOk);
    EXPECT_EQ(Host->MessageWindow().Text(), "ERR: Recursive loop detected: \"recurse\"\r");
    // The depth has to unwind to zero, or a later call would start with fewer levels left.
    EXPECT_EQ(made.CallDepth(), 0);

    // Both the counter and the message text add up, so they are cleared before the second run,
    // which must again reach the full 100.
    made.RecursiveEntries = 0;
    Host->MessageWindow().Clear();
    asset.Call("recurse");
    EXPECT_EQ(made.RecursiveEntries, 100);
    EXPECT_EQ(Host->MessageWindow().Text(), "ERR: Recursive loop detected: \"recurse\"\r");
}

TEST_F(AssetTest, NamesPastSixtyThreeCharactersAreCutBeforeHandlersAreLookedUp) {
    THostAsset& asset = NewAsset();
    TTestAsset& made = *TTestAsset::Made;
    // The nested calls use the full long name as well, so each level goes through the same cut.
    made.RecurseWith = std::string(LongMethod);
    EXPECT_EQ(asset.Call(LongMethod).Result, ResultOk);
    EXPECT_EQ(made.RecursiveEntries, 100);
    // The message holds the first 63 characters, the part under which the handler was found.
    EXPECT_EQ(Host->MessageWindow().Text(),
              "ERR: Recursive loop detected: \"" + std::string(LongMethod.substr(0, 63)) + "\"\r");
}

TEST_F(AssetTest, PropertiesAndMediaRoundTripAndSizesMatchWhatIsWritten) {
    THostAsset& first = NewAsset();
    // This reference stays with the first asset; Made is read again below, once the second one
    // exists.
    TTestAsset& source = *TTestAsset::Made;
    source.Title = "take one";
    source.Speed = -4;
    // The empty tag in the middle checks that a string of length zero keeps its place.
    source.Tags = {"a", "", "long tag"};
    // 2.25 has an exact binary form, so the loaded value can be compared for equality.
    source.Level = 2.25;
    THostMemberData data;
    ASSERT_EQ(first.Save(data), ResultOk);
    // The size reported beforehand must equal the bytes that Save produced.
    EXPECT_EQ(first.PropsSize(), int32_t(data.Props.size()));
    EXPECT_EQ(first.MediaSize(), 8);
    EXPECT_EQ(data.Media.size(), 8u);

    THostAsset& second = NewAsset();
    ASSERT_EQ(second.Load(data), ResultOk);
    const TTestAsset& loaded = *TTestAsset::Made;
    EXPECT_EQ(loaded.Title, "take one");
    EXPECT_EQ(loaded.Speed, -4);
    EXPECT_EQ(loaded.Tags, source.Tags);
    EXPECT_EQ(loaded.Level, 2.25);
}

TEST_F(AssetTest, FailedWritesAnswerMinusOneForSizesAndFailTheSave) {
    THostAsset& asset = NewAsset();
    TTestAsset::Made->RefuseWrites = true;
    // A size has no result code of its own, so -1 signals the failure.
    EXPECT_EQ(asset.PropsSize(), -1);
    THostMemberData data;
    EXPECT_EQ(asset.Save(data), ResultMediaWriteFailed);

    // The asset writes normally again, so the next failure has to come from the stream.
    TTestAsset::Made->RefuseWrites = false;
    THostStream* full = THostStream::Create();
    full->RefuseWritesAfter(3);
    EXPECT_EQ(asset.Asset()->SaveProps(full), ResultMediaWriteFailed);
    full->Release();
    EXPECT_EQ(asset.Asset()->SaveProps(nullptr), ResultMediaWriteFailed);
}

TEST_F(AssetTest, HostileSavedDataFailsTheLoad) {
    THostAsset& asset = NewAsset();
    // The data starts with a string behind a two-byte count, then a four-byte integer and a
    // four-byte tag count, low byte first. The first case claims 16 characters and has 2. The
    // second has an empty string, the integer 1 and a count of 0x7FFFFFF0. The third holds two of
    // the integer's four bytes, and the last lacks even the string count.
    const std::vector<std::vector<uint8_t>> cases = {
        // A string count past the data.
        {0x10, 0x00, 'a', 'b'},
        // A tag count near 2^31 with nothing behind it.
        {0x00, 0x00, 1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F},
        // An integer cut short.
        {0x00, 0x00, 1, 0},
        {},
    };
    for (const auto& bytes : cases)
        EXPECT_EQ(asset.LoadProps(bytes), ResultMediaReadFailed) << bytes.size();
    // Media takes 8 bytes when saved, so three are too few.
    EXPECT_EQ(asset.LoadMedia(std::vector<uint8_t>{1, 2, 3}), ResultMediaReadFailed);
}

TEST_F(AssetTest, EventTextAndDisplayNameGoIntoTheHostsBuffer) {
    THostAsset& asset = NewAsset();
    auto* notify = static_cast<IXtraAssetNotify*>(nullptr);
    ASSERT_EQ(
        asset.Asset()->QueryInterface(&IID_IXtraAssetNotify, reinterpret_cast<void**>(&notify)),
        ResultOk);
    char text[128];
    EXPECT_EQ(notify->GetEventText(text, sizeof text), ResultOk);
    EXPECT_STREQ(text, "Clicked integer x, string name -- a click\nDone\n");
    // Five bytes hold "Test" and its terminator exactly.
    char small[5];
    EXPECT_EQ(notify->GetDisplayName(small, sizeof small), ResultOk);
    EXPECT_STREQ(small, "Test");
    // QueryInterface added a reference, which must be given back before the pointer is used for
    // the next asset.
    notify->Release();

    THostAsset& fixed = NewAsset(FixedAssetID);
    ASSERT_EQ(
        fixed.Asset()->QueryInterface(&IID_IXtraAssetNotify, reinterpret_cast<void**>(&notify)),
        ResultOk);
    // Filling the buffer first means that the empty text can come only from a terminator written
    // by the call.
    std::memset(text, 'x', sizeof text);
    notify->GetEventText(text, sizeof text);
    EXPECT_STREQ(text, "");
    notify->Release();
}

TEST_F(AssetTest, OperationsWithoutMeaningAnswerAsTheDefaultsSay) {
    IXtraAsset* asset = NewAsset().Asset();
    EXPECT_EQ(asset->NotifyAsset(1, nullptr), ResultAssetOpNotHandled);
    EXPECT_EQ(asset->InvokeAsset(3), ResultOk);
    EXPECT_EQ(asset->DropMedia(), ResultOk);
    // Starting at -1 shows that the call really stores the 0.
    int32_t flags = -1;
    EXPECT_EQ(asset->Request19(&flags), ResultOk);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(Host->BracketDepth(), 0);
    EXPECT_EQ(asset->Request21(1, &flags), ResultOk);
    EXPECT_EQ(flags, 0);
}

TEST_F(AssetTest, PaintingGetsTheContextInCopyModeAndRestoresIt) {
    THostAsset& asset = NewAsset();
    THostStage& stage = NewStage(20, 10);
    // The context starts in another mode, so copy mode during painting must have been set on the
    // way to the asset, and R2_NOT afterwards must have been restored.
    SetROP2(stage.DC(), R2_NOT);
    // Host rectangles are top, left, bottom, right.
    const TMoaRect rect{2, 4, 6, 12};
    EXPECT_EQ(asset.Asset()->Paint(&stage.GC(), &rect), ResultOk);
    EXPECT_EQ(TTestAsset::Made->RopWhilePainting, R2_COPYPEN);
    EXPECT_EQ(GetROP2(stage.DC()), R2_NOT);
    // XOR over white: the fill came out yellow, only inside the rectangle.
    const THostRgbImage image = stage.Snapshot();
    EXPECT_EQ(image.Pixel(4, 2), 0xFFFF00u);
    EXPECT_EQ(image.Pixel(11, 5), 0xFFFF00u);
    EXPECT_EQ(image.Pixel(12, 5), 0xFFFFFFu);
    EXPECT_EQ(image.Pixel(4, 6), 0xFFFFFFu);
    SetROP2(stage.DC(), R2_COPYPEN);
}

} // namespace
} // namespace stage_test

// The sprite base on the host's stage: activation, drawing with and without the buffer, hit
// tests, event dispatch, events sent to the movie, and sprites or assets going away.

#include "host/HostValues.h"
#include "tests/xtra/StageFixture.h"

#include <filesystem>

namespace stage_test {
namespace {

using SpriteTest = StageTest;

host::TValue SpriteValue(int16_t channel) {
    return host::TValue::Reference(THostValues::SpriteReference(channel));
}

// A placed sprite of the test asset that has seen its first frames.
class PlacedSprite : public StageTest {
protected:
    // In the player a sprite sleeps through its first frame, so two frames are stepped, which
    // leaves one activation and one paint behind it. The rectangle reads top, left, bottom, right:
    // it spans 10 to 50 across and 20 to 40 down.
    void SetUp() override {
        StageTest::SetUp();
        Member = &NewAsset();
        NewStage();
        ASSERT_EQ(Stage->Place(2, *Member, {20, 10, 40, 50}), ResultOk);
        Stage->StepFrame();
        Stage->StepFrame();
        ASSERT_EQ(TTestSprite::Made.size(), 1u);
        Sprite = TTestSprite::Made.front();
        ASSERT_TRUE(Sprite->Active());
    }

    THostAsset* Member = nullptr;
    TTestSprite* Sprite = nullptr;
};

// Made holds just the TTestSprite of channel 1, since the buffered sprite of channel 2 does not
// enter itself there. What TBufferedSprite sets in GetSpriteCaps shows in Flags, Second and
// Fourth.
TEST_F(SpriteTest, ASpriteKnowsItsAssetAndAnswersItsCapabilities) {
    THostAsset& member = NewAsset();
    THostAsset& fixed = NewAsset(FixedAssetID);
    THostStage& stage = NewStage();
    ASSERT_EQ(stage.Place(1, member, {0, 0, 10, 10}), ResultOk);
    ASSERT_EQ(stage.Place(2, fixed, {0, 0, 10, 10}), ResultOk);
    EXPECT_EQ(TTestSprite::Made.front()->Asset(), TTestAsset::Made);

    TMoaSpriteCaps plain{};
    stage.Actor(1)->GetCaps(&plain);
    EXPECT_EQ((std::array{plain.Flags, plain.Second, plain.Third, plain.Fourth}),
              (std::array{0xEA, 0, 0, 1}));
    TMoaSpriteCaps full{};
    stage.Actor(2)->GetCaps(&full);
    EXPECT_EQ((std::array{full.Flags, full.Second, full.Third, full.Fourth}),
              (std::array{0xEE, 2, 0, 2}));
}

TEST_F(SpriteTest, InThePlayerSpritesOfTheFirstFrameWakeOnlyAfterIt) {
    THostAsset& member = NewAsset();
    THostStage& stage = NewStage();
    ASSERT_EQ(stage.Place(1, member, {0, 0, 10, 10}), ResultOk);
    TTestSprite& sprite = *TTestSprite::Made.front();

    // Frame 1: the kind-14 event leaves the sprite asleep; the frame event sets the latch.
    stage.StepFrame();
    EXPECT_FALSE(sprite.Active());
    EXPECT_EQ(sprite.Activations, 0);
    EXPECT_EQ(sprite.Paints, 0);
    EXPECT_EQ(sprite.Frames, 0);
    EXPECT_TRUE(ActivationLatch());
    // Asleep, it refuses property reads but takes method calls.
    EXPECT_EQ(stage.GetProp(1, "label").Result, ResultPropertyNotHandled);
    const THostAnswer ping = stage.Call(1, "ping");
    EXPECT_EQ(ping.Result, ResultOk);
    EXPECT_EQ(ping.Value, host::TValue::Integer(1));

    // Frame 2: the next kind-14 event wakes it.
    stage.StepFrame();
    EXPECT_TRUE(sprite.Active());
    EXPECT_EQ(sprite.Activations, 1);
    EXPECT_EQ(sprite.Paints, 1);
    EXPECT_EQ(sprite.Frames, 1);
    EXPECT_EQ(stage.GetProp(1, "Label").Value, host::TValue::String(SpriteLabel));
}

TEST_F(SpriteTest, WhileAuthoringSpritesWakeAtOnce) {
    // SetUp has already started a player host. Start tears that down along with its assets and
    // stage, so it must come before anything is made for the test.
    Start(THostMode::Author);
    THostAsset& member = NewAsset();
    THostStage& stage = NewStage();
    ASSERT_EQ(stage.Place(1, member, {0, 0, 10, 10}), ResultOk);
    stage.StepFrame();
    EXPECT_TRUE(TTestSprite::Made.front()->Active());
    EXPECT_EQ(TTestSprite::Made.front()->Paints, 1);
}

// Inside is told as -1 and outside as 0; the 99 at the start shows that a value was written.
// Column 49 and row 39 are the last ones inside. TMoaPoint takes V before H.
TEST_F(PlacedSprite, HitTestsIncludeTheTopLeftEdgesAndExcludeTheOthers) {
    struct TCase {
        int32_t H;
        int32_t V;
        int32_t Inside;
    };
    // The sprite covers left 10, top 20, right 50, bottom 40.
    const TCase cases[] = {{10, 20, -1}, {49, 39, -1}, {50, 20, 0}, {10, 40, 0},
                           {9, 20, 0},   {10, 19, 0},  {30, 30, -1}};
    IXtraSpriteActor* actor = Stage->Actor(2);
    for (const TCase& test : cases) {
        const TMoaPoint point{test.V, test.H};
        int32_t inside = 99;
        EXPECT_EQ(actor->PointInside(0, &point, &inside), ResultOk);
        EXPECT_EQ(inside, test.Inside) << test.H << "," << test.V;
    }
}

// Points are given as V, H and reach the sprite as x, y from its corner at left 10, top 20: {25,
// 15} gives 5 5, and {70, 100} gives 90 50. The return value is the channel that handled the
// event, or 0. The sprite handles presses but neither kind of release.
TEST_F(PlacedSprite, MouseEventsArriveRelativeAndReleasesOutsideAreTold) {
    EXPECT_EQ(Stage->MouseDown({25, 15}), 2);
    EXPECT_EQ(Stage->MouseUp({25, 15}), 0);
    EXPECT_EQ(Stage->MouseDown({21, 12}, 0, true), 2);
    // Released beyond the sprite: still its event, told as outside.
    EXPECT_EQ(Stage->MouseUp({70, 100}), 0);
    EXPECT_EQ(Sprite->Events,
              (std::vector<std::string>{"down 5 5", "up 5 5", "down alt 2 1", "outside 90 50"}));
    // What the sprite left unhandled went on to the movie.
    const auto& calls = Stage->Scripts().Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Handler, "mouseUp");
    EXPECT_EQ(calls[0].Arguments, std::vector{SpriteValue(2)});
    // A click beside every sprite reaches only the movie.
    EXPECT_EQ(Stage->MouseDown({1, 1}), 0);
    EXPECT_EQ(calls.back().Handler, "mouseDown");
    EXPECT_TRUE(calls.back().Arguments.empty());
}

// The record of calls is for tests: switched off, as the player has it, the handlers still run
// and nothing is kept.
TEST_F(PlacedSprite, CallsAreRecordedOnlyWhenSwitchedOn) {
    // The sprite handles the press and lets the release through, so three clicks run mouseUp three
    // times. A fresh handler set records nothing until told to, which is why NewStage switches
    // recording on.
    int32_t answered = 0;
    Stage->Scripts().Define("mouseUp", [&](const std::vector<host::TValue>&) {
        ++answered;
        return host::TValue();
    });
    Stage->Scripts().RecordCalls(false);
    for (int i = 0; i < 3; ++i) {
        Stage->MouseDown({25, 15});
        Stage->MouseUp({25, 15});
    }
    EXPECT_EQ(answered, 3);
    EXPECT_TRUE(Stage->Scripts().Calls().empty());
    THostScriptHandlers fresh;
    EXPECT_EQ(fresh.Call("anything", {}), std::nullopt);
    EXPECT_TRUE(fresh.Calls().empty());
}

// 0x1 gives member 1, 0x2 and 0x8 both give member 2, and 0x4 gives nothing, so 0xB = 8 + 2 + 1
// ends as 3. The key code arrives twice, as the first and last number of the text.
TEST_F(PlacedSprite, KeyModifiersMapToTheTwoMemberSet) {
    struct TCase {
        int32_t Flags;
        int Set;
    };
    const TCase cases[] = {{0x0, 0}, {0x1, 1}, {0x2, 2}, {0x8, 2}, {0x4, 0}, {0xB, 3}};
    for (const TCase& test : cases) {
        Sprite->Events.clear();
        EXPECT_EQ(Stage->KeyDown({25, 15}, 65, test.Flags), 2);
        EXPECT_EQ(Sprite->Events,
                  std::vector<std::string>{"key 65 " + std::to_string(test.Set) + " 65"})
            << test.Flags;
    }
}

// Kinds such as 1000 and -1 are passed over like the rest: the answer is 0 and the sprite records
// nothing.
TEST_F(PlacedSprite, EventKindsWithoutAnActionAreNotHandled) {
    for (const int32_t kind : {0, 18, 19, 20, 21, 22, 26, 1000, -1}) {
        TMoaSpriteEvent event{};
        event.Kind = kind;
        EXPECT_EQ(Stage->Deliver(2, event), 0) << kind;
    }
    EXPECT_TRUE(Sprite->Events.empty());
}

// The handler is found without regard to case. It gets the sprite ahead of the two arguments, so
// it sees three and answers 30.
TEST_F(PlacedSprite, SentEventsReachTheMoviesHandlerWithTheSpriteFirst) {
    Stage->Scripts().Define("Clicked", [](const std::vector<host::TValue>& arguments) {
        return host::TValue::Integer(int32_t(arguments.size()) * 10);
    });
    // The optional tells whether there was an answer at all; an answer can still hold a void
    // value, as it does for "nobody".
    std::optional<TDXRef<TDXValue>> answer;
    Sprite->OnMouseUp = [&](TTestSprite& sprite) {
        const auto list = sprite.NewArgList();
        list->AddInteger(7);
        list->AddString("left");
        answer = sprite.SendEvent(TMoaMmSymbol(Host->Values().Symbol("clicked")), list.Get());
    };
    Stage->MouseDown({25, 15});
    Stage->MouseUp({25, 15});
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->GetInteger(), 30);
    // The event is sent from within the sprite's MouseUp, before the release is passed on as
    // unhandled, so it is recorded ahead of the movie's mouseUp.
    const auto& call = Stage->Scripts().Calls().front();
    EXPECT_EQ(call.Handler, "clicked");
    EXPECT_EQ(call.Arguments, (std::vector{SpriteValue(2), host::TValue::Integer(7),
                                           host::TValue::String("left")}));

    // Without a handler of that name the movie answers nothing; without arguments only the
    // sprite goes.
    answer = TTestSprite::Made.front()->SendEvent(TMoaMmSymbol(Host->Values().Symbol("nobody")),
                                                  nullptr);
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->GetKind(), vkVoid);
    EXPECT_EQ(Stage->Scripts().Calls().back().Arguments, std::vector{SpriteValue(2)});
}

TEST_F(SpriteTest, WhileAuthoringSentEventsGoWithoutTheSpriteAndWithoutAnAnswer) {
    Start(THostMode::Author);
    THostAsset& member = NewAsset();
    THostStage& stage = NewStage();
    ASSERT_EQ(stage.Place(3, member, {0, 0, 10, 10}), ResultOk);
    const auto list = TTestSprite::Made.front()->NewArgList();
    list->AddInteger(5);
    const auto answer = TTestSprite::Made.front()->SendEvent(
        TMoaMmSymbol(Host->Values().Symbol("done")), list.Get());
    EXPECT_FALSE(answer);
    ASSERT_EQ(stage.Scripts().Calls().size(), 1u);
    EXPECT_EQ(stage.Scripts().Calls().front().Arguments, std::vector{host::TValue::Integer(5)});
}

TEST_F(SpriteTest, TheBufferIsMadeOncePerSizeAndShowsThroughTheHostsImage) {
    THostAsset& fixed = NewAsset(FixedAssetID);
    THostStage& stage = NewStage();
    // The sprite is 40 wide from column 20, so its green half ends at 39 and the back colour runs
    // on to 59. It sleeps through the first frame; the two after it share one buffer.
    ASSERT_EQ(stage.Place(1, fixed, {10, 20, 30, 60}), ResultOk);
    stage.SetBackColor(1, 0x0000FF);
    stage.StepFrame();
    stage.StepFrame();
    stage.StepFrame();
    EXPECT_EQ(Host->ImagesWrapped(), 1u);
    const int32_t objects = platform::GdiObjectCount();

    // Left half painted green by the sprite, right half the background colour, on the stage.
    const THostRgbImage image = stage.Snapshot();
    EXPECT_EQ(image.Pixel(20, 10), 0x00A000u);
    EXPECT_EQ(image.Pixel(39, 29), 0x00A000u);
    EXPECT_EQ(image.Pixel(40, 10), 0x0000FFu);
    EXPECT_EQ(image.Pixel(59, 29), 0x0000FFu);
    EXPECT_EQ(image.Pixel(60, 10), 0xFFFFFFu);
    EXPECT_EQ(image.Pixel(19, 10), 0xFFFFFFu);

    // Now 50 wide, so the green half ends at column 44, and the new size needs a second buffer.
    // The unchanged count of GDI objects shows that the first buffer was freed.
    stage.Move(1, {10, 20, 50, 70});
    stage.StepFrame();
    EXPECT_EQ(Host->ImagesWrapped(), 2u);
    EXPECT_EQ(platform::GdiObjectCount(), objects);
    EXPECT_EQ(stage.Snapshot().Pixel(44, 49), 0x00A000u);
    EXPECT_EQ(stage.Snapshot().Pixel(45, 49), 0x0000FFu);
}

TEST_F(PlacedSprite, TheStagePngShowsTheFillAndTheCentredText) {
    Stage->Draw();
    // The process id keeps test runs side by side from using the same file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("quillon-stage-" + std::to_string(::getpid()) + ".png");
    Stage->WritePng(file);
    const THostRgbImage image = ReadPng(file);
    std::filesystem::remove(file);
    ASSERT_EQ(image.Width, 120);
    ASSERT_EQ(image.Height, 80);

    // Where the label should sit: centred in the sprite's rectangle.
    SIZE extent{};
    // Measured in a fresh memory DC with its default font, as Paint selects no font either. An
    // extent of 12 across would put the text at 10 + (40 - 12) / 2 = 24.
    const HDC measure = CreateCompatibleDC(nullptr);
    GetTextExtentPoint32A(measure, SpriteLabel, 2, &extent);
    DeleteDC(measure);
    ASSERT_GT(extent.cx, 0);
    const int32_t textLeft = 10 + (40 - extent.cx) / 2;
    const int32_t textTop = 20 + (20 - extent.cy) / 2;

    int textPixels = 0;
    for (int32_t y = 0; y < image.Height; ++y) {
        for (int32_t x = 0; x < image.Width; ++x) {
            const uint32_t pixel = image.Pixel(x, y);
            const bool inSprite = x >= 10 && x < 50 && y >= 20 && y < 40;
            if (!inSprite) {
                ASSERT_EQ(pixel, 0xFFFFFFu) << x << "," << y;
                continue;
            }
            // Image pixels read red, green, blue from the high byte down, so SpriteText is
            // 0x0000FF and SpriteFill 0xC80000. No third colour is accepted inside the sprite, so
            // smoothed text edges would fail here.
            if (pixel == 0x0000FFu) {
                ++textPixels;
                EXPECT_TRUE(x >= textLeft && x < textLeft + extent.cx && y >= textTop &&
                            y < textTop + extent.cy)
                    << x << "," << y;
            } else {
                ASSERT_EQ(pixel, 0xC80000u) << x << "," << y;
            }
        }
    }
    // Without this, a sprite that drew no text would pass.
    EXPECT_GT(textPixels, 10);
}

// Setting the value does not reach the sprite by itself; it is picked up at the next draw.
TEST_F(PlacedSprite, TheContextsValueIsTakenOverWhenItChanges) {
    EXPECT_EQ(Sprite->GCValue(), 1);
    Stage->GC().SetValue(5);
    Stage->Draw();
    EXPECT_EQ(Sprite->GCValue(), 5);
}

// The sprite is taken off the stage while its own MouseUp is running. After the click it must be
// gone from Made, and the fixture's Sprite pointer may no longer be used. A further press and
// frame must find the channel empty.
TEST_F(PlacedSprite, ASpriteRemovedDuringItsOwnEventGetsNoMoreEvents) {
    Sprite->OnMouseUp = [&](TTestSprite&) { Stage->Remove(2); };
    Stage->MouseDown({25, 15});
    Stage->MouseUp({25, 15});
    EXPECT_TRUE(TTestSprite::Made.empty());
    EXPECT_FALSE(Stage->Has(2));
    EXPECT_EQ(Stage->MouseDown({25, 15}), 0);
    Stage->StepFrame();
}

// Clearing Assets destroys the host's asset while the stage keeps the sprite. The sprite then has
// a null asset but still takes clicks and paints: Paints is 2, one from SetUp and one from this
// frame.
TEST_F(PlacedSprite, DestroyingTheAssetLeavesItsSpritesSafe) {
    Assets.clear();
    EXPECT_EQ(Sprite->Asset(), nullptr);
    Stage->StepFrame();
    EXPECT_EQ(Stage->MouseDown({25, 15}), 2);
    EXPECT_EQ(Sprite->Paints, 2);
}

} // namespace
} // namespace stage_test

// The recorder's sprite on the host's stage: drawn each frame, clicked, called, and the channel
// of the recorder's events to the movie's scripts.

#include "host/HostGraphics.h"
#include "host/HostStage.h"
#include "tests/recorder/TaperHost.h"

namespace tapertest {
namespace {

using host::TValue;

// The stage has room for the widest sprite used here: one of 150 pixels placed at 20 ends at 170.
constexpr int32_t StageWidth = 200;
constexpr int32_t StageHeight = 64;
constexpr int32_t Left = 20;
constexpr int32_t Top = 10;
// Red, green and blue from the high byte down, the same order in which Shows builds its expected
// pixels.
constexpr uint32_t StageColor = 0x102030;

class TaperSpriteTest : public TaperTest {
protected:
    // The stage is built on Host, so the base class has to be set up first. Recording of calls is
    // switched on here because Events reads nothing but the recorded calls.
    void SetUp() override {
        TaperTest::SetUp();
        Stage = std::make_unique<THostStage>(Host, StageWidth, StageHeight, StageColor);
        Stage->Scripts().RecordCalls(true);
    }
    // The stage refers to Host and goes before the base class takes its turn.
    void TearDown() override {
        Stage.reset();
        TaperTest::TearDown();
    }

    // The member's sprite in the channel at the default size (or wider), begun and drawn.
    IXtraSpriteActor* Place(TMember& member, int32_t channel = 1, int32_t width = 96) {
        // Rectangles are given as top, left, bottom, right. A failure is only noted here, so tests
        // that use the returned actor assert that it is not null.
        EXPECT_EQ(Stage->Place(channel, member.Host(), {Top, Left, Top + 32, Left + width}),
                  ResultOk);
        Frame();
        // Fetched after the frames have run, since the sprite may not have begun before.
        return Stage->Actor(channel);
    }
    // One frame; in a player the sprites of the first frame begin with the second.
    void Frame() {
        // Steps at least once. On a new stage it goes on until frame 3 is reached; from then on
        // each call is a single step.
        do
            Stage->StepFrame();
        while (Stage->Frame() < 3);
    }
    // x counts from the sprite's left edge, and the click lands halfway down the strip. With
    // buttons 32 pixels wide, 5 is on the first (record), 40 on the second (stop), and 70 and 95
    // on the third (play).
    void Click(int32_t x, bool right = false) {
        Stage->MouseDown({Top + 16, Left + x}, 0, right);
        Stage->MouseUp({Top + 16, Left + x}, 0, right);
    }

    // Whether the picture shows cell `cell` of the control strip at button `button`.
    static bool Shows(const THostRgbImage& picture, int32_t button, int32_t cell) {
        // The strip is read from the built resource, so the expected pixels follow the bitmap and
        // are not repeated in the test.
        const testsupport::TBytes strip =
            testsupport::ReadFile(QUILLON_BINARY_DIR "/resources/102.bmp");
        // Rows in a bitmap file are padded to a multiple of four bytes. Six cells of 32 pixels
        // take 576 bytes, which already is one, so the rounding adds nothing here.
        const size_t rowBytes = (192 * 3 + 3) / 4 * 4;
        for (int32_t y = 0; y < 32; ++y) {
            for (int32_t x = 0; x < 32; ++x) {
                // The file's rows run bottom-up after its 54 bytes of headers.
                const uint8_t* at =
                    strip.data() + 54 + size_t(31 - y) * rowBytes + size_t(cell * 32 + x) * 3;
                // The file stores blue, green, red; they are put together as 0xRRGGBB to match
                // Pixel.
                const uint32_t expected = uint32_t(at[2]) << 16 | uint32_t(at[1]) << 8 | at[0];
                if (picture.Pixel(Left + button * 32 + x, Top + y) != expected)
                    return false;
            }
        }
        return true;
    }
    // The buttons show cells `record`, `stop` and `play`, and nothing is drawn right of them.
    void ExpectStrip(int32_t record, int32_t stop, int32_t play, int32_t width = 96) {
        // The picture goes through a PNG file and back, so the check covers what the stage writes
        // out. Each call overwrites the same file.
        const std::string file = Folder.File("stage.png");
        Stage->Draw();
        Stage->WritePng(file);
        const THostRgbImage picture = ReadPng(file);
        EXPECT_TRUE(Shows(picture, 0, record) && Shows(picture, 1, stop) && Shows(picture, 2, play))
            << "cells " << record << stop << play;
        // Runs only for a sprite wider than the 96 pixels of the strip, and looks at one row, five
        // pixels below the top. The assertion leaves this helper, not the test that called it.
        for (int32_t x = Left + 96; x < Left + width; ++x)
            ASSERT_EQ(picture.Pixel(x, Top + 5), StageColor) << x;
    }
    // Gives copies in the order of the calls, so the result stays valid after ClearCalls.
    std::vector<THostScriptHandlers::TCall> Events(std::string_view name) {
        std::vector<THostScriptHandlers::TCall> found;
        for (const auto& call : Stage->Scripts().Calls())
            if (call.Handler == name)
                found.push_back(call);
        return found;
    }

    // A script call on the sprite, as sprite(n).method(arguments) makes it.
    TResult CallSprite(IXtraSpriteActor* sprite, std::string_view method,
                       const std::vector<TValue>& arguments, TValue& result) {
        THostValues& values = Host.Values();
        // The first argument stands for the sprite itself, as in a script call. A method called
        // without arguments therefore still passes one value.
        std::vector<TMoaMmValue> held = {values.Make(TValue::Symbol("sprite"))};
        for (const TValue& argument : arguments)
            held.push_back(values.Make(argument));
        TMoaMmValue answer{};
        const TResult code =
            sprite->CallFunction(values.Symbol(method), int32_t(held.size()), held.data(), &answer);
        result = values.Get(answer);
        // Only an answer with a handle has something to release; the zeroed answer of a call that
        // returns nothing is skipped.
        if (THostValues::HandleOf(answer) != 0)
            values.ReleaseValue(answer);
        // The values made for the call belong to this helper and are released once the call is
        // over, whatever its result.
        for (const TMoaMmValue& value : held)
            values.ReleaseValue(value);
        return code;
    }

    // Held by pointer so that TearDown can end the stage at a chosen moment, ahead of the host.
    std::unique_ptr<THostStage> Stage;
};

// Cells 0 to 2 are the three buttons in one state and cells 3 to 5 the same buttons in the other.
// While recording, the record button shows 0 + 3 = 3; with nothing to stop, the stop button shows
// 1 + 3 = 4; during playback the play button shows 2 + 3 = 5.
TEST_F(TaperSpriteTest, StageShowsTheStripInTheRecordersState) {
    TMember& member = NewMember();
    ASSERT_NE(Place(member), nullptr);
    ExpectStrip(0, 4, 2);
    member.Call("StartRecord");
    ExpectStrip(3, 1, 2);
    // A pause is not visible on the strip: it looks the same as during recording.
    member.Call("Pause");
    ExpectStrip(3, 1, 2);
    // Checked before the clock moves on, so the strip must change with the call itself.
    member.Call("Stop");
    ExpectStrip(0, 4, 2);
    Wait(600);
    member.Call("Play");
    // The sprite is widened during playback. The buttons keep their size, and the 54 pixels gained
    // on the right stay in the stage color.
    Stage->Move(1, {Top, Left, Top + 32, Left + 150});
    ExpectStrip(0, 1, 5, 150);
}

TEST_F(TaperSpriteTest, ClicksRecordStopAndPlay) {
    TMember& member = NewMember();
    ASSERT_NE(Place(member), nullptr);
    Click(5);
    EXPECT_EQ(member.Text("GetStatus"), "Recording");
    // Left to the movie's scripts as well.
    EXPECT_EQ(Events("mouseUp").size(), 1u);
    Wait(1000);
    Click(40);
    // The stop button does not end a recording at once: the status stays until the delay of 500 ms
    // has passed, and the length checked at the end is 1000 + 500 = 1500 ms.
    EXPECT_EQ(member.Text("GetStatus"), "Recording");
    Wait(600);
    EXPECT_EQ(member.Text("GetStatus"), "Stopped");
    // The right mouse button works on the strip like the left one.
    Click(70, true);
    EXPECT_EQ(member.Text("GetStatus"), "Playing");
    // 95 is the last column of the strip and still belongs to the play button. A second click on
    // it leaves the playback running.
    Click(95);
    EXPECT_EQ(member.Text("GetStatus"), "Playing");
    // Unlike a recording, a playback stops with the click, without a delay.
    Click(40);
    EXPECT_EQ(member.Text("GetStatus"), "Stopped");
    EXPECT_EQ(member.Number("Length"), 1500);
}

TEST_F(TaperSpriteTest, ClickBeyondTheButtonsOfAWideSpriteDoesNothing) {
    TMember& member = NewMember();
    ASSERT_NE(Place(member, 1, 150), nullptr);
    // Inside the sprite, which is 150 wide, but right of the 96 pixels that hold buttons. A click
    // counted as record would show as "Recording".
    Click(120);
    EXPECT_EQ(member.Text("GetStatus"), "No sound");
}

TEST_F(TaperSpriteTest, CallsOnTheSpriteReachTheRecorder) {
    TMember& member = NewMember();
    IXtraSpriteActor* sprite = Place(member);
    ASSERT_NE(sprite, nullptr);
    TValue result;
    EXPECT_EQ(CallSprite(sprite, "StartRecord", {}, result), ResultOk);
    EXPECT_EQ(CallSprite(sprite, "GetStatus", {}, result), ResultOk);
    EXPECT_EQ(result, TValue::String("Recording"));
    EXPECT_EQ(CallSprite(sprite, "NoSuchMethod", {}, result), ResultCallNotHandled);
    // AudioChannel is one of the recorder's properties and cannot be called as a method, so it is
    // refused just like an unknown name.
    EXPECT_EQ(CallSprite(sprite, "AudioChannel", {}, result), ResultCallNotHandled);
}

TEST_F(TaperSpriteTest, ProgressHandlerThatDestroysTheRecorderDuringASpriteCall) {
    TMember& member = NewMember();
    IXtraSpriteActor* sprite = Place(member);
    ASSERT_NE(sprite, nullptr);
    member.Call("StartRecord");
    Wait(1000);
    member.Call("Stop");
    Wait(600);
    // The export calls this handler while it is still running, so the recorder goes away in the
    // middle of its own method. The call must still come back with ResultOk.
    Stage->Scripts().Define("EncodeProgress", [&](const std::vector<TValue>&) {
        // The handler may be called again after the first time. `member` refers to a recorder that
        // is gone by then, so the list is checked before it is used.
        if (!Members.empty())
            Destroy(member);
        return TValue();
    });
    TValue result;
    EXPECT_EQ(CallSprite(sprite, "SaveRecordToMp3", {TValue::String(Folder.File("a.mp3"))}, result),
              ResultOk);
    EXPECT_TRUE(Members.empty());
    EXPECT_FALSE(Events("EncodeProgress").empty());
}

TEST_F(TaperSpriteTest, TimeLimitSendsRecordFinishedThroughTheLastSprite) {
    TMember& member = NewMember();
    // Two sprites show the same recorder; the event is expected once, with the one placed last as
    // its sender.
    Place(member, 1);
    Place(member, 2);
    // The handler saves the recording: the save waits for the delayed stop.
    const std::string saved = Folder.File("finished.wav");
    std::string statusInHandler;
    int32_t savedInHandler = -1;
    int64_t firedAt = 0;
    // The handler only stores what it sees; the checks follow after the wait, when the recorder
    // has already moved on to "Stopped".
    Stage->Scripts().Define("RecordFinished", [&](const std::vector<TValue>&) {
        firedAt = platform::ClockNow();
        statusInHandler = member.Text("GetStatus");
        savedInHandler = member.Number("SaveRecordToFile", {TValue::String(saved)});
        return TValue();
    });
    member.Set("RecordTimeLimit", TValue::Integer(5000));
    const int64_t started = platform::ClockNow();
    member.Call("StartRecord");
    // Long enough for the limit at 5000 ms and the 500 ms until the stop takes effect.
    Wait(6000);
    const auto events = Events("RecordFinished");
    // The arguments of the first event are read next, so there has to be one.
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].Arguments.size(), 2u);
    EXPECT_EQ(events[0].Arguments[0], TValue::Reference(THostValues::SpriteReference(2)));
    EXPECT_EQ(events[0].Arguments[1], TValue::Integer(5000));
    // Exact, not approximate: the event comes at the limit and not when the delayed stop is
    // complete.
    EXPECT_EQ(firedAt - started, 5000);
    EXPECT_EQ(statusInHandler, "Recording");
    EXPECT_EQ(savedInHandler, 1);
    // The limit and the delay make 5500 ms: 44 + 485100 = 485144 bytes. A file saved without
    // waiting for the stop would be shorter.
    EXPECT_EQ(testsupport::ReadFile(saved).size(), 44u + 5500u * 88200u / 1000u);
    EXPECT_EQ(member.Text("GetStatus"), "Stopped");
}

// A limit armed for a recording that the user stopped first ends nothing when it comes.
TEST_F(TaperSpriteTest, ATimeLimitAfterAUserStopRaisesNothingAndLeavesAPlayback) {
    // 32000 samples at 8000 per second are four seconds, long enough to be still playing when the
    // old limit comes.
    const std::string source = Folder.File("four.wav");
    testsupport::WriteFile(source,
                           testsupport::PcmWav(1, 8000, 16, testsupport::Ramp(32000, 1, 16)));
    TMember& member = NewMember();
    Place(member);
    member.Set("RecordTimeLimit", TValue::Integer(2000));
    member.Call("StartRecord");
    Wait(500);
    member.Call("Stop");
    Wait(600);
    ASSERT_EQ(member.Number("LoadFromFile", {TValue::String(source)}), 1);
    member.Call("Play");
    // The limit comes at 2000 ms, in the middle of the playback.
    Wait(1500);
    EXPECT_EQ(member.Text("GetStatus"), "Playing");
    EXPECT_TRUE(Events("RecordFinished").empty());
    member.Call("Stop");
}

TEST_F(TaperSpriteTest, HandlerThatDestroysTheRecorderEndsItCleanly) {
    TMember& member = NewMember();
    Place(member);
    Stage->Scripts().Define("RecordFinished", [&](const std::vector<TValue>&) {
        // Destroys the recorder from within its own event, while the recording is still going on.
        Destroy(member);
        return TValue();
    });
    member.Set("RecordTimeLimit", TValue::Integer(1000));
    member.Call("StartRecord");
    Wait(2000);
    EXPECT_TRUE(Members.empty());
    EXPECT_EQ(Events("RecordFinished").size(), 1u);
    // The recording was cut off before it was complete; its file must not stay behind in the
    // folder.
    EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
    // The sprite is still in its channel, and stepping a frame must work without the recorder.
    Frame();
}

TEST_F(TaperSpriteTest, EventsGoToTheNewestSpriteStillThereAndNoneWhenAllAreGone) {
    TMember& member = NewMember();
    Place(member, 1);
    Place(member, 2);
    member.Set("RecordTimeLimit", TValue::Integer(1000));
    // The newest sprite is gone before the event is due, so the event has to fall back to the one
    // in channel 1.
    Stage->Remove(2);
    member.Call("StartRecord");
    Wait(1600);
    auto events = Events("RecordFinished");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Arguments[0], TValue::Reference(THostValues::SpriteReference(1)));

    Stage->Remove(1);
    // The event of the first recording was recorded too and would be found again below.
    Stage->Scripts().ClearCalls();
    member.Call("StartRecord");
    Wait(1600);
    EXPECT_TRUE(Events("RecordFinished").empty());
    // With no sprite to send the event through, the time limit still ends the recording.
    EXPECT_EQ(member.Text("GetStatus"), "Stopped");
}

TEST_F(TaperSpriteTest, ExportsReportTheirProgressThroughTheSprite) {
    TMember& member = NewMember();
    Place(member);
    member.Call("StartRecord");
    Wait(1500);
    // Both exports first complete the pending stop.
    member.Call("Stop");
    EXPECT_EQ(member.Number("SaveRecordToMp3", {TValue::String(Folder.File("a.mp3"))}), 1);
    const auto mp3 = Events("EncodeProgress");
    ASSERT_FALSE(mp3.empty());
    // The last report must be 100, whatever the number of steps before it.
    EXPECT_EQ(mp3.back().Arguments[1], TValue::Integer(100));
    Stage->Scripts().ClearCalls();
    EXPECT_EQ(member.Number("SaveRecordToOgg",
                            {TValue::String(Folder.File("a.ogg")), TValue::Integer(64000)}),
              1);
    EXPECT_FALSE(Events("EncodeProgress").empty());
    EXPECT_GT(testsupport::ReadFile(Folder.File("a.mp3")).size(), 1000u);
    EXPECT_GT(testsupport::ReadFile(Folder.File("a.ogg")).size(), 1000u);
}

// A handler that draws the stage while the module's call goes on: the playback of another
// recorder that ends by itself later in the same call (its timer fires while the export runs)
// shows on the stage drawn after the call.
TEST_F(TaperSpriteTest, TheStageAfterACallShowsWhatChangedAfterAHandlerDrewInIt) {
    TMember& exporting = NewMember();
    TMember& playing = NewMember();
    Place(exporting, 1);
    // Placed without the helper because it needs another top edge. The two sprites overlap by 36
    // by 20 pixels, so redrawing one also touches the area of the other.
    ASSERT_EQ(Stage->Place(2, playing.Host(), {Top + 12, Left + 60, Top + 44, Left + 156}),
              ResultOk);
    Frame();
    // Each recorder gets a recording of about 800 ms, so the playback started below ends within
    // the 2000 ms the handler waits.
    for (TMember* member : {&exporting, &playing}) {
        member->Call("StartRecord");
        Wait(300);
        member->Call("Stop");
        Wait(600);
    }
    playing.Call("Play");
    Stage->Update();
    bool drawn = false;
    Stage->Scripts().Define("EncodeProgress", [&](const std::vector<TValue>&) {
        // Only the first report draws and lets time pass; later ones return at once.
        if (!std::exchange(drawn, true)) {
            Stage->Update();
            Wait(2000);
        }
        return TValue();
    });
    EXPECT_EQ(exporting.Number("SaveRecordToMp3", {TValue::String(Folder.File("a.mp3"))}), 1);
    ASSERT_TRUE(drawn);
    Stage->Update();
    // The picture after Update is kept and compared with the one Draw gives. A change missed by
    // Update would make them differ.
    const THostRgbImage updated = Stage->Snapshot();
    Stage->Draw();
    EXPECT_TRUE(updated.Rgb == Stage->Snapshot().Rgb);
    // Asked only now: a call would itself have the stage drawn again.
    EXPECT_EQ(playing.Text("GetStatus"), "Stopped");
}

TEST_F(TaperSpriteTest, SpriteOutlivingItsRecorderStaysQuiet) {
    TMember& member = NewMember();
    IXtraSpriteActor* sprite = Place(member);
    ASSERT_NE(sprite, nullptr);
    // The sprite stays in its channel, so the frame, the click and the call below all reach an
    // actor whose recorder is gone.
    Destroy(member);
    Frame();
    Click(5);
    THostValues& values = Host.Values();
    TMoaMmValue arguments[] = {values.Make(TValue::Symbol("sprite"))};
    TMoaMmValue answer{};
    // The call is refused like one to an unknown method, and nothing is recorded.
    EXPECT_EQ(sprite->CallFunction(values.Symbol("StartRecord"), 1, arguments, &answer),
              ResultCallNotHandled);
    values.ReleaseValue(arguments[0]);
}

TEST_F(TaperSpriteTest, ThumbnailIsTheBitmapWithTheNameInNearWhite) {
    TMember& member = NewMember();
    // Rectangles count their last pixel: 0..79 by 0..59 is the bitmap's own size.
    const TMoaRect rect{0, 0, 59, 79};
    ASSERT_EQ(member.Interface()->Paint(&Stage->GC(), &rect), ResultOk);
    const THostRgbImage picture = Stage->Snapshot();
    EXPECT_EQ(picture.Pixel(0, 0), 0x1E2846u);
    EXPECT_EQ(picture.Pixel(79, 59), 0x1E2846u);
    // Counts near-white pixels in the middle band, 60 by 12 pixels. More than 20 shows that text
    // was drawn there without tying the test to the shape of the letters.
    int32_t text = 0;
    for (int32_t y = 24; y < 36; ++y)
        for (int32_t x = 10; x < 70; ++x)
            text += picture.Pixel(x, y) == 0xFAFAFAu;
    EXPECT_GT(text, 20);
}

} // namespace
} // namespace tapertest

// The recorder's sprite as the stage meets it: made by the member, drawn into the stage's
// context, clicked, called, and the channel of the recorder's events.

#include "host/HostObject.h"
#include "platform/Gdi.h"
#include "tests/recorder/TaperHost.h"

#include <cstring>

namespace tapertest {
namespace {

using host::TValue;

// Sprite coordinates in the tests are relative to SpriteLeft and SpriteTop. At the default width
// of 96 the sprite covers stage columns 20 to 115 and rows 10 to 41, which leaves untouched stage
// on all sides.
constexpr int32_t StageWidth = 160;
constexpr int32_t StageHeight = 64;
constexpr int32_t SpriteLeft = 20;
constexpr int32_t SpriteTop = 10;

// A 24-bit stage surface the sprite draws into directly.
class TStageGC final : public THostObject<IMoaMmGC> {
public:
    TStageGC() : DC(CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        // The negative height makes the bitmap top-down, so row y starts at y * RowBytes() and
        // Pixel needs no flip.
        info.bmiHeader = {
            sizeof(BITMAPINFOHEADER), StageWidth, -StageHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        Bitmap = CreateDIBSection(DC, &info, DIB_RGB_COLORS, &Bits, nullptr, 0);
        Old = SelectObject(DC, Bitmap);
        // Starts the stage black. The tests read {0, 0, 0} as "nothing was drawn here", so this
        // must happen before any sprite draws.
        std::memset(Bits, 0, size_t(RowBytes() * StageHeight));
    }

    // Red, green, blue of a stage pixel.
    std::array<uint8_t, 3> Pixel(int32_t x, int32_t y) const {
        // Pixels are stored blue, green, red, hence the reversed indices. There is no bounds
        // check: x must stay below 160 and y below 64.
        const auto* at = static_cast<const uint8_t*>(Bits) + y * RowBytes() + x * 3;
        return {at[2], at[1], at[0]};
    }

    TResult XTRA_CALL Reserved3() override { return ResultOk; }
    TResult XTRA_CALL Reserved4() override { return ResultOk; }
    // Lends out the stage's own DC. It stays owned by this object, and whatever is drawn through
    // it lands in Bits, where Pixel reads it.
    TResult XTRA_CALL GetNativeGCInfo(TMoaNativeGCInfo* info) override {
        info->Type = kMoaNativeGC_WinDC;
        info->DC = DC;
        return ResultOk;
    }
    TResult XTRA_CALL Reserved6() override { return ResultOk; }
    // Reports success but draws nothing, so an image sent this way would leave the stage black and
    // fail the pixel checks.
    TResult XTRA_CALL Blit(const TMoaDrawRecord*, IMoaUnknown*, const TMoaRect*, int32_t,
                           const int32_t*, int32_t) override {
        return ResultOk;
    }

private:
    // The old bitmap goes back into the DC first, because GDI does not delete a bitmap that is
    // still selected. The destructor is private, so tests let go of the stage through Release.
    ~TStageGC() override {
        SelectObject(DC, Old);
        DeleteObject(Bitmap);
        DeleteDC(DC);
    }
    // DIB rows are padded to 4 bytes. A width of 160 gives 480 bytes with no padding, while 161
    // would give 483 rounded up to 484.
    static int32_t RowBytes() { return (StageWidth * 3 + 3) / 4 * 4; }

    HDC DC;
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Old = nullptr;
    void* Bits = nullptr;
};

// The sprite's scripts: the events the sprite sends, by name with their integer.
class TSpriteScripts final : public THostObject<IMoaMmSpriteCallback, IMoaAwSpriteCallback> {
public:
    explicit TSpriteScripts(THost& host) : Host(host) {}

    TResult XTRA_CALL Reserved3() override { return ResultOk; }
    TResult XTRA_CALL SendEvent(TMoaMmSymbol handler, int32_t count,
                                const TMoaMmValue* arguments) override {
        // An event without arguments, or whose first argument is not an integer, is recorded with
        // the value -1.
        const TValue first = count > 0 ? Host.Values().Get(arguments[0]) : TValue();
        // The event is stored with its time before OnEvent runs, so a handler that takes a while
        // or runs the clock does not shift the recorded time.
        Events.push_back({Host.Values().SymbolName(handler),
                          first.AsInteger() != nullptr ? *first.AsInteger() : -1,
                          platform::ClockNow()});
        if (OnEvent)
            OnEvent();
        return ResultOk;
    }

    struct TEvent {
        std::string Name;
        int32_t Value;
        int64_t Time;
    };
    std::vector<TEvent> Events;
    std::function<void()> OnEvent;

private:
    THost& Host;
};

class TaperSpriteTest : public TaperTest {
protected:
    // Sprites are released before the scripts they were given as callback and the stage they drew
    // on. ReleaseSprites empties its list, so a test that already called it does no harm here.
    void TearDown() override {
        ReleaseSprites();
        if (Stage != nullptr)
            Stage->Release();
        if (Scripts != nullptr)
            Scripts->Release();
        TaperTest::TearDown();
    }

    // A sprite of the member on the stage, begun and drawn once at its default size.
    IXtraSpriteActor* NewSprite(TMember& member, TSpriteScripts* scripts = nullptr) {
        IXtraSpriteActor* actor = nullptr;
        EXPECT_EQ(member.Interface()->MakeActor(&actor), ResultOk);
        if (actor == nullptr)
            return nullptr;
        // The fixture keeps the reference and releases it later. The pointer returned to the test
        // is borrowed and must not be used after ReleaseSprites.
        Sprites.push_back(actor);
        actor->SetCallback(scripts != nullptr ? scripts : Scripts);
        Event(actor, kMoaSpriteEvent_BeginSprite, 0, 0);
        Draw(actor);
        return actor;
    }
    // The default width of 96 is exactly three buttons of 32 pixels. A failed ASSERT leaves only
    // this helper, not the calling test.
    void Draw(IXtraSpriteActor* actor, int32_t width = 96) {
        TMoaDrawRecord draw{};
        draw.Rect = {SpriteTop, SpriteLeft, SpriteTop + 32, SpriteLeft + width};
        int32_t value = 0;
        ASSERT_EQ(actor->Image(&draw, &value, Stage), ResultOk);
    }
    // Takes a position inside the sprite and turns it into a stage position: (5, 16) is sent as H
    // 25, V 26. Returns the sprite's handled flag, and checks that the call itself succeeds.
    static int32_t Event(IXtraSpriteActor* actor, int32_t kind, int32_t x, int32_t y) {
        TMoaSpriteEvent event{};
        event.Kind = kind;
        event.H = SpriteLeft + x;
        event.V = SpriteTop + y;
        int32_t value = 0;
        int32_t handled = 0;
        EXPECT_EQ(actor->Event(&event, &value, &handled), ResultOk);
        return handled;
    }
    // Row 16 is the middle of the strip, so x alone picks the button: 5 falls in button 0, 40 in
    // button 1, 95 in button 2.
    void Click(IXtraSpriteActor* actor, int32_t x) { Event(actor, kMoaSpriteEvent_MouseUp, x, 16); }
    void ReleaseSprites() {
        for (IXtraSpriteActor* sprite : Sprites)
            sprite->Release();
        Sprites.clear();
    }

    // Whether the stage shows cell `cell` of the control strip at button `button`.
    bool Shows(int32_t button, int32_t cell) {
        const testsupport::TBytes strip =
            testsupport::ReadFile(QUILLON_BINARY_DIR "/resources/102.bmp");
        // The strip is six cells of 32 pixels, 576 bytes a row. The top left pixel of cell 1 is
        // therefore at 54 + 31 * 576 + 96 = 18006.
        const size_t rowBytes = (192 * 3 + 3) / 4 * 4;
        for (int32_t y = 0; y < 32; ++y) {
            for (int32_t x = 0; x < 32; ++x) {
                // The file's rows run bottom-up after its 54-byte headers.
                const uint8_t* at =
                    strip.data() + 54 + size_t(31 - y) * rowBytes + size_t(cell * 32 + x) * 3;
                const std::array<uint8_t, 3> expected = {at[2], at[1], at[0]};
                if (Stage->Pixel(SpriteLeft + button * 32 + x, SpriteTop + y) != expected)
                    return false;
            }
        }
        return true;
    }

    TStageGC* Stage = new TStageGC();
    TSpriteScripts* Scripts = new TSpriteScripts(Host);
    std::vector<IXtraSpriteActor*> Sprites;
};

TEST_F(TaperSpriteTest, StripShowsTheStateOfTheRecorder) {
    TMember& member = NewMember();
    IXtraSpriteActor* sprite = NewSprite(member);
    ASSERT_NE(sprite, nullptr);
    // A button shows either the cell of its own index or that index plus 3. Idle means only button
    // 1 has its second look, cell 4.
    EXPECT_TRUE(Shows(0, 0) && Shows(1, 4) && Shows(2, 2)) << "idle";
    // Nothing is drawn right of the three buttons.
    EXPECT_EQ(Stage->Pixel(SpriteLeft + 100, SpriteTop + 5), (std::array<uint8_t, 3>{0, 0, 0}));

    member.Call("StartRecord");
    Draw(sprite);
    EXPECT_TRUE(Shows(0, 3) && Shows(1, 1) && Shows(2, 2)) << "recording";
    member.Call("Stop");
    Draw(sprite);
    // The strip is back to its idle look right after Stop, before the delayed stop has run out.
    EXPECT_TRUE(Shows(0, 0) && Shows(1, 4) && Shows(2, 2)) << "stopping";
    Wait(600);
    member.Call("Play");
    // A rectangle wider than the strip must not stretch or move the buttons: the same cells are
    // expected in the same places, and column 120 of the sprite stays black.
    Draw(sprite, 150);
    EXPECT_TRUE(Shows(0, 0) && Shows(1, 1) && Shows(2, 5)) << "playing";
    EXPECT_EQ(Stage->Pixel(SpriteLeft + 120, SpriteTop + 5), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(TaperSpriteTest, ClicksRecordStopAndPlay) {
    TMember& member = NewMember();
    IXtraSpriteActor* sprite = NewSprite(member);
    ASSERT_NE(sprite, nullptr);
    // The click is reported as not handled and still starts the recording.
    EXPECT_EQ(Event(sprite, kMoaSpriteEvent_MouseUp, 5, 16), 0) << "left to the movie's scripts";
    EXPECT_EQ(member.Text("GetStatus"), "Recording");
    Wait(1000);
    Click(sprite, 40);
    // Stopping a recording is delayed, so the status changes only after the wait that follows.
    EXPECT_EQ(member.Text("GetStatus"), "Recording");
    Wait(600);
    EXPECT_EQ(member.Text("GetStatus"), "Stopped");
    Event(sprite, kMoaSpriteEvent_RightMouseUp, 70, 16);
    EXPECT_EQ(member.Text("GetStatus"), "Playing");
    // Column 95 is the last one of button 2. Stopping playback needs no wait, unlike stopping a
    // recording.
    Click(sprite, 95);
    Click(sprite, 40);
    EXPECT_EQ(member.Text("GetStatus"), "Stopped");
    // The 1000 ms before the click plus the 500 ms that the delayed stop keeps recording.
    EXPECT_EQ(member.Number("Length"), 1500);
}

TEST_F(TaperSpriteTest, CallsOnTheSpriteReachTheRecorder) {
    TMember& member = NewMember();
    IXtraSpriteActor* sprite = NewSprite(member);
    ASSERT_NE(sprite, nullptr);
    THostValues& values = Host.Values();
    auto call = [&](std::string_view method, TValue& result) {
        TMoaMmValue arguments[] = {values.Make(TValue::Symbol("sprite"))};
        TMoaMmValue answer{};
        const TResult code = sprite->CallFunction(values.Symbol(method), 1, arguments, &answer);
        result = values.Get(answer);
        // The answer is read before it is released, and one with handle 0 has nothing to release.
        if (THostValues::HandleOf(answer) != 0)
            values.ReleaseValue(answer);
        values.ReleaseValue(arguments[0]);
        return code;
    };
    TValue result;
    EXPECT_EQ(call("StartRecord", result), ResultOk);
    EXPECT_EQ(call("GetStatus", result), ResultOk);
    EXPECT_EQ(result, TValue::String("Recording"));
    EXPECT_EQ(call("NoSuchMethod", result), ResultCallNotHandled);
    EXPECT_EQ(call("AudioChannel", result), ResultCallNotHandled);
}

TEST_F(TaperSpriteTest, TimeLimitSendsRecordFinishedToTheLastSprite) {
    TMember& member = NewMember();
    // The fixture does not know this object, so the test releases it itself, after the sprites
    // that use it.
    auto* firstScripts = new TSpriteScripts(Host);
    NewSprite(member, firstScripts);
    IXtraSpriteActor* last = NewSprite(member);
    ASSERT_NE(last, nullptr);
    // The handler saves the recording: the save waits for the delayed stop.
    const std::string saved = Folder.File("finished.wav");
    std::string statusInHandler;
    int32_t savedInHandler = -1;
    Scripts->OnEvent = [&] {
        statusInHandler = member.Text("GetStatus");
        savedInHandler = member.Number("SaveRecordToFile", {TValue::String(saved)});
    };
    member.Set("RecordTimeLimit", TValue::Integer(5000));
    const int64_t started = platform::ClockNow();
    member.Call("StartRecord");
    Wait(6000);
    ASSERT_EQ(Scripts->Events.size(), 1u);
    EXPECT_EQ(Scripts->Events[0].Name, "RecordFinished");
    // The event comes at the limit itself, while the recording runs on for another 500 ms. The
    // handler therefore still sees "Recording".
    EXPECT_EQ(Scripts->Events[0].Time - started, 5000);
    EXPECT_EQ(statusInHandler, "Recording");
    EXPECT_EQ(savedInHandler, 1);
    // A 44-byte header plus 5500 ms at 88200 bytes a second, 485144 bytes in all. The save called
    // at 5000 ms thus holds the delayed part too.
    EXPECT_EQ(testsupport::ReadFile(saved).size(), 44u + 5500u * 88200u / 1000u);
    EXPECT_TRUE(firstScripts->Events.empty());
    ReleaseSprites();
    firstScripts->Release();
}

TEST_F(TaperSpriteTest, NoEventReachesASpriteThatIsGone) {
    TMember& member = NewMember();
    NewSprite(member);
    ReleaseSprites();
    member.Set("RecordTimeLimit", TValue::Integer(1000));
    member.Call("StartRecord");
    // Outlasts the 1000 ms limit and the 500 ms delay, so the recorder must have stopped by itself
    // with no sprite left to tell.
    Wait(1600);
    EXPECT_TRUE(Scripts->Events.empty());
    EXPECT_EQ(member.Text("GetStatus"), "Stopped");
}

TEST_F(TaperSpriteTest, SpriteOutlivingItsRecorderStaysQuiet) {
    TMember& member = NewMember();
    IXtraSpriteActor* sprite = NewSprite(member);
    ASSERT_NE(sprite, nullptr);
    Destroy(member);
    // Draw and Click also check the result codes, so a sprite without its recorder must still
    // answer ResultOk to both.
    Draw(sprite);
    Click(sprite, 5);
    TValue result;
    THostValues& values = Host.Values();
    TMoaMmValue arguments[] = {values.Make(TValue::Symbol("sprite"))};
    TMoaMmValue answer{};
    EXPECT_EQ(sprite->CallFunction(values.Symbol("StartRecord"), 1, arguments, &answer),
              ResultCallNotHandled);
    values.ReleaseValue(arguments[0]);
}

TEST_F(TaperSpriteTest, ThumbnailIsTheBitmapWithTheNameInNearWhite) {
    TMember& member = NewMember();
    // Rectangles count their last pixel: 0..79 by 0..59 is the bitmap's own size.
    const TMoaRect rect{0, 0, 59, 79};
    ASSERT_EQ(member.Interface()->Paint(Stage, &rect), ResultOk);
    EXPECT_EQ(Stage->Pixel(0, 0), (std::array<uint8_t, 3>{30, 40, 70}));
    EXPECT_EQ(Stage->Pixel(79, 59), (std::array<uint8_t, 3>{30, 40, 70}));
    EXPECT_EQ(Stage->Pixel(80, 30), (std::array<uint8_t, 3>{0, 0, 0}));
    // Counts exact matches in a band of 60 by 12 pixels in the middle. The low threshold proves
    // that text is there without fixing its font or wording.
    int32_t text = 0;
    for (int32_t y = 24; y < 36; ++y)
        for (int32_t x = 10; x < 70; ++x)
            text += Stage->Pixel(x, y) == std::array<uint8_t, 3>{250, 250, 250};
    EXPECT_GT(text, 20);
}

} // namespace
} // namespace tapertest

// The compressed export as a movie script meets it: SaveRecordToMp3 and SaveRecordToOgg
// through the host's call path on the virtual clock, EncodeProgress through the sprite, the
// files judged by peer tools.

#include "tests/recorder/TaperHost.h"
#include "tests/support/Mp3Check.h"
#include "tests/support/PeerCheck.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

namespace tapertest {
namespace {

using host::TValue;

// The host's side of a recorder sprite: it takes the script events the sprite sends.
class TEventSink final : public IMoaMmSpriteCallback, public IMoaDrSpriteCallback {
public:
    // One script call as the sprite made it. The defaulted comparison makes two events equal when
    // both name and value agree.
    struct TEvent {
        std::string Name;
        int32_t Value = 0;
        bool operator==(const TEvent&) const = default;
    };

    explicit TEventSink(THostValues& values) : Values(values) {}

    // The object has two callback bases at different addresses, so each identifier must hand out
    // its own cast. A question for the plain unknown interface gets the IMoaMmSpriteCallback
    // pointer, the same one each time. Every pointer given out adds a reference; a refusal clears
    // the output and adds none.
    TResult XTRA_CALL QueryInterface(const TGUID* id, void** object) override {
        if (object == nullptr) {
            return ResultFailed;
        }
        if (*id == IID_IMoaUnknown || *id == IID_IMoaMmSpriteCallback) {
            *object = static_cast<IMoaMmSpriteCallback*>(this);
        } else if (*id == IID_IMoaDrSpriteCallback) {
            *object = static_cast<IMoaDrSpriteCallback*>(this);
        } else {
            *object = nullptr;
            return ResultNoInterface;
        }
        AddRef();
        return ResultOk;
    }
    // The sink lives on the test's stack; the count only shows that the sprite lets it go.
    uint32_t XTRA_CALL AddRef() override { return ++References; }
    uint32_t XTRA_CALL Release() override { return --References; }
    TResult XTRA_CALL Reserved3() override { return ResultOk; }
    TResult XTRA_CALL GetSpriteRef(int32_t* number) override {
        *number = 1;
        return ResultOk;
    }
    TResult XTRA_CALL CallHandler(TMoaMmSymbol handler, int32_t count, const TMoaMmValue* arguments,
                                  TMoaMmValue* result, int32_t* found) override {
        // The flag only ever gets set, so a single event from another thread marks the sink for
        // the rest of the test.
        OffHost |= std::this_thread::get_id() != Host;
        // The progress value travels as the second argument. A call with fewer arguments, or with
        // something other than an integer there, is stored as -99999, which cannot pass for a
        // percentage: it fails the checks on order and on the lower bound.
        const TValue value = count > 1 ? Values.Get(arguments[1]) : TValue();
        // The event is stored before OnEvent runs, so when the handler starts another export the
        // nested events follow the one that caused them.
        Events.push_back({Values.SymbolName(handler),
                          value.AsInteger() != nullptr ? *value.AsInteger() : -99999});
        *result = Values.Make(TValue());
        *found = 1;
        // The hook runs while the sprite's call is still on the stack, just as a script handler
        // would. A test can therefore call back into the member, or release the sprite, in the
        // middle of an export. The outputs are already filled in by then.
        if (OnEvent) {
            OnEvent();
        }
        return ResultOk;
    }

    // The EncodeProgress values, in the order they came.
    std::vector<int32_t> Progress() const {
        std::vector<int32_t> values;
        for (const TEvent& event : Events) {
            // EXPECT and not ASSERT, because the fatal form returns without a value and does not
            // compile in a function that returns one. A wrongly named event is reported and its
            // value is still listed.
            EXPECT_EQ(event.Name, "EncodeProgress");
            values.push_back(event.Value);
        }
        return values;
    }

    // Grows across exports until a test clears it. Tests that judge one export's progress clear it
    // first, since a second run from low to 100 would break the ascending order.
    std::vector<TEvent> Events;
    // Empty means no hook. A test whose lambda captures locals by reference has to reset this
    // before those locals go out of scope.
    std::function<void()> OnEvent;
    bool OffHost = false;
    uint32_t References = 0;

private:
    THostValues& Values;
    // Taken when the sink is constructed, so the fixture must be built on the thread that later
    // counts as the host's.
    std::thread::id Host = std::this_thread::get_id();
};

// Base for the export tests: it owns one sprite reference, the sink that the sprite reports to,
// and a second folder whose contents do not show up in Files().
class TaperExportCallTest : public TaperTest {
protected:
    explicit TaperExportCallTest(THostMode mode = THostMode::Player) : TaperTest(mode) {}

    // The sprite is released while the sink, a member of the fixture, still exists, and before the
    // base class takes its own things down. Actor is null when a test staged no sprite or took the
    // reference over itself.
    void TearDown() override {
        if (Actor != nullptr) {
            Actor->Release();
        }
        TaperTest::TearDown();
    }

    // A member with a sprite on the stage whose events reach Sink.
    TMember& StagedMember() {
        TMember& member = NewMember();
        // This overwrites Actor without releasing an earlier sprite. Call StagedMember once per
        // test, or move the old reference out of Actor first, as the test that destroys the member
        // does in its loop.
        EXPECT_EQ(member.Interface()->MakeActor(&Actor), ResultOk);
        // The sink can be seen as either of two callback interfaces; the cast settles which one
        // the sprite receives.
        EXPECT_EQ(Actor->SetCallback(static_cast<IMoaMmSpriteCallback*>(&Sink)), ResultOk);
        return member;
    }
    // Records for `milliseconds` and completes the stop: that plus the stop's delay of sound.
    static void Record(TMember& member, int32_t milliseconds) {
        member.Call("StartRecord");
        Wait(milliseconds);
        member.Call("Stop");
        // The stop goes on recording for 500 ms, so 600 ms is enough for it to finish.
        // Record(member, 1000) thus leaves 1.5 s of sound, and Record(member, 3000) leaves 3.5 s;
        // the durations expected in the tests rest on this.
        Wait(600);
    }
    // Lists the top level of the folder only, with subfolders included by name. As the result is a
    // set, several recorder files would collapse into the single entry "recording".
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder.Path())) {
            // The recorder's own file has a name of its own drawing.
            const std::string name = entry.path().filename().string();
            names.insert(name.starts_with("Temp") && name.ends_with(".wav") ? "recording" : name);
        }
        return names;
    }
    // Progress went up to 100 in order, on the host thread.
    void ExpectProgressInOrder() const {
        const std::vector<int32_t> progress = Sink.Progress();
        // The fatal check guards front() and back() below, which must not be called on an empty
        // vector. It leaves only this helper; the calling test goes on.
        ASSERT_FALSE(progress.empty());
        // Equal neighbours are allowed, so a percentage may be sent twice. Together with the two
        // bounds below this keeps every value within 0 to 100.
        EXPECT_TRUE(std::ranges::is_sorted(progress));
        EXPECT_GE(progress.front(), 0);
        EXPECT_EQ(progress.back(), 100);
        EXPECT_FALSE(Sink.OffHost);
    }

    // Host here is the base fixture's member. Base classes are constructed first, so it exists by
    // the time the sink takes its reference to the values.
    TEventSink Sink{Host.Values()};
    IXtraSpriteActor* Actor = nullptr;
    // Beside the recorder's folder, for files the peers make.
    testsupport::TTempDir Reference;
};

TEST_F(TaperExportCallTest, Mp3AtEveryBitrateAsThePeersSeeIt) {
    TMember& member = StagedMember();
    Record(member, 1000);
    // The WAV copy goes into the other folder, so the closing look at Files() finds nothing but
    // the recording and the MP3.
    const std::string copy = (Reference.Path() / "take.wav").string();
    ASSERT_EQ(member.Number("SaveRecordToFile", {TValue::String(copy)}), 1);
    const std::string target = Folder.File("take.mp3");
    // The bitrate in the call and the one the file must have, both in kbit/s.
    struct TCase {
        int32_t Asked, Used;
    };
    std::vector<TCase> cases;
    // The complete set of fixed bitrates that MPEG-1 Layer III defines, which is what a 44.1 kHz
    // file uses. Each must be taken as asked.
    for (const int32_t bitrate : {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}) {
        cases.push_back({bitrate, bitrate});
    }
    // Anything outside that set falls back to 128 and is not an error: values between two steps
    // (100, 144), just past either end (31, 321), zero and a negative one. The call still answers
    // 1.
    for (const int32_t refused : {100, 0, -1, 31, 321, 144}) {
        cases.push_back({refused, 128});
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Asked) + " kbit/s");
        Sink.Events.clear();
        // Each pass writes over the same target, so a longer file from an earlier pass must not
        // leave a tail behind; the scan would see it. "Normal" in mixed case is accepted here,
        // while other tests write "NORMAL".
        EXPECT_EQ(
            member.Number("SaveRecordToMp3", {TValue::String(target), TValue::Integer(c.Asked),
                                              TValue::String("Normal")}),
            1);
        ExpectProgressInOrder();
        const auto scan = testsupport::ScanMp3(testsupport::ReadFile(target));
        // Needed before all_of, which is true for an empty list and would let a file without
        // frames pass.
        ASSERT_FALSE(scan.Frames.empty());
        EXPECT_EQ(scan.Unparsed, 0u);
        // Checked on every frame and not just the first, so a bitrate that drifts during the file
        // is caught. Mode 3 is single channel in the MPEG frame header; the checksum must be
        // present and the original bit clear.
        EXPECT_TRUE(std::ranges::all_of(scan.Frames, [&](const testsupport::TMp3Frame& frame) {
            return frame.Bitrate == c.Used && frame.Mode == 3 && frame.Crc && !frame.Original;
        }));
        const auto probe = testsupport::FfProbe(target);
        ASSERT_TRUE(probe);
        // The probe counts in bits per second, the call in kbit/s: 320 becomes 320000.
        EXPECT_EQ(probe->BitRate, c.Used * 1000);
        EXPECT_EQ(probe->SampleRate, 44100);
        EXPECT_EQ(probe->Channels, 1);
        // 1.5 s of sound, with the encoder's delay and the end padded as the lame tool pads.
        EXPECT_GE(probe->Duration, 1.5);
        const auto reference = testsupport::LameReferenceDuration(copy, 44100, 1, c.Used);
        ASSERT_TRUE(reference);
        // The two durations may differ by less than one frame: 1152 samples at 44100 Hz, about 26
        // ms.
        EXPECT_LT(std::abs(probe->Duration - *reference), 1152.0 / 44100);
    }
    // The target now holds the last case, 144 asked and 128 used, hence the "cbr128" expected
    // below.
    const auto stream = testsupport::Mpg123Stream(target);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Bitrate, "cbr128");
    EXPECT_EQ(stream->Mode, "mono");
    EXPECT_EQ(Files(), (std::set<std::string>{"recording", "take.mp3"}));
}

TEST_F(TaperExportCallTest, TheOneArgumentFormsAndTheirPeers) {
    TMember& member = StagedMember();
    // The format must be set before recording, because the export takes its rate and channels from
    // the recording.
    member.Set("AudioChannel", TValue::String("stereo"));
    member.Set("AudioFrequency", TValue::String("22050"));
    Record(member, 1500);

    const std::string mp3 = Folder.File("take.mp3");
    EXPECT_EQ(member.Number("SaveRecordToMp3Ex", {TValue::String(mp3)}), 1);
    ExpectProgressInOrder();
    // The one-argument form is the three-argument one at 128 kbit/s and NORMAL.
    const std::string full = Folder.File("full.mp3");
    EXPECT_EQ(member.Number("SaveRecordToMp3",
                            {TValue::String(full), TValue::Integer(128), TValue::String("NORMAL")}),
              1);
    // Byte for byte, so any difference in bitrate, quality or header flags between the two forms
    // shows.
    EXPECT_EQ(testsupport::ReadFile(full), testsupport::ReadFile(mp3));
    // Removed so that the list of files at the end holds one MP3.
    std::filesystem::remove(full);
    const auto stream = testsupport::Mpg123Stream(mp3);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Bitrate, "cbr128");
    EXPECT_EQ(stream->SampleRate, 22050);
    // Stereo, never joint stereo.
    EXPECT_EQ(stream->Mode, "stereo");
    const auto probe = testsupport::FfProbe(mp3);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->Channels, 2);
    EXPECT_GE(probe->Duration, 2.0);
    // At 22050 Hz a Layer III frame holds 576 samples, so the allowance for delay and padding is
    // three of those, about 78 ms. The 2.0 s are the 1500 ms recorded plus the stop's 500 ms.
    EXPECT_LT(probe->Duration, 2.0 + 3 * 576.0 / 22050);

    const std::string ogg = Folder.File("take.ogg");
    // The second argument may come as an integer or as a string of digits; both must be
    // understood.
    for (const std::vector<TValue>& arguments :
         {std::vector<TValue>{TValue::String(ogg)},
          std::vector<TValue>{TValue::String(ogg), TValue::Integer(64000)},
          std::vector<TValue>{TValue::String(ogg), TValue::String("64000")}}) {
        Sink.Events.clear();
        // Without this, a call that wrote nothing could be judged by the file of the pass before.
        std::filesystem::remove(ogg);
        EXPECT_EQ(member.Number(arguments.size() == 1 ? "SaveRecordToOgg" : "SaveRecordToOggEx",
                                arguments),
                  1);
        ExpectProgressInOrder();
        const auto info = testsupport::OggInfo(ogg);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->Serial, 0u);
        EXPECT_EQ(info->SampleRate, 22050);
        EXPECT_EQ(info->Channels, 2);
        // Exact, unlike the MP3 check: Ogg Vorbis stores the final sample position, so the end is
        // not rounded up to whole frames. Here that is 44100 samples at 22050 Hz.
        EXPECT_DOUBLE_EQ(info->Length, 2.0);
        const auto oggProbe = testsupport::FfProbe(ogg);
        ASSERT_TRUE(oggProbe);
        EXPECT_EQ(oggProbe->Codec, "vorbis");
        EXPECT_DOUBLE_EQ(oggProbe->Duration, 2.0);
    }
    EXPECT_EQ(Files(), (std::set<std::string>{"recording", "take.mp3", "take.ogg"}));
}

// At 44.1 kHz the qualities differ even in what they cut (VOICE low-passes): the one-argument
// form is still the NORMAL one at 128 kbit/s.
TEST_F(TaperExportCallTest, TheOneArgumentMp3IsNormalAt128AtFullRate) {
    TMember& member = StagedMember();
    const std::string source = Folder.File("source.wav");
    // One second of 16-bit mono at 44.1 kHz. Loading a file gives the member its sound with no
    // recording and no waiting.
    testsupport::WriteFile(source,
                           testsupport::PcmWav(1, 44100, 16, testsupport::Ramp(44100, 1, 16)));
    ASSERT_EQ(member.Number("LoadFromFile", {TValue::String(source)}), 1);
    const std::string one = Folder.File("one.mp3");
    const std::string full = Folder.File("full.mp3");
    EXPECT_EQ(member.Number("SaveRecordToMp3", {TValue::String(one)}), 1);
    EXPECT_EQ(member.Number("SaveRecordToMp3",
                            {TValue::String(full), TValue::Integer(128), TValue::String("NORMAL")}),
              1);
    EXPECT_EQ(testsupport::ReadFile(one), testsupport::ReadFile(full));
}

// The Ogg writer's progress is the share of the source read, rounded to the nearest percent with
// halves to the even neighbour: six 32 KiB reads give 17 and 67 where a cut gives 16 and 66,
// eight give 12 and 62 where rounding halves up gives 13 and 63.
TEST_F(TaperExportCallTest, OggProgressRoundsToTheNearestPercent) {
    TMember& member = StagedMember();
    const std::string source = Folder.File("source.wav");
    // Reads is the number of 32 KiB pieces in the source, Progress the percentages they must give.
    const struct {
        uint32_t Reads;
        std::vector<int32_t> Progress;
    } cases[] = {
        {6, {17, 33, 50, 67, 83, 100}},
        {8, {12, 25, 38, 50, 62, 75, 88, 100}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.Reads) + " reads");
        // 16384 mono samples of two bytes make 32768 bytes, one full read. With eight reads the
        // third stands at 37.5 and gives 38, the seventh at 87.5 and gives 88, where the even
        // neighbour lies above.
        testsupport::WriteFile(
            source,
            testsupport::PcmWav(1, 44100, 16, testsupport::Ramp(test.Reads * 16384, 1, 16)));
        ASSERT_EQ(member.Number("LoadFromFile", {TValue::String(source)}), 1);
        Sink.Events.clear();
        EXPECT_EQ(member.Number("SaveRecordToOgg", {TValue::String(Folder.File("take.ogg"))}), 1);
        // The whole sequence is compared, so an extra event, such as a leading 0 or a repeated
        // 100, fails as well.
        EXPECT_EQ(Sink.Progress(), test.Progress);
    }
}

TEST_F(TaperExportCallTest, AnExportRightAfterStopWaitsForTheSave) {
    TMember& member = StagedMember();
    for (const std::string name : {"take.mp3", "take.ogg"}) {
        member.Call("StartRecord");
        Wait(1000);
        member.Call("Stop");
        // No time has passed since Stop, so its delay is still running. The export has to finish
        // the stop itself, which the status after the call confirms.
        EXPECT_EQ(member.Text("GetStatus"), "Recording");
        const std::string target = Folder.File(name);
        EXPECT_EQ(member.Number(name.ends_with("mp3") ? "SaveRecordToMp3" : "SaveRecordToOgg",
                                {TValue::String(target)}),
                  1);
        EXPECT_EQ(member.Text("GetStatus"), "Stopped");
        // All of the 1.5 s that the stop saved.
        const auto probe = testsupport::FfProbe(target);
        ASSERT_TRUE(probe);
        EXPECT_GE(probe->Duration, 1.5);
        // Three MP3 frames of allowance, about 78 ms. The same bound serves the Ogg file, which
        // needs none of it.
        EXPECT_LT(probe->Duration, 1.5 + 3 * 1152.0 / 44100);
    }
}

TEST_F(TaperExportCallTest, ArgumentsThatFitNoFormAnswer0AfterStopping) {
    TMember& member = StagedMember();
    // Stop is never called here: the first refused call below has to end the recording, and the
    // later ones meet a member that is already stopped.
    member.Call("StartRecord");
    Wait(1000);
    const std::string target = Folder.File("take.mp3");
    // Wrong counts and wrong types: two arguments where the MP3 forms take one or three, none at
    // all, a number in place of the file name. The MP3 bitrate given as a string is refused,
    // although the Ogg form accepts one.
    const std::vector<std::pair<std::string, std::vector<TValue>>> calls = {
        {"SaveRecordToMp3", {TValue::String(target), TValue::Integer(160)}},
        {"SaveRecordToMp3", {}},
        {"SaveRecordToMp3", {TValue::Integer(1)}},
        {"SaveRecordToMp3Ex",
         {TValue::String(target), TValue::String("160"), TValue::String("HIGH")}},
        {"SaveRecordToOgg", {TValue::Integer(1), TValue::Integer(1)}},
        {"SaveRecordToOggEx", {TValue::String(target), TValue::Integer(1), TValue::Integer(1)}},
    };
    for (const auto& [method, arguments] : calls) {
        SCOPED_TRACE(method + " with " + std::to_string(arguments.size()) + " arguments");
        EXPECT_EQ(member.Number(method, arguments), 0);
        EXPECT_EQ(member.Text("GetStatus"), "Stopped");
    }
    // The recording is kept despite the refusals: 1000 ms plus the stop's 500 ms, give or take 10
    // ms.
    EXPECT_NEAR(member.Number("Length"), 1500, 10);
    EXPECT_TRUE(Sink.Events.empty());
    EXPECT_EQ(Files(), std::set<std::string>{"recording"});
}

TEST_F(TaperExportCallTest, AFailedExportKeepsTheRecordingAndWritesNoTarget) {
    TMember& member = StagedMember();
    Record(member, 1000);
    const std::string copy = Folder.File("copy.wav");
    ASSERT_EQ(member.Number("SaveRecordToFile", {TValue::String(copy)}), 1);
    // The saved copy serves as the picture of the recording's bytes; each failed export is
    // followed by a comparison with it.
    const testsupport::TBytes recorded = testsupport::ReadFile(copy);
    std::string recording;
    // The recorder draws its own file name, so the path has to be found by its "Temp" prefix.
    for (const auto& entry : std::filesystem::directory_iterator(Folder.Path())) {
        if (entry.path().filename().string().starts_with("Temp")) {
            recording = entry.path().string();
        }
    }
    ASSERT_FALSE(recording.empty());
    const std::string missing = (Folder.Path() / "none" / "take.mp3").string();
    // The targets are the recording itself, which an export must not overwrite while reading from
    // it, and a path in a folder that does not exist. Both formats are tried on each.
    for (const auto& [method, target] :
         std::vector<std::pair<std::string, std::string>>{{"SaveRecordToMp3", recording},
                                                          {"SaveRecordToOgg", recording},
                                                          {"SaveRecordToMp3", missing},
                                                          {"SaveRecordToOgg", missing},
                                                          {"SaveRecordToOgg", Folder.File("")}}) {
        SCOPED_TRACE(method + " to " + target);
        EXPECT_EQ(member.Number(method, {TValue::String(target)}), 0);
        EXPECT_EQ(member.Text("GetStatus"), "Stopped");
        EXPECT_EQ(testsupport::ReadFile(recording), recorded);
        EXPECT_EQ(Files(), (std::set<std::string>{"recording", "copy.wav"}));
    }
    // An 8-bit recording is refused by the MP3 export before anything is written.
    member.Set("AudioResolution", TValue::String("8 bits"));
    // The new resolution applies to a new recording, so one is made before the export is tried.
    Record(member, 500);
    EXPECT_EQ(member.Number("SaveRecordToMp3", {TValue::String(Folder.File("take.mp3"))}), 0);
    EXPECT_EQ(Files(), (std::set<std::string>{"recording", "copy.wav"}));
}

// An EncodeProgress handler that exports the same recording again, in the same form: both
// exports write a whole file of their own.
TEST_F(TaperExportCallTest, AnExportStartedByAProgressHandlerWritesItsOwnFile) {
    TMember& member = StagedMember();
    Record(member, 3000);
    for (const std::string kind : {"mp3", "ogg"}) {
        SCOPED_TRACE(kind);
        const std::string method = kind == "mp3" ? "SaveRecordToMp3" : "SaveRecordToOgg";
        const std::string outer = Folder.File("outer." + kind);
        const std::string inner = Folder.File("inner." + kind);
        // -1 means the inner export has not begun, 0 that it is running, and after that it holds
        // the answer.
        int32_t innerResult = -1;
        Sink.Events.clear();
        Sink.OnEvent = [&] {
            if (innerResult == -1) {
                // Set before the nested call, because the inner export sends events too and they
                // run this same hook. Were it still -1 then, each event would start yet another
                // export.
                innerResult = 0;
                innerResult = member.Number(method, {TValue::String(inner)});
            }
        };
        EXPECT_EQ(member.Number(method, {TValue::String(outer)}), 1);
        // The hook refers to locals of this pass and must not outlive them. Progress is not
        // checked for order in this test, since the events of both exports are mixed in one list.
        Sink.OnEvent = nullptr;
        EXPECT_EQ(innerResult, 1);
        for (const std::string& file : {outer, inner}) {
            SCOPED_TRACE(file);
            const auto probe = testsupport::FfProbe(file);
            ASSERT_TRUE(probe);
            // 3000 ms of recording plus the stop's 500 ms, for the inner file as well as the outer
            // one.
            EXPECT_GE(probe->Duration, 3.5);
            EXPECT_LT(probe->Duration, 3.5 + 3 * 1152.0 / 44100);
            if (kind == "ogg") {
                const auto info = testsupport::OggInfo(file);
                ASSERT_TRUE(info);
                EXPECT_DOUBLE_EQ(info->Length, 3.5);
            } else {
                EXPECT_EQ(testsupport::ScanMp3(testsupport::ReadFile(file)).Unparsed, 0u);
            }
        }
    }
    EXPECT_EQ(Files(), (std::set<std::string>{"recording", "outer.mp3", "inner.mp3", "outer.ogg",
                                              "inner.ogg"}));
}

// A script that lets the sprite and the member go while the export runs on: no event reaches
// the sprite once it is gone, the export ends, and the member goes when the call is over.
TEST_F(TaperExportCallTest, NoEventAfterTheSpriteOrTheMemberIsGone) {
    // The two passes differ in who is called, and so in whether the sprite outlives the handler's
    // release.
    for (const bool onTheSprite : {false, true}) {
        SCOPED_TRACE(onTheSprite ? "called on the sprite" : "called on the member");
        TMember& member = StagedMember();
        Record(member, 4000);
        IXtraAsset* asset = member.Interface();
        // The test takes a reference of its own before Destroy gives up the fixture's; the
        // interface can then still be called. From here on only asset is used, not member.
        asset->AddRef();
        Destroy(member);
        // Moving the pointer out leaves Actor null, so TearDown does not release the sprite a
        // second time and the next pass can stage a new one.
        IXtraSpriteActor* sprite = std::exchange(Actor, nullptr);
        Sink.Events.clear();
        // The first event releases the sprite and then the member, both in the middle of the
        // export. Setting sprite to null makes later events do nothing.
        Sink.OnEvent = [&] {
            if (sprite != nullptr) {
                sprite->Release();
                sprite = nullptr;
                asset->Release();
            }
        };
        THostValues& values = Host.Values();
        // This goes to CallFunction directly, so the argument list is built by hand: a symbol in
        // the first place, the file name in the second. The values belong to the test and are
        // released below.
        std::vector<TMoaMmValue> arguments{values.Make(TValue::Symbol("member")),
                                           values.Make(TValue::String(Folder.File("take.ogg")))};
        TMoaMmValue answer{};
        const TMoaMmSymbol method = values.Symbol("SaveRecordToOgg");
        // The sprite forwards the call; its own reference keeps it through the call.
        IXtraSpriteActor* caller = sprite;
        if (onTheSprite) {
            caller->AddRef();
        }
        const TResult code =
            onTheSprite
                ? caller->CallFunction(method, int32_t(arguments.size()), arguments.data(), &answer)
                : asset->CallFunction(method, int32_t(arguments.size()), arguments.data(), &answer);
        if (onTheSprite) {
            // Gives back the reference taken before the call. The hook has already released the
            // other one, so the sink's count can reach zero below.
            caller->Release();
        }
        EXPECT_EQ(code, ResultOk);
        if (onTheSprite) {
            // The sprite is held by its own call until the end of it.
            ExpectProgressInOrder();
        } else {
            // Just the event whose handler released the sprite; the export then ran on to the end
            // in silence.
            EXPECT_EQ(Sink.Events.size(), 1u);
        }
        const size_t delivered = Sink.Events.size();
        // Zero shows that the sprite gave back every reference it took on the sink.
        EXPECT_EQ(Sink.References, 0u);
        for (const TMoaMmValue& value : arguments) {
            values.ReleaseValue(value);
        }
        values.ReleaseValue(answer);
        // The member went with the call: its recording with it, the export's file stays.
        Wait(100);
        // Time has moved on, so an event sent late would have raised the count.
        EXPECT_EQ(Sink.Events.size(), delivered);
        EXPECT_EQ(Files(), std::set<std::string>{"take.ogg"});
        EXPECT_TRUE(testsupport::OggInfo(Folder.File("take.ogg")));
        // Cleared away so that the second pass cannot pass its checks on this file.
        std::filesystem::remove(Folder.File("take.ogg"));
        Sink.OnEvent = nullptr;
    }
}

// The same fixture with the host in author mode, where the exports write their messages to the
// message window.
class TaperExportNarrationTest : public TaperExportCallTest {
protected:
    TaperExportNarrationTest() : TaperExportCallTest(THostMode::Author) {}
};

TEST_F(TaperExportNarrationTest, EachExportIsNarrated) {
    TMember& member = StagedMember();
    Record(member, 500);
    // Drops whatever was written while recording, since the text is compared as a whole.
    Host.MessageWindow().Clear();
    EXPECT_EQ(member.Number("SaveRecordToMp3", {TValue::String(Folder.File("a.mp3"))}), 1);
    EXPECT_EQ(member.Number("SaveRecordToMp3", {TValue::String(Folder.File("b.mp3"))}), 1);
    EXPECT_EQ(member.Number("SaveRecordToOgg", {TValue::String(Folder.File("a.ogg"))}), 1);
    EXPECT_EQ(member.Number("SaveRecordToOgg", {TValue::String(Folder.File(""))}), 0);
    // The line about the encoder being found appears once for two MP3 exports, so a successful
    // search is not repeated. A failing Ogg export still announces the call before its error line.
    EXPECT_EQ(Host.MessageWindow().Text(), "Lame_enc.dll found\n"
                                           "Calling dll to encode mp3\nmp3 finished\n"
                                           "Calling dll to encode mp3\nmp3 finished\n"
                                           "Calling dll to encode Ogg Vorbis\nOgg finished\n"
                                           "Calling dll to encode Ogg Vorbis\n"
                                           "Error encoding Ogg Vorbis\n");
    member.Set("AudioResolution", TValue::String("8 bits"));
    Record(member, 500);
    Host.MessageWindow().Clear();
    EXPECT_EQ(member.Number("SaveRecordToMp3", {TValue::String(Folder.File("c.mp3"))}), 0);
    // Neither the search nor the call to the encoder is announced: the resolution is checked
    // before both. The two parts of the message run together with no separator, and the comparison
    // expects exactly that.
    EXPECT_EQ(Host.MessageWindow().Text(), "Save to Mp3 failedrecord must be 16 bits\n");
}

// The module alone in a folder: no encoder library beside it.
class TaperExportWithoutEncoderTest : public TaperExportCallTest {
protected:
    TaperExportWithoutEncoderTest() : TaperExportCallTest(THostMode::Author) {}

    // Module is pointed at the copy before the base SetUp runs, so that the test works with the
    // module in the folder of its own.
    void SetUp() override {
        std::filesystem::create_directory(Folder.Path() / "alone");
        Module = (Folder.Path() / "alone" / "QuillonTaper.so").string();
        std::filesystem::copy_file(ModuleFile, Module);
        TaperExportCallTest::SetUp();
    }
    void TearDown() override {
        // The base goes first, so the folder with the copied module is removed only after the host
        // has been taken down.
        TaperExportCallTest::TearDown();
        std::filesystem::remove_all(Folder.Path() / "alone");
    }
};

TEST_F(TaperExportWithoutEncoderTest, EveryMp3ExportAnswers0AndLooksAgain) {
    TMember& member = StagedMember();
    Record(member, 500);
    Host.MessageWindow().Clear();
    // Two attempts show that a failed search is not remembered: the text below contains "not
    // found" twice, whereas a successful search is reported once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(member.Number("SaveRecordToMp3", {TValue::String(Folder.File("take.mp3")),
                                                    TValue::Integer(128), TValue::String("LOW")}),
                  0);
    }
    EXPECT_EQ(Host.MessageWindow().Text(), "Lame_enc.dll not found\nSave to Mp3 failed"
                                           "Lame_enc.dll not found\nSave to Mp3 failed");
    // The Ogg export needs no encoder library of its own.
    EXPECT_EQ(member.Number("SaveRecordToOgg", {TValue::String(Folder.File("take.ogg"))}), 1);
    // "alone" is the folder made in SetUp. No take.mp3 appears, so the failed attempts left no
    // file behind.
    EXPECT_EQ(Files(), (std::set<std::string>{"recording", "alone", "take.ogg"}));
}

} // namespace
} // namespace tapertest

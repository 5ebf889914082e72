// The recorder member through the host: defaults, property reads and writes, the settings
// record in the member's props stream, and which names answer as calls.

#include "host/HostMovie.h"
#include "tests/recorder/TaperHost.h"

#include <filesystem>
#include <set>

namespace tapertest {
namespace {

using host::TValue;

class TaperAssetTest : public TaperTest {};

TEST_F(TaperAssetTest, NewRecorderHasTheDefaultsAndTheirTexts) {
    TMember& member = NewMember();
    EXPECT_EQ(member.Get("AudioFrequency"), TValue::String("44100"));
    // Property names are matched without regard to case.
    EXPECT_EQ(member.Get("audioresolution"), TValue::String("16 bits"));
    EXPECT_EQ(member.Get("AudioChannel"), TValue::String("mono"));
    EXPECT_EQ(member.Get("RecordTimeLimit"), TValue::Integer(0));
    EXPECT_EQ(member.Text("GetStatus"), "No sound");
    EXPECT_EQ(member.Number("Position"), 0);
    EXPECT_EQ(member.Number("Length"), 0);
}

TEST_F(TaperAssetTest, PropertyWritesTakeTheirTextsAndNumbers) {
    struct TCase {
        const char* Property;
        TValue Written;
        const char* Read;
    };
    // The rows run in order on one member, so each starts from what the last one left. An
    // unsupported number is replaced, not refused: 16000 after 22050 reads 44100, 24 after 8 bits
    // reads 16 bits, and 3 channels after mono read stereo. The text "8" without its unit also
    // ends as 16 bits.
    const TCase cases[] = {
        {"AudioChannel", TValue::String("Mono"), "mono"},
        {"AudioChannel", TValue::String("STEREO"), "stereo"},
        {"AudioChannel", TValue::String("2"), "stereo"},
        {"AudioChannel", TValue::String(""), "stereo"},
        {"AudioChannel", TValue::String("MONO"), "mono"},
        {"AudioFrequency", TValue::String("16000"), "44100"},
        {"AudioFrequency", TValue::String("8000"), "8000"},
        {"AudioFrequency", TValue::String("11025"), "11025"},
        {"AudioFrequency", TValue::String("22050"), "22050"},
        {"AudioResolution", TValue::String("8 Bits"), "8 bits"},
        {"AudioResolution", TValue::String("8"), "16 bits"},
        {"AudioResolution", TValue::String("16 bits"), "16 bits"},
        // A number means what it says, whatever was written before it.
        {"AudioFrequency", TValue::Integer(8000), "8000"},
        {"AudioFrequency", TValue::Integer(44100), "44100"},
        {"AudioFrequency", TValue::Integer(11025), "11025"},
        {"AudioFrequency", TValue::Integer(22050), "22050"},
        {"AudioFrequency", TValue::Integer(16000), "44100"},
        {"AudioChannel", TValue::Integer(1), "mono"},
        {"AudioChannel", TValue::Integer(2), "stereo"},
        {"AudioChannel", TValue::Integer(1), "mono"},
        {"AudioChannel", TValue::Integer(3), "stereo"},
        {"AudioResolution", TValue::Integer(8), "8 bits"},
        {"AudioResolution", TValue::Integer(16), "16 bits"},
        {"AudioResolution", TValue::Integer(8), "8 bits"},
        {"AudioResolution", TValue::Integer(24), "16 bits"},
    };
    TMember& member = NewMember();
    for (const TCase& test : cases) {
        // Set answers ResultOk even for a value it replaced, so a caller has to read the property
        // back to see what was taken.
        EXPECT_EQ(member.Set(test.Property, test.Written), ResultOk);
        EXPECT_EQ(member.Get(test.Property), TValue::String(test.Read))
            << test.Property << " written as " << testing::PrintToString(test.Written);
    }
    EXPECT_EQ(member.Set("RecordTimeLimit", TValue::Integer(5000)), ResultOk);
    EXPECT_EQ(member.Get("RecordTimeLimit"), TValue::Integer(5000));
    // A text has no number, whatever number was written before it.
    EXPECT_EQ(member.Set("RecordTimeLimit", TValue::String("3000")), ResultOk);
    EXPECT_EQ(member.Get("RecordTimeLimit"), TValue::Integer(0));
}

TEST_F(TaperAssetTest, OnlyTheSixPropertiesAnswerAndNoPropertyAnswersAsACall) {
    TMember& member = NewMember();
    TValue value;
    // The names of calls get the property error on both read and write. RecordFinished stands in
    // both lists: it answers neither as a property nor as a call.
    for (const char* name : {"Play", "GetStatus", "Nonsense", "RecordFinished"}) {
        EXPECT_EQ(member.TryGet(name, value), ResultPropertyNotHandled) << name;
        EXPECT_EQ(member.Set(name, TValue::Integer(1)), ResultPropertyNotHandled) << name;
    }
    for (const char* name :
         {"AudioFrequency", "AudioResolution", "AudioChannel", "LeftVolume", "RightVolume",
          "RecordTimeLimit", "EncodeProgress", "RecordFinished", "Nonsense"}) {
        EXPECT_EQ(member.Try(name, {}, value), ResultCallNotHandled) << name;
    }
}

TEST_F(TaperAssetTest, VolumesReadBackInWholePercent) {
    TMember& member = NewMember();
    // The right volume is set once and read after each write to the left, so a write that spilled
    // into the other channel would show.
    ASSERT_EQ(member.Set("RightVolume", TValue::Integer(100)), ResultOk);
    struct TCase {
        int32_t Written;
        int32_t Read;
    };
    // 50 comes back as 49, so a script must not expect to read the number it wrote; 150 is held to
    // 100 and -5 to 0.
    for (const TCase& test : {TCase{50, 49}, TCase{100, 100}, TCase{150, 100}, TCase{-5, 0}}) {
        ASSERT_EQ(member.Set("LeftVolume", TValue::Integer(test.Written)), ResultOk);
        EXPECT_EQ(member.Get("LeftVolume"), TValue::Integer(test.Read)) << test.Written;
        EXPECT_EQ(member.Get("RightVolume"), TValue::Integer(100));
    }
}

TEST_F(TaperAssetTest, SettingsSurviveASaveAndALoad) {
    TMember& saved = NewMember();
    saved.Set("AudioChannel", TValue::String("stereo"));
    saved.Set("AudioResolution", TValue::String("8 bits"));
    saved.Set("AudioFrequency", TValue::String("22050"));
    saved.Set("RecordTimeLimit", TValue::Integer(3000));
    EXPECT_EQ(saved.Host().PropsSize(), 16);
    THostMemberData data;
    ASSERT_EQ(saved.Host().Save(data), ResultOk);
    // Four 32-bit numbers with the low byte first make up the 16 bytes. The last three follow the
    // settings above: 2 channels, 8 bits and 0x5622, which is 22050.
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 0x22, 0x56, 0, 0};
    EXPECT_EQ(data.Props, expected);
    EXPECT_TRUE(data.Media.empty());

    // A second recorder starts from the defaults, mono, 16 bits and 44100, all different from the
    // saved values, so what it reads must come from the data.
    TMember& loaded = NewMember();
    ASSERT_EQ(loaded.Host().Load(data), ResultOk);
    EXPECT_EQ(loaded.Get("AudioChannel"), TValue::String("stereo"));
    EXPECT_EQ(loaded.Get("AudioResolution"), TValue::String("8 bits"));
    EXPECT_EQ(loaded.Get("AudioFrequency"), TValue::String("22050"));
    // The time limit is not part of the record.
    EXPECT_EQ(loaded.Get("RecordTimeLimit"), TValue::Integer(0));
}

TEST_F(TaperAssetTest, ShortOrHostilePropsFailTheLoadAndChangeNothing) {
    // The first three records are too short, at 0, 14 and 8 bytes. The others have the full 16
    // bytes with one field out of range: 7 channels, 12 bits, a rate of 0x7FFFFFFF, and a channel
    // count with the top bit set.
    const std::vector<std::vector<uint8_t>> records = {
        {},
        {1, 0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 0x22, 0x56},
        {1, 0, 0, 0, 2, 0, 0, 0},
        {1, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 0x22, 0x56, 0, 0},
        {1, 0, 0, 0, 2, 0, 0, 0, 12, 0, 0, 0, 0x22, 0x56, 0, 0},
        {1, 0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F},
        {1, 0, 0, 0, 0, 0, 0, 0x80, 8, 0, 0, 0, 0x22, 0x56, 0, 0},
    };
    TMember& member = NewMember();
    for (const auto& record : records) {
        EXPECT_EQ(member.Host().LoadProps(record), ResultMediaReadFailed)
            << testing::PrintToString(record);
        // The valid settings in these records differ from the defaults, so a load that stored some
        // fields before it rejected another would show here. One member serves all records, so a
        // leftover would stay visible too.
        EXPECT_EQ(member.Get("AudioChannel"), TValue::String("mono"));
        EXPECT_EQ(member.Get("AudioResolution"), TValue::String("16 bits"));
        EXPECT_EQ(member.Get("AudioFrequency"), TValue::String("44100"));
    }
}

TEST_F(TaperAssetTest, MediaIsEmpty) {
    TMember& member = NewMember();
    EXPECT_EQ(member.Host().MediaSize(), 0);
    // Three bytes that form no sound are still accepted, so stray media does not make the load
    // fail.
    EXPECT_EQ(member.Host().LoadMedia(std::vector<uint8_t>{1, 2, 3}), ResultOk);
}

TEST_F(TaperAssetTest, InvokeNamesTheMember) {
    THostMovie* movie = new THostMovie(Host);
    THostMember* cast = movie->AddCast("Internal")->Member(1);
    Host.SetActiveMovie(movie);
    TMember& member = NewMember();
    EXPECT_EQ(member.Interface()->InvokeAsset(3), ResultOk);
    EXPECT_EQ(cast->Name, "QuillonTaper");
    // The member goes first, while the movie is still active. The host then lets go of the movie
    // before it is released, so it is not left with a pointer to a released movie.
    Destroy(member);
    Host.SetActiveMovie(nullptr);
    movie->Release();
}

TEST_F(TaperAssetTest, DefaultRectIsTheStripSize) {
    TMember& member = NewMember();
    const TMoaRect rect = member.Host().DefaultRect();
    EXPECT_EQ(rect.Bottom - rect.Top, 32);
    EXPECT_EQ(rect.Right - rect.Left, 96);
}

// The recorder's temporary files in the test's folder.
std::set<std::string> TempFiles(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("Temp") && name.ends_with(".wav"))
            names.insert(name);
    }
    return names;
}

TEST_F(TaperAssetTest, RecordersMadeInOneClockTickRecordSideBySideIntoFilesOfTheirOwn) {
    // The clock stands still while they are made, and while they all record at once: a shared
    // alias or file would show as a failed open or as fewer files.
    constexpr int Count = 12;
    // Borrowed pointers: Members owns the recorders, so these are dead after Members.clear()
    // below.
    std::vector<TMember*> members;
    for (int i = 0; i < Count; ++i)
        members.push_back(&NewMember());
    for (TMember* member : members)
        member->Call("StartRecord");
    Wait(1000);
    for (TMember* member : members)
        member->Call("Stop");
    // The stop takes effect 500 ms after the call, so 600 ms is enough to finish it, and a
    // recording of 1000 ms ends up 1500 ms long.
    Wait(600);
    EXPECT_EQ(TempFiles(Folder.Path()).size(), size_t(Count));
    for (TMember* member : members) {
        EXPECT_EQ(member->Text("GetStatus"), "Stopped");
        EXPECT_NEAR(member->Number("Length"), 1500, 20);
    }
    Members.clear();
    // Destroying a recorder deletes its temporary file.
    EXPECT_TRUE(TempFiles(Folder.Path()).empty());
}

class TaperAuthoringTest : public TaperTest {
protected:
    // The mode has to be set when the host is built, since creating a member already prints in
    // authoring.
    TaperAuthoringTest() : TaperTest(THostMode::Author) {}
};

TEST_F(TaperAuthoringTest, CreationPrintsTheVersionLine) {
    NewMember();
    EXPECT_NE(Host.MessageWindow().Text().find("QuillonTaper.so V:1.0.0.0"), std::string::npos)
        << Host.MessageWindow().Text();
}

TEST_F(TaperAuthoringTest, RecordingIsNarrated) {
    TMember& member = NewMember();
    member.Set("RecordTimeLimit", TValue::Integer(4000));
    // Creation has already printed the version line, which would otherwise stand before the
    // expected text.
    Host.MessageWindow().Clear();
    member.Call("StartRecord");
    EXPECT_EQ(Host.MessageWindow().Text(), "Start recording\nFrequency : 44100\nResolution : 16\n"
                                           "Channels : 1\nTime Limit : 4000\n0\n");
    Host.MessageWindow().Clear();
    Wait(1000);
    member.Call("Stop");
    Wait(600);
    // The length is printed when the delayed stop is done, so the wait must come before this
    // check: 1000 ms plus the 500 ms delay. The limit of 4000 is not reached.
    EXPECT_EQ(Host.MessageWindow().Text(), "Stop recording\nLength : 1500\n");
}

TEST_F(TaperAssetTest, OnlyTheFormatCodeIsPrintedOutsideAuthoring) {
    TMember& member = NewMember();
    Host.MessageWindow().Clear();
    member.Call("StartRecord");
    Wait(1000);
    member.Call("Stop");
    Wait(600);
    // The same run as above without the authoring mode: settings, stop and length are silent, and
    // the 0 that ends the start report remains.
    EXPECT_EQ(Host.MessageWindow().Text(), "0\n");
}

} // namespace
} // namespace tapertest

/*
 * Checks the playback volume against the raw device level, the recording level against mixer
 * models that the tests install, and the start of the volume window with shell scripts standing in
 * for the system's programs. The mixer devices and PATH belong to the whole process, so the
 * fixtures put them back in TearDown. The expected percentages follow from integer scaling that
 * rounds down, which is why some levels read back one lower than written.
 */
#include "recorder/TaperMixer.h"

#include "platform/Mci.h"
#include "tests/support/WavBuilder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

using platform::TMixerControlModel;
using platform::TMixerDeviceModel;
using platform::TMixerLineModel;

// One word holds both channels, the left in the low 16 bits and the right in the high 16.
uint32_t RawVolume() {
    uint32_t volume = 0;
    EXPECT_EQ(waveOutGetVolume(nullptr, &volume), 0u);
    return volume;
}

TEST(TaperVolume, ScalesClampsAndKeepsTheOtherChannel) {
    struct TCase {
        int32_t Written, Read;
    };
    // 50 is stored as 50 * 65535 / 100 = 32767, and 32767 * 100 / 65535 rounds down to 49. In the
    // same way 1 becomes 655 and reads 0. Values outside 0 to 100 are clamped before scaling.
    for (const TCase c : {TCase{50, 49}, {100, 100}, {150, 100}, {-5, 0}, {0, 0}, {1, 0}}) {
        SetVolume({0, 0});
        SetLeftVolume(c.Written);
        EXPECT_EQ(GetVolume(), (TTaperVolume{c.Read, 0})) << c.Written;
        SetRightVolume(c.Written);
        EXPECT_EQ(GetVolume(), (TTaperVolume{c.Read, c.Read})) << c.Written;
        SetLeftVolume(0);
        EXPECT_EQ(GetVolume(), (TTaperVolume{0, c.Read})) << c.Written;
    }
    SetVolume({30, 70});
    // The shift binds more loosely than the arithmetic: 70 gives 45874, which then moves to the
    // high half, and 30 gives 19660 in the low half.
    EXPECT_EQ(RawVolume(), (70u * 65535 / 100 << 16) + 30u * 65535 / 100);

    // Each level reads back as written or one below; writing one channel, however often, leaves
    // the other where it was.
    for (int32_t percent = 0; percent <= 100; ++percent) {
        SetVolume({50, 50});
        SetRightVolume(percent);
        const int32_t right = GetVolume().Right;
        EXPECT_TRUE(right == percent || right == percent - 1) << percent;
        // Left was set to 50 and reads 49. A setter that wrote the other channel back from its
        // percentage would take it lower with each call, to 48 and then 47.
        for (int32_t again = 0; again < 3; ++again) {
            SetRightVolume(20);
        }
        EXPECT_EQ(GetVolume(), (TTaperVolume{49, 20})) << percent;
    }
    // The device's level at start, full scale on both channels.
    ASSERT_EQ(waveOutSetVolume(nullptr, 0xFFFFFFFF), 0u);
    EXPECT_EQ(GetVolume(), (TTaperVolume{100, 100}));
}

class TaperRecordLevel : public testing::Test {
protected:
    // The installed devices outlast a test, so the next one would otherwise start with this one's
    // lines.
    void TearDown() override { platform::SetMixerDevices(platform::DefaultMixerDevices()); }

    static TMixerLineModel Source(std::string name, uint32_t type, uint32_t level) {
        TMixerControlModel volume;
        volume.Name = name + " Volume";
        volume.Values = {level, level};
        return TMixerLineModel{name, name, type, 2, {volume}, {}};
    }
    // A wave-in destination is what marks its sources as lines to record from.
    static TMixerLineModel Recording(std::vector<TMixerLineModel> sources) {
        return TMixerLineModel{"Recording", "Recording", MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                               2,           {},          std::move(sources)};
    }
};

TEST_F(TaperRecordLevel, ListsTheInputLines) {
    EXPECT_EQ(GetDevices(TACMIn()), TTaperResult::Text(R"(["Microphone","Line In","CD Audio"])"));

    // Two recording destinations with the speakers between them: the list joins the sources of
    // both in order and leaves the speakers out.
    TMixerDeviceModel device;
    device.Destinations = {
        Recording({Source("Mic \"A\"", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 0)}),
        TMixerLineModel{"Speakers", "Speakers", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, {}, {}},
        Recording({Source("Line", MIXERLINE_COMPONENTTYPE_SRC_LINE, 0)})};
    platform::SetMixerDevices({device});
    // A quote inside a name would end the name early for a script reading the list.
    EXPECT_EQ(GetDevices(TACMIn()), TTaperResult::Text(R"(["Mic 'A'","Line"])"));

    platform::SetMixerDevices({});
    EXPECT_EQ(GetDevices(TACMIn()), TTaperResult::Text("[]"));
    device.Destinations = {
        TMixerLineModel{"Speakers", "Speakers", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, {}, {}}};
    platform::SetMixerDevices({device});
    EXPECT_EQ(GetDevices(TACMIn()), TTaperResult::Text("[]"));
}

TEST_F(TaperRecordLevel, ReadsAndSetsTheNamedLineOrTheMicrophone) {
    TACMIn capture;
    // No name means the microphone. Recording levels are scaled by 65536 and not by 65535 as the
    // playback volume is, so 32768 reads as exactly 50.
    EXPECT_EQ(GetRecordVolume(capture, ""), TTaperResult::Integer(50)); // 32768
    EXPECT_EQ(GetRecordVolume(capture, "Line In"), TTaperResult::Integer(50));
    // Names match by case, and an unknown one reads 0 instead of falling back to the microphone.
    EXPECT_EQ(GetRecordVolume(capture, "line in"), TTaperResult::Integer(0));
    EXPECT_EQ(GetRecordVolume(capture, "Nothing"), TTaperResult::Integer(0));

    SetRecordVolume(capture, "", 25);
    EXPECT_EQ(GetRecordVolume(capture, "Microphone"), TTaperResult::Integer(25));
    EXPECT_EQ(GetRecordVolume(capture, "Line In"), TTaperResult::Integer(50));
    // 100 asks for 65536, one above the control's top, which holds 65535.
    SetRecordVolume(capture, "Line In", 100);
    // 65535 * 100 / 65536 is 99.998, which rounds down.
    EXPECT_EQ(GetRecordVolume(capture, "Line In"), TTaperResult::Integer(99));
    // Setting an unknown line changes nothing: the microphone keeps its 25.
    SetRecordVolume(capture, "Nothing", 10);
    EXPECT_EQ(GetRecordVolume(capture, ""), TTaperResult::Integer(25));

    platform::SetMixerDevices({});
    TACMIn none;
    SetRecordVolume(none, "", 10);
    EXPECT_EQ(GetRecordVolume(none, ""), TTaperResult::Integer(0));
}

// Stands in for the system's volume window programs: each one found on PATH writes its name and
// arguments into a file of its folder.
class TaperMixerWindow : public testing::Test {
protected:
    void SetUp() override {
        if (const char* path = std::getenv("PATH")) {
            SavedPath = path;
        }
        // With this folder as the whole of PATH, a real volume program on the machine cannot be
        // found and started.
        setenv("PATH", Folder.Path().c_str(), 1);
    }
    void TearDown() override { setenv("PATH", SavedPath.c_str(), 1); }

    void Install(const std::string& program) const {
        const auto file = Folder.Path() / program;
        // The script inherits the narrowed PATH and needs its own to find basename and mv. It
        // writes to a temporary name and renames it, so the marker appears with its line complete.
        const std::string body =
            "#!/bin/sh\nPATH=/usr/bin:/bin\necho \"$(basename \"$0\")\" \"$@\" > \"$0.tmp\" && mv "
            "\"$0.tmp\" \"$0.ran\"\n";
        testsupport::WriteFile(file, testsupport::TBytes(body.begin(), body.end()));
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }

    // What the program was started with; waits for it since it runs on its own.
    std::string Started(const std::string& program) const {
        const auto marker = Folder.Path() / (program + ".ran");
        // Waits up to 400 * 25 ms, ten seconds, and ends as soon as the marker exists.
        for (int i = 0; i < 400 && !std::filesystem::exists(marker); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        const auto bytes = testsupport::ReadFile(marker);
        // Removed so that the next wait for the same program sees a new start and not this one.
        std::filesystem::remove(marker);
        std::string line(bytes.begin(), bytes.end());
        if (line.ends_with('\n')) {
            line.pop_back();
        }
        return line;
    }

    testsupport::TTempDir Folder;
    std::string SavedPath;
};

TEST_F(TaperMixerWindow, StartsTheNewProgramOrElseTheOldOne) {
    Install("sndvol32.exe");
    ShowMixerWindow(false);
    EXPECT_EQ(Started("sndvol32.exe"), "sndvol32.exe");
    ShowMixerWindow(true);
    EXPECT_EQ(Started("sndvol32.exe"), "sndvol32.exe -R");

    // With both installed the newer program is chosen. It gets -R for either argument, while the
    // older one gets it only for true.
    Install("sndvol.exe");
    ShowMixerWindow(false);
    EXPECT_EQ(Started("sndvol.exe"), "sndvol.exe -R");
    ShowMixerWindow(true);
    EXPECT_EQ(Started("sndvol.exe"), "sndvol.exe -R");
    EXPECT_FALSE(std::filesystem::exists(Folder.Path() / "sndvol32.exe.ran"));
}

TEST_F(TaperMixerWindow, NoProgramIsNotAnError) {
    ShowMixerWindow(true);
    ShowMixerWindow(false);
    // With nothing to start, both calls must simply return and leave no file.
    EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
}

} // namespace

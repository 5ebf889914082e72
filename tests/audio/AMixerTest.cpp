/*
 * Checks the mixer wrapper and the recording component built on it against simulated devices. The
 * tests describe devices as plain models and hand them to the platform layer, a list shared by the
 * whole process, before they create a TAudioMixer or TACMIn. Levels, mutes and selections are then
 * set and read by destination and connection number, or through TACMIn by line name and
 * percentage. Change notices pass through the message queue and are checked after it has been
 * emptied.
 */
#include "audio/AMixer.h"

#include "audio/soundin.h"
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::TMixerControlModel;
using platform::TMixerDeviceModel;
using platform::TMixerLineModel;

// The control takes a list of values, so a caller can give one for each channel; its range stays
// at the model's default.
TMixerControlModel VolumeControl(std::vector<uint32_t> values) {
    TMixerControlModel control;
    control.ControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    control.Name = "Volume";
    control.Values = std::move(values);
    return control;
}

// Uniform with a maximum of 1: a single on/off value that serves the whole line.
TMixerControlModel MuteControl(uint32_t value) {
    TMixerControlModel control;
    control.ControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
    control.Name = "Mute";
    control.Uniform = true;
    control.Maximum = 1;
    control.Values = {value};
    return control;
}

// Builds a line without sources of its own. Despite its name it also serves for a destination, as
// the speakers in the last test show.
TMixerLineModel Source(std::string name, uint32_t type, uint32_t channels,
                       std::vector<TMixerControlModel> controls) {
    return TMixerLineModel{name, name, type, channels, std::move(controls), {}};
}

// A recording destination with two channels and no controls of its own, so there is no multiplexer
// and its sources can be selected only by their own mutes.
TMixerLineModel Recording(std::string name, std::vector<TMixerLineModel> sources) {
    TMixerLineModel line{name, name, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, {}, std::move(sources)};
    return line;
}

// Each test describes its devices (or takes the default) and restores the default.
class AMixerTest : public testing::Test {
protected:
    // The device list outlives a test, so it is reset on both sides; TearDown also runs after a
    // failed assertion.
    void SetUp() override { platform::SetMixerDevices(platform::DefaultMixerDevices()); }
    void TearDown() override { platform::SetMixerDevices(platform::DefaultMixerDevices()); }

    // Replaces the whole list with this one device. Call it before creating a mixer, which takes
    // its picture of the lines when it opens.
    static void UseDevice(TMixerDeviceModel device) {
        platform::SetMixerDevices({std::move(device)});
    }
};

TEST_F(AMixerTest, OpensTheFirstDeviceAndSnapshotsItsLines) {
    TAudioMixer mixer;
    EXPECT_EQ(mixer.MixerId(), 0);
    EXPECT_EQ(mixer.Manufacturer(), "Microsoft");
    EXPECT_EQ(mixer.ProductName(), "Quillon Mixer");
    EXPECT_EQ(mixer.NumberOfLine(), 2);
    const auto& destinations = mixer.Destinations().List();
    ASSERT_EQ(destinations.Count(), 2);
    EXPECT_EQ(destinations.Get(0)->Controls.List().Count(), 2);
    EXPECT_EQ(destinations.Get(1)->Connections.List().Count(), 3);
    EXPECT_EQ(destinations.Get(2), nullptr);
    EXPECT_EQ(destinations.Get(-1), nullptr);

    TLineVolume speakers;
    // Connection -1 means the destination itself; 0 and up are its sources.
    ASSERT_TRUE(mixer.GetLineVolume(0, -1, speakers));
    EXPECT_EQ(speakers.Left, 49152);
    EXPECT_TRUE(speakers.Stereo);
    EXPECT_EQ(speakers.Mute, 0);
    EXPECT_FALSE(speakers.IsSelection);
    EXPECT_FALSE(speakers.MuteDisabled);

    // The microphone has a volume and no mute: its selection comes from the multiplexer.
    TLineVolume microphone;
    ASSERT_TRUE(mixer.GetLineVolume(1, 0, microphone));
    EXPECT_EQ(microphone.Left, 32768);
    EXPECT_EQ(microphone.Right, 32768);
    EXPECT_FALSE(microphone.Stereo);
    EXPECT_FALSE(microphone.VolumeDisabled);
    EXPECT_EQ(microphone.Mute, 1);
    EXPECT_TRUE(microphone.IsSelection);
    TLineVolume line;
    // The multiplexer has the microphone selected, so this source reads 0.
    ASSERT_TRUE(mixer.GetLineVolume(1, 1, line));
    EXPECT_EQ(line.Mute, 0);

    // One past the last destination, one past the last connection, a negative destination, and a
    // connection below the -1 that has a meaning. Both calls must refuse by returning false.
    for (const auto& [destination, connection] :
         std::vector<std::pair<int, int>>{{2, -1}, {1, 3}, {-1, -1}, {0, -2}}) {
        TLineVolume none;
        EXPECT_FALSE(mixer.GetLineVolume(destination, connection, none));
        EXPECT_FALSE(mixer.SetLineVolume(destination, connection, 1, 1, 1));
    }
}

TEST_F(AMixerTest, SettingOneChannelWritesBothAndSelectingMovesTheMultiplexer) {
    TAudioMixer mixer;
    std::vector<uint32_t> controlChanges;
    std::vector<uint32_t> lineChanges;
    mixer.OnControlChange = [&](TAudioMixer&, uint32_t, uint32_t id) {
        controlChanges.push_back(id);
    };
    mixer.OnLineChange = [&](TAudioMixer&, uint32_t, uint32_t id) { lineChanges.push_back(id); };

    // A channel given as -1 takes the value of the other, so both become 30000. The final 1
    // selects the line, which takes the selection away from the microphone.
    ASSERT_TRUE(mixer.SetLineVolume(1, 1, 30000, -1, 1));
    TLineVolume line;
    ASSERT_TRUE(mixer.GetLineVolume(1, 1, line));
    EXPECT_EQ(line.Left, 30000);
    EXPECT_EQ(line.Right, 30000);
    EXPECT_EQ(line.Mute, 1);
    TLineVolume microphone;
    ASSERT_TRUE(mixer.GetLineVolume(1, 0, microphone));
    EXPECT_EQ(microphone.Mute, 0);

    // Here -1 as the last argument leaves the selection as it is.
    ASSERT_TRUE(mixer.SetLineVolume(1, 1, 1000, 2000, -1));
    ASSERT_TRUE(mixer.GetLineVolume(1, 1, line));
    EXPECT_EQ(line.Left, 1000);
    EXPECT_EQ(line.Right, 2000);

    platform::DispatchPendingMessages();
    // The first call changes the volume and the multiplexer, the second only the volume: 2 + 1 =
    // 3.
    EXPECT_EQ(controlChanges.size(), 3u);
    const auto& sources = mixer.Destinations().List().Get(1)->Connections.List();
    // The selection moved once, so two lines report: the one that lost it, then the one that
    // gained it.
    EXPECT_EQ(lineChanges, (std::vector<uint32_t>{sources.Get(0)->Data.dwLineID,
                                                  sources.Get(1)->Data.dwLineID}));
}

TEST_F(AMixerTest, WithoutADeviceEverythingIsEmpty) {
    platform::SetMixerDevices({});
    TAudioMixer mixer;
    EXPECT_EQ(mixer.MixerId(), -1);
    EXPECT_EQ(mixer.Destinations().List().Count(), 0);
    TLineVolume volume;
    EXPECT_FALSE(mixer.GetLineVolume(0, -1, volume));
    EXPECT_FALSE(mixer.SetLineVolume(0, -1, 1, 1, 0));
    // Choosing a device that does not exist leaves the id at -1.
    mixer.SetMixerId(0);
    EXPECT_EQ(mixer.MixerId(), -1);

    TACMIn capture;
    EXPECT_TRUE(capture.InputLineNames().empty());
    EXPECT_EQ(capture.GetInputLineVolume(""), 0);
    // Must return without an exception although there is no line to set.
    capture.SetInputLineVolume("", 50);
}

TEST_F(AMixerTest, AnUnknownMakerIsNamedByItsNumber) {
    TMixerDeviceModel device;
    device.MakerId = 2;
    device.ProductId = 77;
    device.DriverVersion = 0x0502;
    device.ProductName = "Other";
    UseDevice(device);
    TAudioMixer mixer;
    EXPECT_EQ(mixer.Manufacturer(), "2 = Unknown");
    EXPECT_EQ(mixer.ProductId(), 77);
    EXPECT_EQ(mixer.DriverVersion(), 0x0502u);
    EXPECT_EQ(mixer.NumberOfLine(), 0);
}

TEST(PointerList, ClearReleasesEveryItem) {
    std::vector<int*> released;
    int a = 1;
    int b = 2;
    {
        // The release function only records the pointers, since the items are locals and must not
        // be deleted.
        TPointerList<int> list([&](int* item) { released.push_back(item); });
        list.Add(&a);
        list.Add(&b);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list.Get(1), &b);
        EXPECT_EQ(list.Get(2), nullptr);
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        // Left in the list on purpose: the destructor has to release it at the end of the block,
        // which adds the third entry after the two from Clear.
        list.Add(&a);
    }
    EXPECT_EQ(released, (std::vector<int*>{&a, &b, &a}));
}

TEST_F(AMixerTest, CaptureListsTheRecordingInputsAndScalesTheirLevels) {
    TACMIn capture;
    EXPECT_EQ(capture.InputLineNames(),
              (std::vector<std::string>{"Microphone", "Line In", "CD Audio"}));
    EXPECT_EQ(capture.GetInputLineVolume(""), 50); // 32768, the microphone
    EXPECT_EQ(capture.GetInputLineVolume("Line In"), 50);
    // Names are matched with their case, and an unknown name reads as 0.
    EXPECT_EQ(capture.GetInputLineVolume("line in"), 0);

    capture.SetInputLineVolume("CD Audio", 25);
    TLineVolume cd;
    ASSERT_TRUE(capture.Mixer().GetLineVolume(1, 2, cd));
    // Percent to level is 25 * 65536 / 100 = 16384, and reading reverses it: 16384 * 100 / 65536 =
    // 25.
    EXPECT_EQ(cd.Left, 16384);
    EXPECT_EQ(cd.Right, 16384);
    EXPECT_EQ(cd.Mute, 1); // selected for recording
    EXPECT_EQ(capture.GetInputLineVolume("CD Audio"), 25);

    capture.SetInputLineVolume("", 50);
    TLineVolume microphone;
    ASSERT_TRUE(capture.Mixer().GetLineVolume(1, 0, microphone));
    EXPECT_EQ(microphone.Left, 32768);
    EXPECT_EQ(microphone.Mute, 1);
    capture.SetInputLineVolume("", 100); // 65536, held at the control's maximum
    // The highest level is 65535, and 65535 * 100 / 65536 is just under 100, cut to 99. A full
    // setting therefore does not read back as 100.
    EXPECT_EQ(capture.GetInputLineVolume(""), 99);
    capture.SetInputLineVolume("", -20); // never below silence
    EXPECT_EQ(capture.GetInputLineVolume(""), 0);
    // An unknown name is ignored without an error.
    capture.SetInputLineVolume("Nothing", 10);

    EXPECT_EQ(capture.BufferSize(), 8192u);
    EXPECT_EQ(capture.NumBuffers(), 4);
    capture.SetNumBuffers(64);
    EXPECT_EQ(capture.NumBuffers(), 64);
    // One buffer is refused with an exception, while 64 was accepted above.
    EXPECT_THROW(capture.SetNumBuffers(1), EACMIn);
    EXPECT_FALSE(capture.Active());
}

TEST_F(AMixerTest, SameNamedSourcesOnTwoDestinationsAreAllSetAndTheLastIsRead) {
    TMixerDeviceModel device;
    device.ProductName = "Two";
    device.Destinations.push_back(Recording(
        "First", {Source("Line", MIXERLINE_COMPONENTTYPE_SRC_LINE, 1, {VolumeControl({1000})})}));
    // Not a recording destination, so it adds no input names, yet it still takes number 1 and
    // moves the second recording destination to number 2.
    device.Destinations.push_back(Source("Speakers", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, {}));
    device.Destinations.push_back(Recording(
        "Second",
        {Source("Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, {VolumeControl({7000})}),
         Source("Line", MIXERLINE_COMPONENTTYPE_SRC_LINE, 1,
                {VolumeControl({32768}), MuteControl(0)})}));
    UseDevice(device);

    TACMIn capture;
    EXPECT_EQ(capture.InputLineNames(), (std::vector<std::string>{"Line", "Mic", "Line"}));
    // The last match has 32768, which gives 50; the first has 1000 and would give 1.
    EXPECT_EQ(capture.GetInputLineVolume("Line"), 50);
    capture.SetInputLineVolume("Line", 75);
    TLineVolume first;
    TLineVolume second;
    ASSERT_TRUE(capture.Mixer().GetLineVolume(0, 0, first));
    ASSERT_TRUE(capture.Mixer().GetLineVolume(2, 1, second));
    // 75 * 65536 / 100 = 49152, written to both lines although reading by name returns only one of
    // them.
    EXPECT_EQ(first.Left, 49152);
    EXPECT_EQ(second.Left, 49152);
    // A source with its own mute gets it switched on; one without nothing to select in.
    EXPECT_EQ(second.Mute, 1);
    EXPECT_FALSE(second.IsSelection);
    // -1 stands for a line with neither a mute nor a selection.
    EXPECT_EQ(first.Mute, -1);
    // The level of "Mic": 700000 / 65536 = 10.68, cut to 10.
    EXPECT_EQ(capture.GetInputLineVolume(""), 7000 * 100 / 65536);
}

} // namespace

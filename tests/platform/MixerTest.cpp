/*
 * Drives the mixer API against a device model that tests can replace. Requests build on each
 * other: a line record gives the line id and the number of controls, these fetch the controls, and
 * a control id then reads or sets values. LineRecord and Controls do the first two steps and fail
 * the running test when a call answers an unexpected code, while Details only fills in the record
 * for the third.
 */
#include "platform/Mixer.h"

#include "platform/MessageQueue.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Each test starts from the default device and leaves it in place.
class MixerTest : public testing::Test {
protected:
    void SetUp() override { platform::SetMixerDevices(platform::DefaultMixerDevices()); }
    void TearDown() override { platform::SetMixerDevices(platform::DefaultMixerDevices()); }

    // Asks device 0 for one line and checks the answer against expected, so a test of a bad
    // request can call it for the check alone and drop the returned record.
    static TMixerLine LineRecord(uint32_t destination, uint32_t source, uint32_t flags,
                                 MMRESULT expected = MMSYSERR_NOERROR) {
        TMixerLine line{};
        line.cbStruct = sizeof line;
        line.dwDestination = destination;
        line.dwSource = source;
        EXPECT_EQ(mixerGetLineInfoA(Device0(), &line, flags), expected);
        return line;
    }

    // The line must come from a successful LineRecord, since its cControls sizes both the buffer
    // and the request.
    static std::vector<TMixerControl> Controls(const TMixerLine& line) {
        std::vector<TMixerControl> controls(line.cControls);
        TMixerLineControls request{};
        request.cbStruct = sizeof request;
        request.dwLineID = line.dwLineID;
        request.cControls = line.cControls;
        request.cbmxctrl = sizeof(TMixerControl);
        request.pamxctrl = controls.data();
        EXPECT_EQ(mixerGetLineControlsA(Device0(), &request, MIXER_GETLINECONTROLSF_ALL), 0u);
        return controls;
    }

    // Pass 0 items for a control with one value per channel, and the number of choices for a
    // multiplexer. The size is that of one item, and data must stay alive until the call that uses
    // the record has returned.
    static TMixerControlDetails Details(uint32_t control, uint32_t channels, uint32_t items,
                                        uint32_t size, void* data) {
        TMixerControlDetails details{};
        details.cbStruct = sizeof details;
        details.dwControlID = control;
        details.cChannels = channels;
        details.cMultipleItems = items;
        details.cbDetails = size;
        details.paDetails = data;
        return details;
    }

    // The calls take a device number or a handle in the same argument; with no object flag, null
    // stands for device number 0.
    static HMIXEROBJ Device0() { return nullptr; }
};

TEST_F(MixerTest, TheDefaultDeviceHasSpeakersAndARecordingDestinationWithAMultiplexer) {
    ASSERT_EQ(mixerGetNumDevs(), 1u);
    TMixerCaps caps{};
    ASSERT_EQ(mixerGetDevCapsA(0, &caps, sizeof caps), 0u);
    EXPECT_EQ(caps.wMid, 1);
    EXPECT_EQ(caps.cDestinations, 2u);
    EXPECT_STREQ(caps.szPname, "Quillon Mixer");

    const TMixerLine speakers = LineRecord(0, 0, MIXER_GETLINEINFOF_DESTINATION);
    EXPECT_EQ(speakers.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    const std::vector<TMixerControl> speakerControls = Controls(speakers);
    ASSERT_EQ(speakerControls.size(), 2u);
    EXPECT_EQ(speakerControls[0].dwControlType, MIXERCONTROL_CONTROLTYPE_VOLUME);
    EXPECT_EQ(speakerControls[1].dwControlType, MIXERCONTROL_CONTROLTYPE_MUTE);

    const TMixerLine recording = LineRecord(1, 0, MIXER_GETLINEINFOF_DESTINATION);
    EXPECT_EQ(recording.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    ASSERT_EQ(recording.cConnections, 3u);
    const std::vector<uint32_t> types = {MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
                                         MIXERLINE_COMPONENTTYPE_SRC_LINE,
                                         MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC};
    std::vector<uint32_t> sourceIds;
    for (uint32_t s = 0; s < 3; ++s) {
        const TMixerLine source = LineRecord(1, s, MIXER_GETLINEINFOF_SOURCE);
        EXPECT_EQ(source.dwComponentType, types[s]);
        EXPECT_NE(source.fdwLine & MIXERLINE_LINEF_SOURCE, 0u);
        EXPECT_EQ(Controls(source).at(0).dwControlType, MIXERCONTROL_CONTROLTYPE_VOLUME);
        sourceIds.push_back(source.dwLineID);
    }
    EXPECT_STREQ(LineRecord(1, 0, MIXER_GETLINEINFOF_SOURCE).szName, "Microphone");

    const TMixerControl mux = Controls(recording).at(0);
    ASSERT_EQ(mux.dwControlType, MIXERCONTROL_CONTROLTYPE_MUX);
    ASSERT_EQ(mux.cMultipleItems, 3u);
    EXPECT_NE(mux.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE, 0u);
    std::vector<TMixerControlListText> texts(3);
    auto request = Details(mux.dwControlID, 1, 3, sizeof(TMixerControlListText), texts.data());
    // Item i of the multiplexer points to source i through dwParam1, which carries the line id.
    // This is how a caller finds the line behind a choice.
    ASSERT_EQ(mixerGetControlDetailsA(Device0(), &request, MIXER_GETCONTROLDETAILSF_LISTTEXT), 0u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[i].dwParam1, sourceIds[i]);
    }
    EXPECT_STREQ(texts[1].szName, "Line In");
    std::vector<TMixerControlValue> selected(3);
    // The record now fetches values instead of texts, so the item size and the buffer change
    // together. The result 1, 0, 0 means that the microphone is chosen.
    request = Details(mux.dwControlID, 1, 3, sizeof(TMixerControlValue), selected.data());
    ASSERT_EQ(mixerGetControlDetailsA(Device0(), &request, 0), 0u);
    EXPECT_EQ(selected, (std::vector<TMixerControlValue>{1, 0, 0}));
}

TEST_F(MixerTest, ValuesAreKeptPerChannelAndChangesReachTheCallbackWindow) {
    std::vector<std::pair<uint32_t, intptr_t>> seen;
    const HWND window = CreateMessageWindow(
        [](HWND self, uint32_t message, uintptr_t, intptr_t lParam) -> intptr_t {
            static_cast<std::vector<std::pair<uint32_t, intptr_t>>*>(GetWindowData(self))
                ->emplace_back(message, lParam);
            return 0;
        },
        &seen);
    HMIXER mixer = nullptr;
    ASSERT_EQ(mixerOpen(&mixer, 0, reinterpret_cast<uintptr_t>(window), 0, CALLBACK_WINDOW), 0u);

    const TMixerLine line = LineRecord(1, 1, MIXER_GETLINEINFOF_SOURCE);
    const TMixerControl volume = Controls(line).at(0);
    std::vector<TMixerControlValue> values = {1000, 70000};
    auto request = Details(volume.dwControlID, 2, 0, sizeof(TMixerControlValue), values.data());
    ASSERT_EQ(mixerSetControlDetails(mixer, &request, 0), 0u);
    // Cleared so that the comparison can only succeed with values read back from the mixer.
    values = {0, 0};
    ASSERT_EQ(mixerGetControlDetailsA(mixer, &request, 0), 0u);
    EXPECT_EQ(values, (std::vector<TMixerControlValue>{1000, 65535})); // clamped to the maximum

    const TMixerControl mux = Controls(LineRecord(1, 0, 0)).at(0);
    // Two choices at once are refused, and the refused call must leave no notification: the
    // expected list below holds only one change for the multiplexer.
    std::vector<TMixerControlValue> selection = {1, 1, 0};
    request = Details(mux.dwControlID, 1, 3, sizeof(TMixerControlValue), selection.data());
    EXPECT_EQ(mixerSetControlDetails(mixer, &request, 0), MIXERR_INVALVALUE);
    selection = {0, 1, 0};
    ASSERT_EQ(mixerSetControlDetails(mixer, &request, 0), 0u);

    platform::DispatchPendingMessages();
    const auto microphone = static_cast<intptr_t>(LineRecord(1, 0, 1).dwLineID);
    // The volume change gives one message. Moving the choice from item 0 to item 1 gives three:
    // one for the multiplexer, one for the microphone line that lost the choice and one for the
    // line that gained it.
    const std::vector<std::pair<uint32_t, intptr_t>> expected = {
        {MM_MIXM_CONTROL_CHANGE, volume.dwControlID},
        {MM_MIXM_CONTROL_CHANGE, mux.dwControlID},
        {MM_MIXM_LINE_CHANGE, microphone},
        {MM_MIXM_LINE_CHANGE, static_cast<intptr_t>(line.dwLineID)},
    };
    EXPECT_EQ(seen, expected);
    // Closed before its callback window goes away. The second close fails because the handle is no
    // longer open.
    EXPECT_EQ(mixerClose(mixer), 0u);
    EXPECT_EQ(mixerClose(mixer), MMSYSERR_INVALHANDLE);
    DestroyMessageWindow(window);
}

TEST_F(MixerTest, BadRequestsAnswerErrorCodes) {
    HMIXER mixer = nullptr;
    EXPECT_EQ(mixerOpen(&mixer, 1, 0, 0, 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(mixerOpen(&mixer, 0, 12345, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mixerOpen(&mixer, 0, 0, 0, 0x30000), MMSYSERR_INVALFLAG);
    EXPECT_EQ(mixerOpen(nullptr, 0, 0, 0, 0), MMSYSERR_INVALPARAM);
    TMixerCaps caps{};
    EXPECT_EQ(mixerGetDevCapsA(3, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(mixerGetDevCapsA(0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);

    // Destinations are 0 and 1, and destination 1 has sources 0 to 2, so 2 and 3 are the first
    // indexes past the end.
    LineRecord(2, 0, MIXER_GETLINEINFOF_DESTINATION, MIXERR_INVALLINE);
    LineRecord(1, 3, MIXER_GETLINEINFOF_SOURCE, MIXERR_INVALLINE);
    LineRecord(0, 0, 9, MMSYSERR_INVALFLAG);
    TMixerLine line{};
    line.cbStruct = 176;
    EXPECT_EQ(mixerGetLineInfoA(nullptr, &line, 0), MMSYSERR_INVALPARAM);
    line.cbStruct = sizeof line;
    // The object flag makes the call read its first argument as an open mixer handle, so the
    // unknown value is a bad handle and not a bad device number.
    EXPECT_EQ(mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(uintptr_t{0x7777}), &line,
                                MIXER_OBJECTF_HMIXER),
              MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mixerGetLineInfoA(nullptr, nullptr, 0), MMSYSERR_INVALPARAM);

    const TMixerLine speakers = LineRecord(0, 0, 0);
    std::vector<TMixerControl> controls(2);
    TMixerLineControls request{};
    request.cbStruct = sizeof request;
    request.dwLineID = speakers.dwLineID;
    // The speakers have two controls, so this count fits. Each check below spoils one field, which
    // is put right before the next check.
    request.cControls = 2;
    request.cbmxctrl = 140;
    request.pamxctrl = controls.data();
    EXPECT_EQ(mixerGetLineControlsA(nullptr, &request, 0), MMSYSERR_INVALPARAM);
    request.cbmxctrl = sizeof(TMixerControl);
    request.cControls = 5;
    EXPECT_EQ(mixerGetLineControlsA(nullptr, &request, 0), MMSYSERR_INVALPARAM);
    request.cControls = 2;
    request.dwLineID = 0x00090009;
    EXPECT_EQ(mixerGetLineControlsA(nullptr, &request, 0), MIXERR_INVALLINE);

    std::vector<TMixerControlValue> values(4);
    // The rows vary one baseline: control 1, one channel, no items, 4 bytes per value, a buffer
    // and flags 0. They count on the default device giving id 1 to a fader. The row for texts
    // changes size and flags together, so that the error comes from the kind of control.
    const struct {
        TMixerControlDetails Details;
        uint32_t Flags;
        MMRESULT Code;
    } cases[] = {
        {Details(999, 1, 0, 4, values.data()), 0, MIXERR_INVALCONTROL},
        {Details(1, 3, 0, 4, values.data()), 0, MMSYSERR_INVALPARAM},  // channels
        {Details(1, 1, 2, 4, values.data()), 0, MMSYSERR_INVALPARAM},  // items
        {Details(1, 1, 0, 8, values.data()), 0, MMSYSERR_INVALPARAM},  // value size
        {Details(1, 1, 0, 4, nullptr), 0, MMSYSERR_INVALPARAM},        // no buffer
        {Details(1, 1, 0, 72, values.data()), 1, MIXERR_INVALCONTROL}, // texts of a fader
        {Details(1, 1, 0, 4, values.data()), 7, MMSYSERR_INVALFLAG},
    };
    for (const auto& entry : cases) {
        TMixerControlDetails details = entry.Details;
        EXPECT_EQ(mixerGetControlDetailsA(nullptr, &details, entry.Flags), entry.Code);
    }
    TMixerControlDetails wrongSize = Details(1, 1, 0, 4, values.data());
    wrongSize.cbStruct = 24 + 1;
    EXPECT_EQ(mixerGetControlDetailsA(nullptr, &wrongSize, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mixerSetControlDetails(nullptr, &wrongSize, 0), MMSYSERR_INVALPARAM);
}

TEST_F(MixerTest, TestsCanDescribeOtherDevicesOrNone) {
    // The list is replaced as a whole, so an empty one makes even device number 0 invalid.
    platform::SetMixerDevices({});
    EXPECT_EQ(mixerGetNumDevs(), 0u);
    HMIXER mixer = nullptr;
    EXPECT_EQ(mixerOpen(&mixer, 0, 0, 0, 0), MMSYSERR_BADDEVICEID);

    platform::TMixerDeviceModel device;
    device.MakerId = 2;
    device.ProductName = "A name longer than the thirty-one characters a record holds";
    device.Destinations.push_back(
        {"Rec", "Recording", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 1, {}, {}});
    platform::SetMixerDevices({device});
    TMixerCaps caps{};
    // Four bytes reach wMid but not cDestinations, which keeps the 0 from its initialiser although
    // the device has one destination.
    ASSERT_EQ(mixerGetDevCapsA(0, &caps, 4), 0u); // a short record gets what fits
    EXPECT_EQ(caps.wMid, 2);
    EXPECT_EQ(caps.cDestinations, 0u);
    ASSERT_EQ(mixerGetDevCapsA(0, &caps, sizeof caps), 0u);
    // The name field holds 32 characters including the terminating null, so 31 of the product name
    // survive.
    EXPECT_EQ(std::string(caps.szPname), device.ProductName.substr(0, 31));
    EXPECT_EQ(LineRecord(0, 0, 0).cControls, 0u);
}

} // namespace

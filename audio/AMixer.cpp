/*
 * Drives one Windows mixer device: it takes a snapshot of the device's lines and controls, then
 * reads and sets volume, mute and source selection through them. SetMixerId opens a device and
 * builds the tree, in which each destination holds its own controls and its connections, and each
 * connection holds its controls. GetLineVolume and SetLineVolume find a line in that tree with
 * FindLine, but exchange the values themselves with the device on every call. CloseMixer swaps the
 * tree for an empty one, so pointers and references into it end there. Change messages from the
 * device reach the callbacks through a hidden window.
 */
#include "audio/AMixer.h"

#include "platform/MessageQueue.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t MakerIdMicrosoft = 1;

bool Has(const TMixerControl& control, uint32_t flag) {
    return (control.fdwControl & flag) != 0;
}

// The class bits are common to all list types, so multiplexer and mixer controls both match.
bool IsListControl(const TMixerControl& control) {
    return (control.dwControlType & MIXERCONTROL_CT_CLASS_MASK) == MIXERCONTROL_CT_CLASS_LIST;
}

// Channels a control is read and written with: one when it is uniform.
uint32_t ControlChannels(const TMixerControl& control, const TMixerLine& line) {
    // A line that reports 0 channels still counts as one, so callers can rely on values[0] after a
    // successful read.
    return Has(control, MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : std::max<uint32_t>(line.cChannels, 1);
}

// The request only points at details, which must outlive the call and hold one entry of itemSize
// bytes for each channel, or for each item of each channel when items is not 0.
TMixerControlDetails Request(const TMixerControl& control, uint32_t channels, uint32_t items,
                             uint32_t itemSize, void* details) {
    TMixerControlDetails request{};
    request.cbStruct = sizeof request;
    request.dwControlID = control.dwControlID;
    request.cChannels = channels;
    request.cMultipleItems = items;
    request.cbDetails = itemSize;
    request.paDetails = details;
    return request;
}

bool ReadValues(HMIXER mixer, const TMixerControl& control, uint32_t channels, uint32_t items,
                std::vector<TMixerControlValue>& values) {
    // A plain control has 0 items but still one value per channel: 2 channels with 0 items need 2
    // values, with 5 items 10. Old contents are lost even when the read fails.
    values.assign(static_cast<size_t>(channels) * std::max<uint32_t>(items, 1), 0);
    TMixerControlDetails request =
        Request(control, channels, items, sizeof(TMixerControlValue), values.data());
    return mixerGetControlDetailsA(mixer, &request, MIXER_GETCONTROLDETAILSF_VALUE) ==
           MMSYSERR_NOERROR;
}

// The caller sizes values beforehand, by the same rule as in ReadValues; nothing is checked or
// resized here.
bool WriteValues(HMIXER mixer, const TMixerControl& control, uint32_t channels, uint32_t items,
                 std::vector<TMixerControlValue>& values) {
    TMixerControlDetails request =
        Request(control, channels, items, sizeof(TMixerControlValue), values.data());
    return mixerSetControlDetails(mixer, &request, MIXER_SETCONTROLDETAILSF_VALUE) ==
           MMSYSERR_NOERROR;
}

} // namespace

TMixerControls::TMixerControls(HMIXER mixer, const TMixerLine& line) {
    if (mixer == nullptr || line.cControls == 0) {
        return;
    }
    // Sized once, before any pointer is taken. Growing the block later would move the records and
    // leave Pointers dangling.
    Block.resize(line.cControls);
    TMixerLineControls request{};
    request.cbStruct = sizeof request;
    request.dwLineID = line.dwLineID;
    request.cControls = line.cControls;
    request.cbmxctrl = sizeof(TMixerControl);
    request.pamxctrl = Block.data();
    if (mixerGetLineControlsA(mixer, &request, MIXER_GETLINECONTROLSF_ALL) != MMSYSERR_NOERROR) {
        // Without this the zeroed records would pass for real controls.
        Block.clear();
        return;
    }
    // The list gets no release callback, because Block owns the records.
    for (TMixerControl& control : Block) {
        Pointers.Add(&control);
    }
}

// Keeps a copy of the line and reads its controls at once; the handle is not kept.
TMixerConnection::TMixerConnection(TAudioMixer& mixer, HMIXER handle, const TMixerLine& line)
    : Mixer(mixer), Data(line), Controls(handle, line) {}

TMixerConnections::TMixerConnections(TAudioMixer& mixer, HMIXER handle,
                                     const TMixerLine& destination) {
    for (uint32_t source = 0; source < destination.cConnections; ++source) {
        // The structure size and both indexes have to be set before the call, since they tell the
        // system which source is asked for.
        TMixerLine line{};
        line.cbStruct = sizeof line;
        line.dwDestination = destination.dwDestination;
        line.dwSource = source;
        if (mixerGetLineInfoA(handle, &line, MIXER_GETLINEINFOF_SOURCE) == MMSYSERR_NOERROR) {
            auto connection = std::make_unique<TMixerConnection>(mixer, handle, line);
            // Ownership passes to the list, whose callback deletes the item. A source that was
            // left out closes the gap: if source 1 of 0 to 2 fails, source 2 is found at index 1.
            Connections.Add(connection.release());
        }
    }
}

// Reads the whole branch in one go: the destination's own controls first, then every source with
// its controls.
TMixerDestination::TMixerDestination(TAudioMixer& mixer, HMIXER handle, const TMixerLine& line)
    : Mixer(mixer), Data(line), Controls(handle, line), Connections(mixer, handle, line) {}

TMixerDestinations::TMixerDestinations(TAudioMixer& mixer, HMIXER handle, int32_t count) {
    // TAudioMixer uses this empty form whenever no device is open, so FDestinations can be
    // followed without a null test.
    if (handle == nullptr) {
        return;
    }
    for (int32_t index = 0; index < count; ++index) {
        TMixerLine line{};
        line.cbStruct = sizeof line;
        // As with sources, a destination that cannot be read is left out and later ones move up in
        // the list.
        line.dwDestination = static_cast<uint32_t>(index);
        if (mixerGetLineInfoA(handle, &line, MIXER_GETLINEINFOF_DESTINATION) == MMSYSERR_NOERROR) {
            auto destination = std::make_unique<TMixerDestination>(mixer, handle, line);
            Destinations.Add(destination.release());
        }
    }
}

// The window comes before SetMixerId because mixerOpen is given it as the target for change
// messages. With no device present the object stays usable, and its lists are empty.
TAudioMixer::TAudioMixer()
    : Window(CreateMessageWindow(WindowProcedure, this)), DeviceCount(mixerGetNumDevs()),
      FDestinations(std::make_unique<TMixerDestinations>(*this, nullptr, 0)) {
    if (DeviceCount > 0) {
        SetMixerId(0);
    }
}

TAudioMixer::~TAudioMixer() {
    // The device is closed first, since while open it posts its changes to the window.
    CloseMixer();
    DestroyMessageWindow(Window);
}

intptr_t TAudioMixer::WindowProcedure(HWND window, uint32_t message, uintptr_t wParam,
                                      intptr_t lParam) {
    auto* mixer = static_cast<TAudioMixer*>(GetWindowData(window));
    if (mixer == nullptr) {
        return 0;
    }
    // Both mixer messages carry the mixer handle in wParam and the id of the changed line or
    // control in lParam.
    const auto handle = static_cast<uint32_t>(wParam);
    const auto id = static_cast<uint32_t>(lParam);
    if (message == MM_MIXM_LINE_CHANGE && mixer->OnLineChange) {
        mixer->OnLineChange(*mixer, handle, id);
    } else if (message == MM_MIXM_CONTROL_CHANGE && mixer->OnControlChange) {
        mixer->OnControlChange(*mixer, handle, id);
    }
    return 0;
}

void TAudioMixer::CloseMixer() {
    // An index of 0 or more stands for an open Handle, so the two are reset together.
    if (FMixerId >= 0) {
        mixerClose(Handle);
    }
    Handle = nullptr;
    FMixerId = -1;
    FDestinations = std::make_unique<TMixerDestinations>(*this, nullptr, 0);
}

// An index out of range returns before CloseMixer and leaves the current device open. A valid one
// closes it first, even when it is the same index, so if every attempt to open fails no device is
// open afterwards.
void TAudioMixer::SetMixerId(int32_t value) {
    if (value < 0 || static_cast<uint32_t>(value) >= DeviceCount) {
        return;
    }
    CloseMixer();
    const auto device = static_cast<uint32_t>(value);
    const auto window = reinterpret_cast<uintptr_t>(Window);
    HMIXER handle = nullptr;
    // Two attempts ask for change messages to the window. The last one does without: volumes can
    // still be read and set, but OnLineChange and OnControlChange stay silent.
    MMRESULT result = mixerOpen(&handle, device, window, 0, CALLBACK_WINDOW);
    if (result != MMSYSERR_NOERROR) {
        result = mixerOpen(&handle, device, window, 0, CALLBACK_WINDOW);
    }
    if (result != MMSYSERR_NOERROR) {
        result = mixerOpen(&handle, device, 0, 0, CALLBACK_NULL);
    }
    if (result != MMSYSERR_NOERROR) {
        return;
    }
    Handle = handle;
    FMixerId = value;
    Caps = {};
    mixerGetDevCapsA(device, &Caps, sizeof Caps);
    // Maker id 1 gives "Microsoft"; an id of 7 would give "7 = Unknown".
    FManufacturer = Caps.wMid == MakerIdMicrosoft ? std::string("Microsoft")
                                                  : std::to_string(Caps.wMid) + " = Unknown";
    // The length is bounded by the field, so a name that fills it without a terminating zero is
    // not read past its end.
    FProductName.assign(Caps.szPname, strnlen(Caps.szPname, sizeof Caps.szPname));
    FNumberOfLine = static_cast<int32_t>(Caps.cDestinations);
    FDestinations = std::make_unique<TMixerDestinations>(*this, Handle, FNumberOfLine);
}

// Both indexes are positions in the snapshot's lists, not device ids. The returned pointers lead
// into the snapshot and last until the device is closed or changed. On false, line and controls
// are left as they were.
bool TAudioMixer::FindLine(int32_t destination, int32_t connection, const TMixerDestination*& owner,
                           const TMixerLine*& line, const TMixerControls*& controls) const {
    owner = FDestinations->List().Get(destination);
    if (owner == nullptr) {
        return false;
    }
    if (connection == -1) {
        line = &owner->Data;
        controls = &owner->Controls;
        return true;
    }
    const TMixerConnection* found = owner->Connections.List().Get(connection);
    if (found == nullptr) {
        return false;
    }
    line = &found->Data;
    controls = &found->Controls;
    return true;
}

bool TAudioMixer::ReadList(const TMixerControl& control, uint32_t channels,
                           const TMixerLine& connection, std::vector<TMixerControlValue>& values,
                           int32_t& item) const {
    item = -1;
    // A control without the multiple flag yields no texts and so ends in false below, though
    // values has been filled by then.
    const uint32_t items =
        Has(control, MIXERCONTROL_CONTROLF_MULTIPLE) ? control.cMultipleItems : 0;
    if (!ReadValues(Handle, control, channels, items, values)) {
        return false;
    }
    // The texts are requested with the same channels and items as the values, so that one index
    // serves both arrays.
    std::vector<TMixerControlListText> texts(static_cast<size_t>(channels) * items);
    TMixerControlDetails request =
        Request(control, channels, items, sizeof(TMixerControlListText), texts.data());
    if (texts.empty() ||
        mixerGetControlDetailsA(Handle, &request, MIXER_GETCONTROLDETAILSF_LISTTEXT) !=
            MMSYSERR_NOERROR) {
        return false;
    }
    for (size_t index = channels - 1; index < texts.size(); index += channels) {
        // For multiplexer and mixer controls the system puts the id of the source line in
        // dwParam1. For a uniform control channels is 1, so the loop starts at 0 and looks at
        // every entry.
        if (texts[index].dwParam1 == connection.dwLineID) {
            item = static_cast<int32_t>(index);
            return true;
        }
    }
    return false;
}

bool TAudioMixer::GetLineVolume(int32_t destination, int32_t connection,
                                TLineVolume& volume) const {
    volume = TLineVolume{};
    const TMixerDestination* owner = nullptr;
    const TMixerLine* line = nullptr;
    const TMixerControls* controls = nullptr;
    if (!FindLine(destination, connection, owner, line, controls)) {
        return false;
    }
    std::vector<TMixerControlValue> values;
    const auto& list = controls->List();
    // A field still at -1 has not been read. The first control that answers fills it, and a failed
    // read leaves it open for a later control. True is returned even if nothing was found, so
    // callers have to test for -1.
    for (int32_t index = 0; index < list.Count() && (volume.Left == -1 || volume.Mute == -1);
         ++index) {
        const TMixerControl& control = *list.Get(index);
        // These hold several values per channel, while the reads below ask for just one.
        if (Has(control, MIXERCONTROL_CONTROLF_MULTIPLE)) {
            continue;
        }
        const uint32_t channels = ControlChannels(control, *line);
        if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME && volume.Left == -1) {
            if (ReadValues(Handle, control, channels, 0, values)) {
                volume.VolumeDisabled = Has(control, MIXERCONTROL_CONTROLF_DISABLED);
                volume.Left = static_cast<int32_t>(values[0]);
                volume.Stereo = channels > 1;
                // A single value serves both sides, so Right equals Left when Stereo is false.
                volume.Right = static_cast<int32_t>(channels > 1 ? values[1] : values[0]);
            }
        } else if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE && volume.Mute == -1) {
            if (ReadValues(Handle, control, channels, 0, values)) {
                volume.MuteDisabled = Has(control, MIXERCONTROL_CONTROLF_DISABLED);
                volume.Mute = values[0] != 0 ? 1 : 0;
            }
        }
    }
    if (volume.Mute == -1 && connection != -1) {
        // A recording source without its own mute is selected through the destination's list.
        const auto& destinationControls = owner->Controls.List();
        for (int32_t index = 0; index < destinationControls.Count() && volume.Mute == -1; ++index) {
            const TMixerControl& control = *destinationControls.Get(index);
            if (!IsListControl(control)) {
                continue;
            }
            int32_t item = -1;
            if (ReadList(control, ControlChannels(control, owner->Data), *line, values, item)) {
                // This is the item's value in the list: nonzero means the source is selected, the
                // opposite sense of a mute. IsSelection tells the caller which of the two was
                // read.
                volume.Mute = static_cast<int32_t>(values[static_cast<size_t>(item)]);
                volume.MuteDisabled = Has(control, MIXERCONTROL_CONTROLF_DISABLED);
                volume.IsSelection = true;
            }
        }
    }
    return true;
}

bool TAudioMixer::SetLineVolume(int32_t destination, int32_t connection, int32_t left,
                                int32_t right, int32_t mute) const {
    const TMixerDestination* owner = nullptr;
    const TMixerLine* line = nullptr;
    const TMixerControls* controls = nullptr;
    if (!FindLine(destination, connection, owner, line, controls)) {
        return false;
    }
    // A value of -1 counts as done from the start, so its control is never written. True at the
    // end means that the line exists, not that the device accepted a value.
    bool volumeDone = left == -1;
    bool muteDone = mute == -1;
    std::vector<TMixerControlValue> values;
    const auto& list = controls->List();
    for (int32_t index = 0; index < list.Count() && !(volumeDone && muteDone); ++index) {
        const TMixerControl& control = *list.Get(index);
        if (Has(control, MIXERCONTROL_CONTROLF_MULTIPLE)) {
            continue;
        }
        const uint32_t channels = ControlChannels(control, *line);
        if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME && !volumeDone) {
            // All channels take left, then the second takes right. With left 30000 and right 10000
            // a stereo control gets 30000 and 10000, with right -1 twice 30000; a single channel
            // ignores right.
            values.assign(channels, static_cast<TMixerControlValue>(left));
            if (channels > 1) {
                values[1] = static_cast<TMixerControlValue>(right == -1 ? left : right);
            }
            WriteValues(Handle, control, channels, 0, values);
            volumeDone = true;
        } else if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE && !muteDone) {
            values.assign(channels, static_cast<TMixerControlValue>(mute));
            WriteValues(Handle, control, channels, 0, values);
            muteDone = true;
        }
    }
    // Only a source can be selected in its destination's list, so a destination line without a
    // mute control ends here.
    if (muteDone || connection == -1) {
        return true;
    }
    const auto& destinationControls = owner->Controls.List();
    for (int32_t index = 0; index < destinationControls.Count(); ++index) {
        const TMixerControl& control = *destinationControls.Get(index);
        const bool multiplexer = control.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX;
        if (!multiplexer && control.dwControlType != MIXERCONTROL_CONTROLTYPE_MIXER) {
            continue;
        }
        const uint32_t channels = ControlChannels(control, owner->Data);
        int32_t item = -1;
        // Success means the control has items and values is sized for all of them, which the write
        // below depends on.
        if (ReadList(control, channels, *line, values, item)) {
            // A multiplexer selects one source, so selecting this one deselects the others.
            if (!multiplexer || mute != 0) {
                std::ranges::fill(values, 0);
            }
            values[static_cast<size_t>(item)] = static_cast<TMixerControlValue>(mute);
            WriteValues(Handle, control, channels, control.cMultipleItems, values);
        }
        // Only the first multiplexer or mixer control is tried, whether or not it lists the
        // source.
        break;
    }
    return true;
}

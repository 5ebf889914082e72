/*
 * Answers the mixer API from an in-memory model of devices, their destination lines, the source
 * lines feeding those, and the controls on each. Each exported function takes the service's lock
 * and forwards to one TMixerService method. Replace installs a set of devices and numbers their
 * controls by position; line ids are likewise computed from positions. A request first resolves
 * its handle or device index, then its line or control, and then fills the caller's structure from
 * the model. SetDetails is the path that changes values, and it posts the change to the windows of
 * open mixers.
 */
#include "platform/Mixer.h"

#include "platform/MessageQueue.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace {

using platform::TMixerControlModel;
using platform::TMixerDeviceModel;
using platform::TMixerLineModel;

// The top four bits of the flags select the kind of object and the low four the query;
// ResolveRequest refuses bits outside both.
constexpr uint32_t ObjectTypeMask = 0xF0000000;
constexpr uint32_t QueryMask = 0x0000000F;
constexpr uint32_t CallbackTypeMask = 0x00070000;
constexpr uint32_t DestinationLineBits = 0xFFFF0000;
// Handles start far above ordinary device indexes, because Resolve accepts either in the same
// argument.
constexpr uintptr_t FirstHandle = 0x10000;

// Cuts the name to Size - 1 characters and zeroes the rest, so the result is terminated and no old
// bytes remain: a 16-byte target takes at most 15 characters.
template <size_t Size>
void CopyName(char (&target)[Size], std::string_view name) {
    const size_t size = std::min(name.size(), Size - 1);
    std::memcpy(target, name.data(), size);
    std::memset(target + size, 0, Size - size);
}

bool IsList(uint32_t controlType) {
    return (controlType & MIXERCONTROL_CT_CLASS_MASK) == MIXERCONTROL_CT_CLASS_LIST;
}

// A line of a device: destination `Destination`, and source `Source` of it when set.
struct TLineRef {
    uint32_t Destination;
    std::optional<uint32_t> Source;

    // Source 2 of destination 1 gives 0x00020001; destination 1 itself gives 0xFFFF0001. LineById
    // undoes this.
    uint32_t Id() const {
        return Source ? (*Source << 16) | Destination : DestinationLineBits | Destination;
    }
};

// Model points into the Destinations of the same TDevice. Moving the device keeps those elements
// in place, but copying it, or resizing a vector of lines or controls, would leave the pointer
// aimed at the wrong place.
struct TControlRef {
    TMixerControlModel* Model;
    TLineRef Line;
};

struct TDevice {
    TMixerDeviceModel Model;
    // Control id n is Controls[n - 1].
    std::vector<TControlRef> Controls;

    // Null when either index is out of range. Callers that dereference the result unchecked rely
    // on a reference from Index or on an earlier check.
    const TMixerLineModel* Line(const TLineRef& line) const {
        if (line.Destination >= Model.Destinations.size()) {
            return nullptr;
        }
        const TMixerLineModel& destination = Model.Destinations[line.Destination];
        if (!line.Source) {
            return &destination;
        }
        return *line.Source < destination.Sources.size() ? &destination.Sources[*line.Source]
                                                         : nullptr;
    }

    std::optional<TLineRef> LineById(uint32_t id) const {
        // High bits all set mean a destination; otherwise they are the source index. 0x00020001
        // splits into destination 1 and source 2, which must then exist.
        const TLineRef line = (id & DestinationLineBits) == DestinationLineBits
                                  ? TLineRef{id & 0xFFFF, std::nullopt}
                                  : TLineRef{id & 0xFFFF, id >> 16};
        return Line(line) != nullptr ? std::optional(line) : std::nullopt;
    }

    const TControlRef* Control(uint32_t id) const {
        // Id 0 names no control, so FirstControlId can use it for none.
        return id >= 1 && id <= Controls.size() ? &Controls[id - 1] : nullptr;
    }

    // Index adds a line's controls one after another, so the line owns the ids from this one up to
    // this one plus its control count, less one. The 0 for a line without controls goes with a
    // count of 0, so loops over that range do not run.
    uint32_t FirstControlId(const TLineRef& line) const {
        for (size_t i = 0; i < Controls.size(); ++i) {
            if (Controls[i].Line.Id() == line.Id()) {
                return static_cast<uint32_t>(i + 1);
            }
        }
        return 0;
    }

    // Channels a control keeps values for.
    uint32_t StoredChannels(const TControlRef& control) const {
        // At least 1, since Index raises each line's channel count to 1 or more; the callers'
        // stored - 1 therefore cannot wrap.
        return control.Model->Uniform ? 1 : Line(control.Line)->Channels;
    }
};

// 0 for a control that is not a list, even if its model has Items. Sizes are computed with at
// least 1, as such a control still has one value per channel.
size_t ItemCount(const TMixerControlModel& control) {
    return IsList(control.ControlType) ? control.Items.size() : 0;
}

// Device is an index into the service's devices. Window is null for a mixer opened without a
// callback, which gets no notifications.
struct TOpenMixer {
    uint32_t Device;
    HWND Window;
};

TMixerLineModel Line(std::string shortName, std::string name, uint32_t componentType,
                     uint32_t channels, std::vector<TMixerControlModel> controls) {
    return TMixerLineModel{
        std::move(shortName), std::move(name), componentType, channels, std::move(controls), {}};
}

TMixerControlModel Volume(std::string name, std::vector<uint32_t> values) {
    TMixerControlModel control;
    control.ControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    // Copied before the next line moves the name away.
    control.ShortName = name;
    control.Name = std::move(name);
    control.Steps = 65536;
    control.Values = std::move(values);
    return control;
}

TMixerControlModel Mute(std::string name) {
    TMixerControlModel control;
    control.ControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
    control.ShortName = name;
    control.Name = std::move(name);
    // Uniform, so a single value serves all channels of the line.
    control.Uniform = true;
    control.Maximum = 1;
    control.Values = {0};
    return control;
}

class TMixerService {
public:
    TMixerService() { Replace(platform::DefaultMixerDevices()); }

    // Taken by the exported functions around a whole call, while the methods below expect it to be
    // held. Locking it again from inside a method would deadlock.
    std::mutex Lock;

    void Replace(std::vector<TMixerDeviceModel> models) {
        // Handles hold device indexes, which would mean nothing in the new set, so all open mixers
        // are closed. NextHandle keeps counting, so an old handle stays unknown.
        Handles.clear();
        Devices.clear();
        Devices.reserve(models.size());
        for (auto& model : models) {
            Devices.push_back(TDevice{std::move(model), {}});
            // Indexed once the model is in its final owner, as Index stores pointers into it.
            Index(Devices.back());
        }
    }

    uint32_t Count() const { return static_cast<uint32_t>(Devices.size()); }

    MMRESULT Open(HMIXER* mixer, uint32_t deviceId, uintptr_t callback, uint32_t flags) {
        if (mixer == nullptr) {
            return MMSYSERR_INVALPARAM;
        }
        *mixer = nullptr;
        // The caller's handle has been cleared by now, so each failure from here on leaves it
        // null.
        if (deviceId >= Count()) {
            return MMSYSERR_BADDEVICEID;
        }
        const uint32_t callbackType = flags & CallbackTypeMask;
        // The device is named by index here, so the object type must be MIXER_OBJECTF_MIXER. Of
        // the callback types, only none and a window are accepted.
        if ((flags & ~(CallbackTypeMask | ObjectTypeMask)) != 0 ||
            (flags & ObjectTypeMask) != MIXER_OBJECTF_MIXER ||
            (callbackType != CALLBACK_NULL && callbackType != CALLBACK_WINDOW)) {
            return MMSYSERR_INVALFLAG;
        }
        HWND window = nullptr;
        if (callbackType == CALLBACK_WINDOW) {
            window = reinterpret_cast<HWND>(callback);
            // This takes the message queue's lock inside the service's own, as Notify does too;
            // the order must stay that way round.
            if (!IsWindow(window)) {
                return MMSYSERR_INVALPARAM;
            }
        }
        // Numbers are not reused, so a closed handle cannot come to mean a later mixer.
        const uintptr_t handle = NextHandle++;
        Handles[handle] = TOpenMixer{deviceId, window};
        *mixer = reinterpret_cast<HMIXER>(handle);
        return MMSYSERR_NOERROR;
    }

    MMRESULT Close(HMIXER mixer) {
        return Handles.erase(reinterpret_cast<uintptr_t>(mixer)) != 0 ? MMSYSERR_NOERROR
                                                                      : MMSYSERR_INVALHANDLE;
    }

    // A handle, or with MIXER_OBJECTF_MIXER also a device index.
    MMRESULT Resolve(uintptr_t object, uint32_t flags, TDevice*& device) {
        const uint32_t objectType = flags & ObjectTypeMask;
        if (objectType != MIXER_OBJECTF_MIXER && objectType != MIXER_OBJECTF_HMIXER) {
            return MMSYSERR_INVALFLAG;
        }
        // Open handles are tried first, whichever object type is given. After a first open,
        // 0x10000 finds that mixer's device; 0 finds device 0 under MIXER_OBJECTF_MIXER but is an
        // invalid handle under MIXER_OBJECTF_HMIXER.
        if (const auto open = Handles.find(object); open != Handles.end()) {
            device = &Devices[open->second.Device];
            return MMSYSERR_NOERROR;
        }
        if (objectType == MIXER_OBJECTF_HMIXER) {
            return MMSYSERR_INVALHANDLE;
        }
        if (object >= Count()) {
            return MMSYSERR_BADDEVICEID;
        }
        device = &Devices[object];
        return MMSYSERR_NOERROR;
    }

    // The device of a line or control request, whose flags hold an object type and a query.
    MMRESULT ResolveRequest(HMIXEROBJ mixer, uint32_t flags, TDevice*& device) {
        // MMSYSERR_NOERROR is 0, so the branch is taken for errors alone.
        if (const MMRESULT error = Resolve(reinterpret_cast<uintptr_t>(mixer), flags, device)) {
            return error;
        }
        return (flags & ~(ObjectTypeMask | QueryMask)) != 0 ? MMSYSERR_INVALFLAG : MMSYSERR_NOERROR;
    }

    MMRESULT Caps(uintptr_t deviceId, TMixerCaps* caps, uint32_t size) {
        if (caps == nullptr || size == 0) {
            return MMSYSERR_INVALPARAM;
        }
        TDevice* device = nullptr;
        if (const MMRESULT error = Resolve(deviceId, MIXER_OBJECTF_MIXER, device)) {
            return error;
        }
        TMixerCaps full{};
        full.wMid = device->Model.MakerId;
        full.wPid = device->Model.ProductId;
        full.vDriverVersion = device->Model.DriverVersion;
        CopyName(full.szPname, device->Model.ProductName);
        full.cDestinations = static_cast<uint32_t>(device->Model.Destinations.size());
        // A caller with a smaller structure gets the leading part of it; with a larger size, the
        // bytes past the full structure are left as they were.
        std::memcpy(caps, &full, std::min<size_t>(size, sizeof full));
        return MMSYSERR_NOERROR;
    }

    MMRESULT LineInfo(HMIXEROBJ mixer, TMixerLine* line, uint32_t flags) {
        // The size must match exactly, as Fill later overwrites the whole structure.
        if (line == nullptr || line->cbStruct != sizeof(TMixerLine)) {
            return MMSYSERR_INVALPARAM;
        }
        TDevice* device = nullptr;
        if (const MMRESULT error = ResolveRequest(mixer, flags, device)) {
            return error;
        }
        std::optional<TLineRef> found;
        switch (flags & QueryMask) {
        case MIXER_GETLINEINFOF_DESTINATION:
            found = TLineRef{line->dwDestination, std::nullopt};
            break;
        case MIXER_GETLINEINFOF_SOURCE:
            found = TLineRef{line->dwDestination, line->dwSource};
            break;
        case MIXER_GETLINEINFOF_LINEID:
            found = device->LineById(line->dwLineID);
            break;
        case MIXER_GETLINEINFOF_COMPONENTTYPE:
            found = ByComponentType(*device, line->dwComponentType);
            break;
        default:
            return MMSYSERR_INVALFLAG;
        }
        // The destination and source queries take their indexes straight from the caller, so they
        // are checked here, before Fill dereferences the line.
        if (!found || device->Line(*found) == nullptr) {
            return MIXERR_INVALLINE;
        }
        Fill(*device, *found, *line);
        return MMSYSERR_NOERROR;
    }

    MMRESULT LineControls(HMIXEROBJ mixer, TMixerLineControls* request, uint32_t flags) {
        if (request == nullptr || request->cbStruct != sizeof(TMixerLineControls) ||
            request->cbmxctrl != sizeof(TMixerControl) || request->pamxctrl == nullptr) {
            return MMSYSERR_INVALPARAM;
        }
        TDevice* device = nullptr;
        if (const MMRESULT error = ResolveRequest(mixer, flags, device)) {
            return error;
        }
        const std::span<TMixerControl> out(request->pamxctrl, request->cControls);
        const uint32_t query = flags & QueryMask;
        // Answered before the line lookup, because for this query dwLineID is a result and not an
        // input.
        if (query == MIXER_GETLINECONTROLSF_ONEBYID) {
            if (request->cControls != 1) {
                return MMSYSERR_INVALPARAM;
            }
            const TControlRef* control = device->Control(request->dwControlID);
            if (control == nullptr) {
                return MIXERR_INVALCONTROL;
            }
            request->dwLineID = control->Line.Id();
            Fill(*device, request->dwControlID, out[0]);
            return MMSYSERR_NOERROR;
        }
        const auto line = device->LineById(request->dwLineID);
        if (!line) {
            return MIXERR_INVALLINE;
        }
        const uint32_t first = device->FirstControlId(*line);
        const auto count = static_cast<uint32_t>(device->Line(*line)->Controls.size());
        if (query == MIXER_GETLINECONTROLSF_ALL) {
            // The array must have exactly as many entries as the line has controls, the cControls
            // that LineInfo reports. A line without controls therefore fails this query.
            if (request->cControls == 0 || request->cControls != count) {
                return MMSYSERR_INVALPARAM;
            }
            for (uint32_t i = 0; i < count; ++i) {
                Fill(*device, first + i, out[i]);
            }
            return MMSYSERR_NOERROR;
        }
        if (query != MIXER_GETLINECONTROLSF_ONEBYTYPE) {
            return MMSYSERR_INVALFLAG;
        }
        if (request->cControls != 1) {
            return MMSYSERR_INVALPARAM;
        }
        // The first control of the type wins, and its id is handed back to the caller; a second
        // one of the same type on the line can be reached by id or with the full list.
        for (uint32_t i = 0; i < count; ++i) {
            if (device->Control(first + i)->Model->ControlType == request->dwControlType) {
                Fill(*device, first + i, out[0]);
                request->dwControlID = first + i;
                return MMSYSERR_NOERROR;
            }
        }
        return MIXERR_INVALCONTROL;
    }

    MMRESULT GetDetails(HMIXEROBJ mixer, TMixerControlDetails* details, uint32_t flags) {
        TDevice* device = nullptr;
        const TControlRef* control = nullptr;
        if (const MMRESULT error = Check(mixer, details, flags, device, control)) {
            return error;
        }
        const TMixerControlModel& model = *control->Model;
        const size_t items = ItemCount(model);
        // The caller's array holds all items of channel 0, then those of channel 1 and so on. A
        // list of 3 items read for 1 channel has 3 slots; a stereo volume read for 2 channels has
        // 2.
        const size_t slots = static_cast<size_t>(details->cChannels) * std::max<size_t>(items, 1);
        switch (flags & QueryMask) {
        case MIXER_GETCONTROLDETAILSF_VALUE: {
            if (details->cbDetails != sizeof(TMixerControlValue)) {
                return MMSYSERR_INVALPARAM;
            }
            const std::span values(static_cast<TMixerControlValue*>(details->paDetails), slots);
            const size_t perChannel = std::max<size_t>(items, 1);
            const uint32_t stored = device->StoredChannels(*control);
            for (size_t slot = 0; slot < slots; ++slot) {
                // For the 3-item list, slot 2 is channel 0, item 2. For a stereo volume, slot 1 is
                // channel 1. Asking for one channel of a stereo control returns the first
                // channel's value.
                const size_t channel = std::min<size_t>(slot / perChannel, stored - 1);
                values[slot] = model.Values[channel * perChannel + slot % perChannel];
            }
            return MMSYSERR_NOERROR;
        }
        case MIXER_GETCONTROLDETAILSF_LISTTEXT: {
            // Texts exist for list items, so a volume or mute is refused.
            if (items == 0) {
                return MIXERR_INVALCONTROL;
            }
            if (details->cbDetails != sizeof(TMixerControlListText)) {
                return MMSYSERR_INVALPARAM;
            }
            const std::span texts(static_cast<TMixerControlListText*>(details->paDetails), slots);
            const TMixerLineModel& destination =
                device->Model.Destinations[control->Line.Destination];
            for (size_t slot = 0; slot < slots; ++slot) {
                // An item is the index of a source of the same destination, and its text describes
                // that source. In the default recording line, item 1 gives line id 0x00010001 and
                // the name "Line In". An index with no source leaves the entry zeroed.
                const uint32_t source = model.Items[slot % items];
                TMixerControlListText& text = texts[slot];
                text = {};
                if (source < destination.Sources.size()) {
                    text.dwParam1 = TLineRef{control->Line.Destination, source}.Id();
                    text.dwParam2 = destination.Sources[source].ComponentType;
                    CopyName(text.szName, destination.Sources[source].Name);
                }
            }
            return MMSYSERR_NOERROR;
        }
        default:
            return MMSYSERR_INVALFLAG;
        }
    }

    MMRESULT SetDetails(HMIXEROBJ mixer, const TMixerControlDetails* details, uint32_t flags) {
        TDevice* device = nullptr;
        const TControlRef* control = nullptr;
        if (const MMRESULT error = Check(mixer, details, flags, device, control)) {
            return error;
        }
        if ((flags & QueryMask) != MIXER_SETCONTROLDETAILSF_VALUE) {
            return MMSYSERR_INVALFLAG;
        }
        if (details->cbDetails != sizeof(TMixerControlValue)) {
            return MMSYSERR_INVALPARAM;
        }
        TMixerControlModel& model = *control->Model;
        const size_t items = ItemCount(model);
        const size_t perChannel = std::max<size_t>(items, 1);
        const uint32_t stored = device->StoredChannels(*control);
        const std::span given(static_cast<const TMixerControlValue*>(details->paDetails),
                              details->cChannels * perChannel);
        // One channel given for several sets them all.
        std::vector<uint32_t> values(static_cast<size_t>(stored) * perChannel);
        for (size_t slot = 0; slot < values.size(); ++slot) {
            // A stereo volume given the single value 20000 becomes {20000, 20000}: the channel
            // index is held at the last one given.
            const size_t channel = std::min<size_t>(slot / perChannel, details->cChannels - 1);
            values[slot] = Normalised(model, given[channel * perChannel + slot % perChannel]);
        }
        // A MUX selects exactly one item per channel: {0, 1, 0} passes, while {1, 1, 0} and {0, 0,
        // 0} are refused. The values are already reduced to 0 or 1, so counting ones is enough.
        if (model.ControlType == MIXERCONTROL_CONTROLTYPE_MUX) {
            for (uint32_t channel = 0; channel < stored; ++channel) {
                const auto first = values.begin() + static_cast<std::ptrdiff_t>(channel * items);
                if (std::count(first, first + static_cast<std::ptrdiff_t>(items), 1u) != 1) {
                    return MIXERR_INVALVALUE;
                }
            }
        }
        // Setting what is already there succeeds without notifying, so a window that writes back a
        // value it was just told about does not start a loop.
        if (values == model.Values) {
            return MMSYSERR_NOERROR;
        }
        const std::vector<uint32_t> old = std::exchange(model.Values, std::move(values));
        // The position in Devices is what open mixers store, and Notify matches on it.
        const auto deviceIndex = static_cast<uint32_t>(device - Devices.data());
        Notify(deviceIndex, MM_MIXM_CONTROL_CHANGE, details->dwControlID);
        // A changed selection also affects the source lines involved. Going from {1, 0, 0} to {0,
        // 1, 0} on the default recording line posts one control change, then line changes for
        // 0x00000001 and 0x00010001. A volume has no items and posts just the control change.
        for (size_t item = 0; item < items; ++item) {
            if (old[item] != model.Values[item]) {
                Notify(deviceIndex, MM_MIXM_LINE_CHANGE,
                       TLineRef{control->Line.Destination, model.Items[item]}.Id());
            }
        }
        return MMSYSERR_NOERROR;
    }

private:
    // Assigns control ids by order: a destination's controls, then those of each of its sources,
    // then the next destination. For the default device, ids 1 and 2 are the speakers' volume and
    // mute, 3 and 4 those of the wave source, 5 the recording source list, and 6 to 8 the three
    // recording volumes. Adding a control in the middle shifts the ids after it.
    void Index(TDevice& device) {
        auto add = [&](TMixerLineModel& line, TLineRef ref) {
            for (TMixerControlModel& control : line.Controls) {
                const size_t slots = (control.Uniform ? 1 : std::max<uint32_t>(line.Channels, 1)) *
                                     std::max<size_t>(ItemCount(control), 1);
                // Makes Values exactly as long as GetDetails and SetDetails index it: a stereo
                // volume given only {49152} becomes {49152, 0}, and surplus values are dropped.
                control.Values.resize(slots);
                device.Controls.push_back(TControlRef{&control, ref});
            }
        };
        auto& destinations = device.Model.Destinations;
        for (uint32_t d = 0; d < destinations.size(); ++d) {
            // Raised in the model itself, before add sizes the values, because LineInfo and Check
            // read the same count later.
            destinations[d].Channels = std::max<uint32_t>(destinations[d].Channels, 1);
            add(destinations[d], TLineRef{d, std::nullopt});
            auto& sources = destinations[d].Sources;
            for (uint32_t s = 0; s < sources.size(); ++s) {
                sources[s].Channels = std::max<uint32_t>(sources[s].Channels, 1);
                add(sources[s], TLineRef{d, s});
            }
        }
    }

    // The first match wins, with a destination looked at before its own sources and both before
    // the next destination.
    static std::optional<TLineRef> ByComponentType(const TDevice& device, uint32_t type) {
        const auto& destinations = device.Model.Destinations;
        for (uint32_t d = 0; d < destinations.size(); ++d) {
            if (destinations[d].ComponentType == type) {
                return TLineRef{d, std::nullopt};
            }
            for (uint32_t s = 0; s < destinations[d].Sources.size(); ++s) {
                if (destinations[d].Sources[s].ComponentType == type) {
                    return TLineRef{d, s};
                }
            }
        }
        return std::nullopt;
    }

    static void Fill(const TDevice& device, const TLineRef& ref, TMixerLine& line) {
        // The line must exist; LineInfo checks that first.
        const TMixerLineModel& model = *device.Line(ref);
        // Wipes the caller's query fields too, which is why the line arrives as a separate
        // reference.
        line = {};
        line.cbStruct = sizeof(TMixerLine);
        line.dwDestination = ref.Destination;
        line.dwSource = ref.Source.value_or(0);
        line.dwLineID = ref.Id();
        // dwSource is 0 both for a destination and for its first source, so the source flag is
        // what tells them apart.
        line.fdwLine = MIXERLINE_LINEF_ACTIVE | (ref.Source ? MIXERLINE_LINEF_SOURCE : 0);
        line.dwComponentType = model.ComponentType;
        line.cChannels = model.Channels;
        line.cConnections = ref.Source ? 0 : static_cast<uint32_t>(model.Sources.size());
        line.cControls = static_cast<uint32_t>(model.Controls.size());
        CopyName(line.szShortName, model.ShortName);
        CopyName(line.szName, model.Name);
        // The target follows the destination even when a source is described: the wave source
        // reports wave output, and the microphone wave input.
        const uint32_t destinationType = device.Model.Destinations[ref.Destination].ComponentType;
        line.Target.dwType = destinationType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS
                                 ? MIXERLINE_TARGETTYPE_WAVEOUT
                             : destinationType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN
                                 ? MIXERLINE_TARGETTYPE_WAVEIN
                                 : MIXERLINE_TARGETTYPE_UNDEFINED;
        line.Target.wMid = device.Model.MakerId;
        line.Target.wPid = device.Model.ProductId;
        line.Target.vDriverVersion = device.Model.DriverVersion;
        CopyName(line.Target.szPname, device.Model.ProductName);
    }

    static void Fill(const TDevice& device, uint32_t id, TMixerControl& control) {
        // The id must be valid; the callers take it from Control or from a line's own range.
        const TMixerControlModel& model = *device.Control(id)->Model;
        const size_t items = ItemCount(model);
        control = {};
        control.cbStruct = sizeof(TMixerControl);
        control.dwControlID = id;
        control.dwControlType = model.ControlType;
        control.fdwControl = (model.Uniform ? MIXERCONTROL_CONTROLF_UNIFORM : 0) |
                             (items > 0 ? MIXERCONTROL_CONTROLF_MULTIPLE : 0) |
                             (model.Disabled ? MIXERCONTROL_CONTROLF_DISABLED : 0);
        control.cMultipleItems = static_cast<uint32_t>(items);
        CopyName(control.szShortName, model.ShortName);
        CopyName(control.szName, model.Name);
        control.Bounds.lMinimum = model.Minimum;
        control.Bounds.lMaximum = model.Maximum;
        // A list reports its number of items here in place of a step count.
        control.Metrics.cSteps = items > 0 ? static_cast<uint32_t>(items) : model.Steps;
    }

    // Validates a details request against its control.
    MMRESULT Check(HMIXEROBJ mixer, const TMixerControlDetails* details, uint32_t flags,
                   TDevice*& device, const TControlRef*& control) {
        if (details == nullptr || details->cbStruct != sizeof(TMixerControlDetails) ||
            details->paDetails == nullptr) {
            return MMSYSERR_INVALPARAM;
        }
        if (const MMRESULT error = ResolveRequest(mixer, flags, device)) {
            return error;
        }
        control = device->Control(details->dwControlID);
        if (control == nullptr) {
            return MIXERR_INVALCONTROL;
        }
        // A request covers either one channel or all of them. A stereo volume accepts 1 or 2 and
        // refuses 3; a uniform control accepts only 1.
        const uint32_t channels = device->Line(control->Line)->Channels;
        const bool channelsFit =
            details->cChannels == 1 || (!control->Model->Uniform && details->cChannels == channels);
        const size_t items = ItemCount(*control->Model);
        // The item count must be stated exactly: 3 for the default recording source list, and 0
        // for a volume or mute. GetDetails and SetDetails size their spans from these checked
        // numbers.
        if (!channelsFit || details->cMultipleItems != items) {
            return MMSYSERR_INVALPARAM;
        }
        return MMSYSERR_NOERROR;
    }

    static uint32_t Normalised(const TMixerControlModel& model, uint32_t value) {
        // List items and switches become 0 or 1, so a mute given 5 stores 1. Faders are held
        // within the control's bounds, and other classes keep the value as given.
        if (IsList(model.ControlType) ||
            (model.ControlType & MIXERCONTROL_CT_CLASS_MASK) == MIXERCONTROL_CT_CLASS_SWITCH) {
            return value != 0 ? 1 : 0;
        }
        if ((model.ControlType & MIXERCONTROL_CT_CLASS_MASK) == MIXERCONTROL_CT_CLASS_FADER) {
            return std::clamp(value, static_cast<uint32_t>(model.Minimum),
                              static_cast<uint32_t>(model.Maximum));
        }
        return value;
    }

    // Each mixer opened on the device with a window gets its own message, with its handle in
    // wParam and the control or line id in lParam. Messages are posted, not sent: a window
    // procedure called from here would run under the service's lock and deadlock on its first
    // mixer call.
    void Notify(uint32_t device, uint32_t message, uint32_t id) {
        for (const auto& [handle, open] : Handles) {
            if (open.Device == device && open.Window != nullptr) {
                PostMessageA(open.Window, message, handle, static_cast<intptr_t>(id));
            }
        }
    }

    // Replaced as a whole and not otherwise resized, so the indexes in Handles and the control
    // pointers hold between calls to Replace.
    std::vector<TDevice> Devices;
    std::map<uintptr_t, TOpenMixer> Handles;
    uintptr_t NextHandle = FirstHandle;
};

// Built with the default devices on first use, even when that first use is SetMixerDevices.
TMixerService& Service() {
    static TMixerService service;
    return service;
}

} // namespace

namespace platform {

std::vector<TMixerDeviceModel> DefaultMixerDevices() {
    TMixerLineModel speakers =
        Line("Volume", "Volume Control", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2,
             {Volume("Volume", {49152, 49152}), Mute("Mute")});
    speakers.Sources.push_back(Line("Wave", "Wave", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2,
                                    {Volume("Wave Volume", {49152, 49152}), Mute("Wave Mute")}));

    // Copied into the recording line below, so it has to be complete by then.
    TMixerControlModel source;
    source.ControlType = MIXERCONTROL_CONTROLTYPE_MUX;
    source.ShortName = "Source";
    source.Name = "Recording Source";
    source.Uniform = true;
    source.Maximum = 1;
    // Indexes into the sources pushed below: 0 is the microphone, 1 the line input, 2 the CD.
    // Changing the order of those calls changes what each item selects.
    source.Items = {0, 1, 2};
    // The microphone starts selected; exactly one entry is 1, as SetDetails demands of a MUX.
    source.Values = {1, 0, 0};
    TMixerLineModel recording =
        Line("Recording", "Recording Control", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, {source});
    // A single channel, hence a single volume value.
    recording.Sources.push_back(Line("Mic", "Microphone", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1,
                                     {Volume("Mic Volume", {32768})}));
    recording.Sources.push_back(Line("Line", "Line In", MIXERLINE_COMPONENTTYPE_SRC_LINE, 2,
                                     {Volume("Line Volume", {32768, 32768})}));
    recording.Sources.push_back(Line("CD", "CD Audio", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 2,
                                     {Volume("CD Volume", {32768, 32768})}));

    TMixerDeviceModel device;
    device.ProductName = "Quillon Mixer";
    device.Destinations = {std::move(speakers), std::move(recording)};
    return {std::move(device)};
}

// Closes all open mixers without telling their windows; callers must open them again to reach the
// new devices.
void SetMixerDevices(std::vector<TMixerDeviceModel> devices) {
    auto& service = Service();
    std::lock_guard guard(service.Lock);
    service.Replace(std::move(devices));
}

} // namespace platform

extern "C" {

uint32_t WINAPI mixerGetNumDevs() {
    auto& service = Service();
    std::lock_guard guard(service.Lock);
    return service.Count();
}

// The unnamed argument is ignored; a window recognises its mixer by the handle in wParam.
MMRESULT WINAPI mixerOpen(HMIXER* mixer, uint32_t deviceId, uintptr_t callback, uintptr_t,
                          uint32_t flags) {
    auto& service = Service();
    std::lock_guard guard(service.Lock);
    return service.Open(mixer, deviceId, callback, flags);
}

MMRESULT WINAPI mixerClose(HMIXER mixer) {
    auto& service = Service();
    std::lock_guard guard(service.Lock);
    return service.Close(mixer);
}

// An open mixer's handle works here as well as a device index, because Resolve looks among the
// handles first.
MMRESULT WINAPI mixerGetDevCapsA(uintptr_t deviceId, TMixerCaps* caps, uint32_t size) {
    auto& service = Service();
    std::lock_guard guard(service.Lock);
    return service.Caps(deviceId, caps, size);
}

MMRESULT WINAPI mixerGetLineInfoA(HMIXEROBJ mixer, TMixerLine* line, uint32_t flags) {
    auto& service = Service();
    std::lock_guard guard(service.Lock);
    return service.LineInfo(mixer, line, flags);
}

MMRESULT WINAPI mixerGetLineControlsA(HMIXEROBJ mixer, TMixerLineControls* controls,
                                      uint32_t flags) {
    auto& service = Service();
    std::lock_guard guard(service.Lock);
    return service.LineControls(mixer, controls, flags);
}

MMRESULT WINAPI mixerGetControlDetailsA(HMIXEROBJ mixer, TMixerControlDetails* details,
                                        uint32_t flags) {
    auto& service = Service();
    std::lock_guard guard(service.Lock);
    return service.GetDetails(mixer, details, flags);
}

// Notifications are posted before the lock is released, so a pump on another thread may already be
// handling one; its mixer calls then wait until this call returns.
MMRESULT WINAPI mixerSetControlDetails(HMIXEROBJ mixer, const TMixerControlDetails* details,
                                       uint32_t flags) {
    auto& service = Service();
    std::lock_guard guard(service.Lock);
    return service.SetDetails(mixer, details, flags);
}
}

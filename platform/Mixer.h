#pragma once

#include "platform/MmResult.h"
#include "platform/PlatformApi.h"

#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32

// The system's mixer records, under the names our code gives them.
using TMixerCaps = MIXERCAPSA;
using TMixerLine = MIXERLINEA;
using TMixerControl = MIXERCONTROLA;
using TMixerLineControls = MIXERLINECONTROLSA;
using TMixerControlDetails = MIXERCONTROLDETAILS;
using TMixerControlValue = DWORD;
using TMixerControlListText = MIXERCONTROLDETAILS_LISTTEXTA;

// The system takes an open mixer as a mixer object only after a cast.
inline MMRESULT mixerGetLineInfoA(HMIXER mixer, TMixerLine* line, uint32_t flags) {
    return ::mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(mixer), line, flags);
}
inline MMRESULT mixerGetLineControlsA(HMIXER mixer, TMixerLineControls* controls, uint32_t flags) {
    return ::mixerGetLineControlsA(reinterpret_cast<HMIXEROBJ>(mixer), controls, flags);
}
inline MMRESULT mixerGetControlDetailsA(HMIXER mixer, TMixerControlDetails* details,
                                        uint32_t flags) {
    return ::mixerGetControlDetailsA(reinterpret_cast<HMIXEROBJ>(mixer), details, flags);
}
inline MMRESULT mixerSetControlDetails(HMIXER mixer, TMixerControlDetails* details,
                                       uint32_t flags) {
    return ::mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(mixer), details, flags);
}

#else

// Mixer devices: destination lines (speakers, recording) with their source lines, and the
// controls of each line (volume, mute, the recording-source list). The devices come from a
// model that tests can replace; by default there is one device with a speaker destination and
// a wave-input destination whose sources are a microphone, a line input and a CD input.
// Handles and device indices are accepted alike wherever a mixer object is asked for.

using HMIXER = struct TMixerHandle*;
using HMIXEROBJ = HMIXER;

inline constexpr uint32_t MM_MIXM_LINE_CHANGE = 0x3D0;    // 976: wParam handle, lParam line id
inline constexpr uint32_t MM_MIXM_CONTROL_CHANGE = 0x3D1; // 977: wParam handle, lParam control id

inline constexpr MMRESULT MIXERR_INVALLINE = 1024;
inline constexpr MMRESULT MIXERR_INVALCONTROL = 1025;
inline constexpr MMRESULT MIXERR_INVALVALUE = 1026;

inline constexpr uint32_t CALLBACK_NULL = 0;
inline constexpr uint32_t CALLBACK_WINDOW = 0x10000;

inline constexpr uint32_t MIXER_OBJECTF_MIXER = 0;
inline constexpr uint32_t MIXER_OBJECTF_HMIXER = 0x80000000;

inline constexpr uint32_t MIXER_GETLINEINFOF_DESTINATION = 0;
inline constexpr uint32_t MIXER_GETLINEINFOF_SOURCE = 1;
inline constexpr uint32_t MIXER_GETLINEINFOF_LINEID = 2;
inline constexpr uint32_t MIXER_GETLINEINFOF_COMPONENTTYPE = 3;

inline constexpr uint32_t MIXER_GETLINECONTROLSF_ALL = 0;
inline constexpr uint32_t MIXER_GETLINECONTROLSF_ONEBYID = 1;
inline constexpr uint32_t MIXER_GETLINECONTROLSF_ONEBYTYPE = 2;

inline constexpr uint32_t MIXER_GETCONTROLDETAILSF_VALUE = 0;
inline constexpr uint32_t MIXER_GETCONTROLDETAILSF_LISTTEXT = 1;
inline constexpr uint32_t MIXER_SETCONTROLDETAILSF_VALUE = 0;

inline constexpr uint32_t MIXERLINE_LINEF_ACTIVE = 1;
inline constexpr uint32_t MIXERLINE_LINEF_SOURCE = 0x80000000;

inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;

inline constexpr uint32_t MIXERLINE_TARGETTYPE_UNDEFINED = 0;
inline constexpr uint32_t MIXERLINE_TARGETTYPE_WAVEOUT = 1;
inline constexpr uint32_t MIXERLINE_TARGETTYPE_WAVEIN = 2;

inline constexpr uint32_t MIXERCONTROL_CONTROLF_UNIFORM = 1;
inline constexpr uint32_t MIXERCONTROL_CONTROLF_MULTIPLE = 2;
inline constexpr uint32_t MIXERCONTROL_CONTROLF_DISABLED = 0x80000000;

inline constexpr uint32_t MIXERCONTROL_CT_CLASS_MASK = 0xF0000000;
inline constexpr uint32_t MIXERCONTROL_CT_CLASS_SWITCH = 0x20000000;
inline constexpr uint32_t MIXERCONTROL_CT_CLASS_FADER = 0x50000000;
inline constexpr uint32_t MIXERCONTROL_CT_CLASS_LIST = 0x70000000;

inline constexpr uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
inline constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
// Selects exactly one item.
inline constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUX = 0x71010001;
// Selects any number of items.
inline constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MIXER = 0x70010001;

struct TMixerCaps {
    uint16_t wMid;
    uint16_t wPid;
    uint32_t vDriverVersion;
    char szPname[32];
    uint32_t fdwSupport;
    uint32_t cDestinations;
};
static_assert(sizeof(TMixerCaps) == 48);

struct TMixerLineTarget {
    uint32_t dwType;
    uint32_t dwDeviceID;
    uint16_t wMid;
    uint16_t wPid;
    uint32_t vDriverVersion;
    char szPname[32];
};

struct TMixerLine {
    uint32_t cbStruct;
    uint32_t dwDestination;
    uint32_t dwSource;
    uint32_t dwLineID;
    uint32_t fdwLine;
    uint32_t dwUser;
    uint32_t dwComponentType;
    uint32_t cChannels;
    uint32_t cConnections;
    uint32_t cControls;
    char szShortName[16];
    char szName[64];
    TMixerLineTarget Target;
};
static_assert(sizeof(TMixerLine) == 168);

struct TMixerControl {
    uint32_t cbStruct;
    uint32_t dwControlID;
    uint32_t dwControlType;
    uint32_t fdwControl;
    uint32_t cMultipleItems;
    char szShortName[16];
    char szName[64];
    struct {
        int32_t lMinimum;
        int32_t lMaximum;
        uint32_t dwReserved[4];
    } Bounds;
    struct {
        uint32_t cSteps;
        uint32_t dwReserved[5];
    } Metrics;
};
static_assert(sizeof(TMixerControl) == 148);

struct TMixerLineControls {
    uint32_t cbStruct;
    uint32_t dwLineID;
    union {
        uint32_t dwControlID;
        uint32_t dwControlType;
    };
    uint32_t cControls;
    uint32_t cbmxctrl;
    TMixerControl* pamxctrl;
};
static_assert(sizeof(TMixerLineControls) == (sizeof(void*) == 4 ? 24 : 32));

struct TMixerControlDetails {
    uint32_t cbStruct;
    uint32_t dwControlID;
    uint32_t cChannels;
    union {
        HWND hwndOwner;
        uint32_t cMultipleItems;
    };
    uint32_t cbDetails;
    void* paDetails;
};
static_assert(sizeof(TMixerControlDetails) == (sizeof(void*) == 4 ? 24 : 40));

// One value of a control: unsigned, boolean or signed, 4 bytes each.
using TMixerControlValue = uint32_t;

struct TMixerControlListText {
    uint32_t dwParam1; // the line id of the item's source line
    uint32_t dwParam2; // its component type
    char szName[64];
};
static_assert(sizeof(TMixerControlListText) == 72);

extern "C" {
PLATFORM_API uint32_t WINAPI mixerGetNumDevs();
// flags: CALLBACK_WINDOW (callback is a window that gets the change messages) or CALLBACK_NULL.
PLATFORM_API MMRESULT WINAPI mixerOpen(HMIXER* mixer, uint32_t deviceId, uintptr_t callback,
                                       uintptr_t instance, uint32_t flags);
PLATFORM_API MMRESULT WINAPI mixerClose(HMIXER mixer);
// Copies at most `size` bytes of the capabilities.
PLATFORM_API MMRESULT WINAPI mixerGetDevCapsA(uintptr_t deviceId, TMixerCaps* caps, uint32_t size);
PLATFORM_API MMRESULT WINAPI mixerGetLineInfoA(HMIXEROBJ mixer, TMixerLine* line, uint32_t flags);
PLATFORM_API MMRESULT WINAPI mixerGetLineControlsA(HMIXEROBJ mixer, TMixerLineControls* controls,
                                                   uint32_t flags);
PLATFORM_API MMRESULT WINAPI mixerGetControlDetailsA(HMIXEROBJ mixer, TMixerControlDetails* details,
                                                     uint32_t flags);
PLATFORM_API MMRESULT WINAPI mixerSetControlDetails(HMIXEROBJ mixer,
                                                    const TMixerControlDetails* details,
                                                    uint32_t flags);
}

namespace platform {

struct TMixerControlModel {
    uint32_t ControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    std::string ShortName;
    std::string Name;
    // One value for all channels.
    bool Uniform = false;
    bool Disabled = false;
    int32_t Minimum = 0;
    int32_t Maximum = 65535;
    uint32_t Steps = 0;
    // List controls: the indices of the destination's sources that the items stand for.
    std::vector<uint32_t> Items;
    // For each channel (one when uniform) the value, or for list controls each item's value;
    // missing values are 0.
    std::vector<uint32_t> Values;
};

struct TMixerLineModel {
    std::string ShortName;
    std::string Name;
    uint32_t ComponentType = 0;
    uint32_t Channels = 2;
    std::vector<TMixerControlModel> Controls;
    // Destinations only.
    std::vector<TMixerLineModel> Sources;
};

struct TMixerDeviceModel {
    uint16_t MakerId = 1;
    uint16_t ProductId = 1;
    uint32_t DriverVersion = 0x0100;
    std::string ProductName;
    std::vector<TMixerLineModel> Destinations;
};

PLATFORM_API std::vector<TMixerDeviceModel> DefaultMixerDevices();
// Replaces the devices; open handles become invalid.
PLATFORM_API void SetMixerDevices(std::vector<TMixerDeviceModel> devices);

} // namespace platform

#endif

#pragma once

#include "platform/Mixer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TAudioMixer;

// A list of pointers that may own them: Clear (and destruction) hands every item to the
// release callback first when one is set.
template <typename T>
class TPointerList {
public:
    using TRelease = std::function<void(T*)>;

    explicit TPointerList(TRelease release = nullptr) : Release(std::move(release)) {}
    ~TPointerList() { Clear(); }
    TPointerList(const TPointerList&) = delete;
    TPointerList& operator=(const TPointerList&) = delete;

    void Add(T* item) { Items.push_back(item); }

    void Clear() {
        if (Release) {
            for (T* item : Items) {
                Release(item);
            }
        }
        Items.clear();
    }

    int32_t Count() const { return static_cast<int32_t>(Items.size()); }

    // Null for an index outside 0 .. Count - 1; valid while the collection lives.
    T* Get(int32_t index) const {
        return index >= 0 && index < Count() ? Items[static_cast<size_t>(index)] : nullptr;
    }

private:
    std::vector<T*> Items;
    TRelease Release;
};

// All control records of one line, in one block, with a list of pointers into it.
class TMixerControls {
public:
    // Reads the controls of the line; an empty list when there are none or the read fails.
    TMixerControls(HMIXER mixer, const TMixerLine& line);

    const TPointerList<TMixerControl>& List() const { return Pointers; }

private:
    std::vector<TMixerControl> Block;
    TPointerList<TMixerControl> Pointers;
};

class TMixerConnection {
public:
    TMixerConnection(TAudioMixer& mixer, HMIXER handle, const TMixerLine& line);

    TAudioMixer& Mixer;
    TMixerLine Data;
    TMixerControls Controls;
};

class TMixerConnections {
public:
    // The sources of the destination line, in index order; sources that cannot be read are
    // left out.
    TMixerConnections(TAudioMixer& mixer, HMIXER handle, const TMixerLine& destination);

    const TPointerList<TMixerConnection>& List() const { return Connections; }

private:
    TPointerList<TMixerConnection> Connections{[](TMixerConnection* item) { delete item; }};
};

class TMixerDestination {
public:
    TMixerDestination(TAudioMixer& mixer, HMIXER handle, const TMixerLine& line);

    TAudioMixer& Mixer;
    TMixerLine Data;
    TMixerControls Controls;
    TMixerConnections Connections;
};

class TMixerDestinations {
public:
    // Empty without a handle.
    TMixerDestinations(TAudioMixer& mixer, HMIXER handle, int32_t count);

    const TPointerList<TMixerDestination>& List() const { return Destinations; }

private:
    TPointerList<TMixerDestination> Destinations{[](TMixerDestination* item) { delete item; }};
};

// What GetLineVolume reads; -1 where a value was not found.
struct TLineVolume {
    int32_t Left = -1;
    int32_t Right = -1;
    int32_t Mute = -1;
    bool Stereo = false;
    bool VolumeDisabled = true;
    bool MuteDisabled = true;
    bool IsSelection = false;
};

// One mixer device, opened on the first device at creation, with a snapshot of its lines and
// controls taken when it is opened. Change notifications arrive as window messages on the
// thread that created it.
class TAudioMixer {
public:
    using TMixerChange = std::function<void(TAudioMixer& sender, uint32_t mixerH, uint32_t id)>;

    TAudioMixer();
    ~TAudioMixer();
    TAudioMixer(const TAudioMixer&) = delete;
    TAudioMixer& operator=(const TAudioMixer&) = delete;

    // The open device's index, -1 when none. Setting a valid index reopens; others are ignored.
    int32_t MixerId() const { return FMixerId; }
    void SetMixerId(int32_t value);

    uint32_t DriverVersion() const { return Caps.vDriverVersion; }
    uint16_t ProductId() const { return Caps.wPid; }
    int32_t NumberOfLine() const { return FNumberOfLine; }
    const std::string& Manufacturer() const { return FManufacturer; }
    const std::string& ProductName() const { return FProductName; }
    const TMixerDestinations& Destinations() const { return *FDestinations; }

    TMixerChange OnLineChange;
    TMixerChange OnControlChange;

    // connection -1 is the destination line itself. False when the line does not exist.
    bool GetLineVolume(int32_t destination, int32_t connection, TLineVolume& volume) const;
    // left -1 leaves the volume, right -1 takes left, mute -1 leaves the mute or selection.
    bool SetLineVolume(int32_t destination, int32_t connection, int32_t left, int32_t right,
                       int32_t mute) const;

private:
    static intptr_t WindowProcedure(HWND window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam);
    void CloseMixer();
    // The addressed line and its controls; false when it does not exist.
    bool FindLine(int32_t destination, int32_t connection, const TMixerDestination*& owner,
                  const TMixerLine*& line, const TMixerControls*& controls) const;
    // The item of the connection in the destination's list control `control`; -1 if none.
    bool ReadList(const TMixerControl& control, uint32_t channels, const TMixerLine& connection,
                  std::vector<TMixerControlValue>& values, int32_t& item) const;

    HWND Window = nullptr;
    HMIXER Handle = nullptr;
    uint32_t DeviceCount = 0;
    int32_t FMixerId = -1;
    TMixerCaps Caps{};
    int32_t FNumberOfLine = 0;
    std::string FManufacturer;
    std::string FProductName;
    std::unique_ptr<TMixerDestinations> FDestinations;
};

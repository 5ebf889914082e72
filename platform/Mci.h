#pragma once

#include "platform/MmResult.h"
#include "platform/PlatformApi.h"

#include <cstdint>
#include <functional>
#include <vector>

#ifdef _WIN32

#include <mmsystem.h>

// The volume word of the wave output; left as it was when the query fails.
inline MMRESULT waveOutGetVolume(HWAVEOUT device, uint32_t* volume) {
    DWORD value = *volume;
    const MMRESULT result = ::waveOutGetVolume(device, &value);
    *volume = uint32_t(value);
    return result;
}

#else

// The media control interface: command strings sent to named devices. One device type exists,
// "waveaudio": it records from the audio input in the format set, saves canonical PCM WAV
// files, opens WAV files and plays them to the audio output, measuring both against the
// platform clock. Commands, keywords and aliases ignore letter case; a double-quoted token is
// taken whole (spaces included) and is never read as a keyword. A device keeps its sound on disk
// (a recording goes to a scratch file as it is made), so memory does not grow with it. A
// recording that cannot be written stops, and the device then answers MCIERR_FILE_WRITE to
// every command but status, set and close: it never saves what it could not keep.

using MCIERROR = uint32_t;
using HWAVEOUT = struct TWaveOutHandle*;

inline constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
inline constexpr MCIERROR MCIERR_UNRECOGNIZED_KEYWORD = 259;
inline constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 261;
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = 263;
inline constexpr MCIERROR MCIERR_OUT_OF_MEMORY = 264;
inline constexpr MCIERROR MCIERR_DEVICE_OPEN = 265;
inline constexpr MCIERROR MCIERR_CANNOT_LOAD_DRIVER = 266;
inline constexpr MCIERROR MCIERR_MISSING_COMMAND_STRING = 267;
inline constexpr MCIERROR MCIERR_PARAM_OVERFLOW = 268;
inline constexpr MCIERROR MCIERR_MISSING_STRING_ARGUMENT = 269;
inline constexpr MCIERROR MCIERR_BAD_INTEGER = 270;
inline constexpr MCIERROR MCIERR_COMMAND_TOO_LONG = 271;
inline constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;
inline constexpr MCIERROR MCIERR_FILE_NOT_FOUND = 275;
inline constexpr MCIERROR MCIERR_INTERNAL = 277;
inline constexpr MCIERROR MCIERR_OUTOFRANGE = 282;
inline constexpr MCIERROR MCIERR_FILE_NOT_SAVED = 286;
inline constexpr MCIERROR MCIERR_DEVICE_TYPE_REQUIRED = 287;
inline constexpr MCIERROR MCIERR_DUPLICATE_ALIAS = 289;
inline constexpr MCIERROR MCIERR_BAD_CONSTANT = 290;
inline constexpr MCIERROR MCIERR_MISSING_DEVICE_NAME = 292;
inline constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = 293;
inline constexpr MCIERROR MCIERR_NO_CLOSING_QUOTE = 294;
inline constexpr MCIERROR MCIERR_DUPLICATE_FLAGS = 295;
inline constexpr MCIERROR MCIERR_INVALID_FILE = 296;
inline constexpr MCIERROR MCIERR_NEW_REQUIRES_ALIAS = 299;
inline constexpr MCIERROR MCIERR_NONAPPLICABLE_FUNCTION = 302;
inline constexpr MCIERROR MCIERR_FILENAME_REQUIRED = 304;
inline constexpr MCIERROR MCIERR_EXTRA_CHARACTERS = 305;
inline constexpr MCIERROR MCIERR_WAVE_OUTPUTSUNSUITABLE = 326;
inline constexpr MCIERROR MCIERR_WAVE_INPUTSUNSUITABLE = 328;
inline constexpr MCIERROR MCIERR_FILE_WRITE = 349;

// This device's own codes, from the base the system leaves to devices.
inline constexpr MCIERROR MCIERR_CUSTOM_DRIVER_BASE = 512;
inline constexpr MCIERROR MCIERR_INPUT_KIND_UNKNOWN = MCIERR_CUSTOM_DRIVER_BASE;
inline constexpr MCIERROR MCIERR_INPUT_FILE_NOT_FOUND = MCIERR_CUSTOM_DRIVER_BASE + 1;
inline constexpr MCIERROR MCIERR_INPUT_FILE_INVALID = MCIERR_CUSTOM_DRIVER_BASE + 2;
inline constexpr MCIERROR MCIERR_INPUT_DEVICE_NOT_OPENED = MCIERR_CUSTOM_DRIVER_BASE + 3;

// Longest command text accepted, terminator excluded.
inline constexpr uint32_t MciMaxCommandLength = 8192;

extern "C" {
// Runs one command. A reply (status queries) goes into `returnString`, which holds
// `returnLength` characters with the terminator; a reply that does not fit answers
// MCIERR_PARAM_OVERFLOW and leaves the buffer empty. No buffer: the reply is dropped.
// `callback` is accepted and unused (notification is not offered).
PLATFORM_API MCIERROR WINAPI mciSendStringA(const char* command, char* returnString,
                                            uint32_t returnLength, HWND callback);
// The text of a code, cut to the buffer; false for a code without text (0 included).
PLATFORM_API bool WINAPI mciGetErrorStringA(MCIERROR error, char* text, uint32_t length);

// Device 0 (a null handle) only; 0xFFFFFFFF at start.
PLATFORM_API MMRESULT WINAPI waveOutGetVolume(HWAVEOUT device, uint32_t* volume);
PLATFORM_API MMRESULT WINAPI waveOutSetVolume(HWAVEOUT device, uint32_t volume);
}

#endif

namespace platform {

// Closes every open device (tests start from nothing).
PLATFORM_API void CloseAllMciDevices();
// The wave-audio driver's threads that one device's commands started. The driver records and
// plays in threads of its own, which still write into the device's data for a moment after STOP;
// threads it keeps for the device's whole life, or that serve other devices, are not among them.
class PLATFORM_API TWaveAudioThreads {
public:
    // Sends a RECORD, PLAY or RESUME through `send`, noting the driver's threads it started.
    MCIERROR Note(const std::function<MCIERROR()>& send);
    // Called after STOP, before SAVE or CLOSE: returns once the noted threads have ended (2 s at
    // most), and forgets them.
    void Wait();

private:
    std::vector<uint32_t> Threads;
};

} // namespace platform

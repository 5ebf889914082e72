/*
 * Carries out MCI command strings for waveform devices and keeps the list of open devices. A
 * command passes from mciSendStringA through SendString, which splits it into tokens, to
 * TMciService::Run, which finds the device, brings it up to the current time and calls the handler
 * for the command word. Handlers read their items first and then change the device, whose
 * transport runs on timestamps taken from the platform clock. On the real clock a shared timer
 * also updates the devices while one records. One mutex guards the device list and the timer, and
 * the wave-out volume calls at the end bypass it.
 */
#include "platform/Mci.h"

#include "platform/AudioDevices.h"
#include "platform/Clock.h"
#include "platform/MciCommand.h"
#include "platform/MciDevice.h"
#include "platform/MessageQueue.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace platform::mci;
using platform::TAudioInput;
using platform::TAudioOutput;
using platform::TWaveFormat;

// The sample rates Set accepts. At the upper limit, 16-bit stereo needs 384000 * 4 = 1536000 bytes
// a second, so the product in Set stays well within 32 bits.
constexpr uint32_t MinSampleRate = 1000;
constexpr uint32_t MaxSampleRate = 384000;
// On the real clock a live input (the sound card) gathers what arrives until the device takes
// it; while a device records, a timer takes it this often, so that nothing piles up in memory
// between commands.
constexpr uint32_t CollectInterval = 250;

// The open devices and the commands on them. Run, CloseAll and CollectRecordings take the lock;
// the private handlers expect it held and may call one another, as Record calls Resume.
class TMciService {
public:
    // Needs at least one token, which SendString makes sure of. Errors are checked in a fixed
    // order: command word, missing device name, unknown device, then the device's own failure, and
    // only after these the items, which the handler reads.
    MCIERROR Run(std::span<const TToken> tokens, std::string& reply) {
        std::lock_guard guard(Lock);
        const TToken& command = tokens[0];
        if (command.Quoted) {
            return MCIERR_UNRECOGNIZED_COMMAND;
        }
        // `open` stands apart from the table because its name does not refer to a device already
        // in the list.
        if (SameText(command.Text, "open")) {
            return Open(tokens.subspan(1));
        }
        using THandler = MCIERROR (TMciService::*)(TWaveDevice&, TItems&, int64_t, std::string&);
        static constexpr std::pair<std::string_view, THandler> Handlers[] = {
            {"close", &TMciService::Close},   {"set", &TMciService::Set},
            {"record", &TMciService::Record}, {"stop", &TMciService::Stop},
            {"save", &TMciService::Save},     {"seek", &TMciService::Seek},
            {"play", &TMciService::Play},     {"pause", &TMciService::Pause},
            {"resume", &TMciService::Resume}, {"status", &TMciService::Status},
        };
        const auto handler = std::ranges::find_if(
            Handlers, [&](const auto& entry) { return SameText(entry.first, command.Text); });
        if (handler == std::end(Handlers)) {
            return MCIERR_UNRECOGNIZED_COMMAND;
        }
        if (tokens.size() < 2) {
            return MCIERR_MISSING_DEVICE_NAME;
        }
        // A quoted "all" is looked up as a name instead. Open refuses that name, so the unquoted
        // form cannot hide a device.
        if (handler->second == &TMciService::Close && !tokens[1].Quoted &&
            SameText(tokens[1].Text, "all")) {
            if (tokens.size() > 2) {
                return MCIERR_UNRECOGNIZED_KEYWORD;
            }
            // A running collecting timer is left alone here; its next call finds no recording
            // device and ends it.
            Devices.clear();
            return 0;
        }
        TWaveDevice* device = Find(tokens[1].Text);
        if (device == nullptr) {
            return MCIERR_INVALID_DEVICE_NAME;
        }
        TItems items(tokens.subspan(2));
        const int64_t now = platform::ClockNow();
        // Brings position and state up to `now` before the handler looks at them, so that it
        // decides on the current state and not on that of the previous command.
        device->Update(now);
        // What was recorded before a write failed is no whole recording: only its state can be
        // asked (in any time format), until the device is closed.
        if (device->Failure != 0 && handler->second != &TMciService::Status &&
            handler->second != &TMciService::Set && handler->second != &TMciService::Close) {
            return device->Failure;
        }
        return (this->*handler->second)(*device, items, now, reply);
    }

    // Unlike `close all`, this also ends the timer at once, so no later call is left pending on
    // it.
    void CloseAll() {
        std::lock_guard guard(Lock);
        Devices.clear();
        StopCollecting();
    }

private:
    // The pointer stays good while the list grows, since the list holds owning pointers, but not
    // past the removal of its device.
    TWaveDevice* Find(std::string_view alias) {
        const auto found = std::ranges::find_if(
            Devices, [&](const auto& device) { return SameText(device->Alias, alias); });
        return found == Devices.end() ? nullptr : found->get();
    }

    // Checks the words first, then the name, then the file. The device joins the list as the last
    // step, so a failed open leaves the list as it was.
    MCIERROR Open(std::span<const TToken> tokens) {
        if (tokens.empty()) {
            return MCIERR_MISSING_DEVICE_NAME;
        }
        const TToken& element = tokens[0];
        TItems items(tokens.subspan(1));
        std::optional<std::string> type;
        std::optional<std::string> alias;
        bool shareable = false;
        while (!items.AtEnd()) {
            MCIERROR error = 0;
            if (items.Keyword("type")) {
                error = items.Text(type);
            } else if (items.Keyword("alias")) {
                error = items.Text(alias);
            } else if (items.Keyword("shareable")) {
                error = shareable ? MCIERR_DUPLICATE_FLAGS : 0;
                shareable = true;
            } else {
                error = MCIERR_UNRECOGNIZED_KEYWORD;
            }
            if (error != 0) {
                return error;
            }
        }
        // An absent type is accepted for a file, while `new` has to name it, as checked below.
        if (type && !SameText(*type, "waveaudio")) {
            return MCIERR_CANNOT_LOAD_DRIVER;
        }
        // Quoted, "new" is an ordinary file name; unquoted, it asks for an empty device without a
        // file.
        const bool isNew = !element.Quoted && SameText(element.Text, "new");
        if (isNew && !type) {
            return MCIERR_DEVICE_TYPE_REQUIRED;
        }
        if (isNew && !alias) {
            return MCIERR_NEW_REQUIRES_ALIAS;
        }
        if (element.Text.empty()) {
            return MCIERR_FILENAME_REQUIRED;
        }
        // Without an alias the device answers to the file name as it was given in the command.
        const std::string name = alias.value_or(element.Text);
        // Reserved, because `close all` would close the whole list instead of a device of this
        // name.
        if (SameText(name, "all")) {
            return MCIERR_DUPLICATE_ALIAS;
        }
        if (Find(name) != nullptr) {
            // The same clash gets two errors: a given alias is a duplicate, while a bare file name
            // means that the file is already open.
            return alias ? MCIERR_DUPLICATE_ALIAS : MCIERR_DEVICE_OPEN;
        }
        auto device = std::make_unique<TWaveDevice>();
        device->Alias = name;
        if (!isNew) {
            switch (device->Sound.Open(element.Text)) {
            case platform::TWaveRead::NotFound:
                return MCIERR_FILE_NOT_FOUND;
            case platform::TWaveRead::Invalid:
                return MCIERR_INVALID_FILE;
            case platform::TWaveRead::Ok:
                break;
            }
            // The device takes on the file's format; a new one keeps the format TWaveDevice starts
            // with until Set changes it.
            device->Format = device->Sound.OpenedFormat();
        }
        Devices.push_back(std::move(device));
        return 0;
    }

    MCIERROR Close(TWaveDevice& device, TItems& items, int64_t, std::string&) {
        if (!items.AtEnd()) {
            return MCIERR_UNRECOGNIZED_KEYWORD;
        }
        // Destroys the device, so `device` must not be used after this line.
        std::erase_if(Devices, [&](const auto& open) { return open.get() == &device; });
        return 0;
    }

    static MCIERROR ReadTimeFormat(TItems& items, std::optional<TTimeFormat>& timeFormat) {
        // A filled optional shows that the item was already given, so a second `time format` in
        // one command is refused even if it repeats the same value.
        if (timeFormat) {
            return MCIERR_DUPLICATE_FLAGS;
        }
        const TToken* token = items.Next();
        if (token == nullptr) {
            return MCIERR_MISSING_PARAMETER;
        }
        if (SameText(token->Text, "milliseconds") || SameText(token->Text, "ms")) {
            timeFormat = TTimeFormat::Milliseconds;
        } else if (SameText(token->Text, "bytes")) {
            timeFormat = TTimeFormat::Bytes;
        } else if (SameText(token->Text, "samples")) {
            timeFormat = TTimeFormat::Samples;
        } else {
            return MCIERR_BAD_TIME_FORMAT;
        }
        return 0;
    }

    static MCIERROR ReadFormatTag(TItems& items, std::optional<uint32_t>& tag) {
        if (tag) {
            return MCIERR_DUPLICATE_FLAGS;
        }
        const TToken* token = items.Next();
        if (token == nullptr) {
            return MCIERR_MISSING_PARAMETER;
        }
        uint32_t number = 0;
        // The tag may be the word or a number. Other numbers are read without complaint here and
        // refused by Set, which accepts PCM alone.
        if (SameText(token->Text, "pcm")) {
            number = WAVE_FORMAT_PCM;
        } else if (!ParseNumber(token->Text, number)) {
            return MCIERR_BAD_CONSTANT;
        }
        tag = number;
        return 0;
    }

    // All items are checked before any takes effect.
    MCIERROR Set(TWaveDevice& device, TItems& items, int64_t, std::string&) {
        std::optional<TTimeFormat> timeFormat;
        std::optional<uint32_t> tag, alignment, bits, rate, channels, bytesPerSecond;
        if (items.AtEnd()) {
            return MCIERR_MISSING_PARAMETER;
        }
        while (!items.AtEnd()) {
            MCIERROR error = 0;
            if (items.Keyword("time")) {
                error = items.Keyword("format") ? ReadTimeFormat(items, timeFormat)
                                                : MCIERR_UNRECOGNIZED_KEYWORD;
            } else if (items.Keyword("format")) {
                error =
                    items.Keyword("tag") ? ReadFormatTag(items, tag) : MCIERR_UNRECOGNIZED_KEYWORD;
            } else if (items.Keyword("alignment")) {
                error = items.Number(alignment);
            } else if (items.Keyword("bitspersample")) {
                error = items.Number(bits);
            } else if (items.Keyword("samplespersec")) {
                error = items.Number(rate);
            } else if (items.Keyword("channels")) {
                error = items.Number(channels);
            } else if (items.Keyword("bytespersec")) {
                error = items.Number(bytesPerSecond);
            } else {
                error = MCIERR_UNRECOGNIZED_KEYWORD;
            }
            if (error != 0) {
                return error;
            }
        }
        // Items not given keep the device's current values, and the combination is judged as a
        // whole, so the order of the items within the command does not matter.
        if (tag || alignment || bits || rate || channels || bytesPerSecond) {
            const TWaveFormat& old = device.Format;
            const uint32_t newTag = tag.value_or(old.FormatTag);
            const uint32_t newChannels = channels.value_or(old.Channels);
            const uint32_t newBits = bits.value_or(old.BitsPerSample);
            const uint32_t newRate = rate.value_or(old.SamplesPerSec);
            if (newTag != WAVE_FORMAT_PCM || newChannels < 1 || newChannels > 2 ||
                (newBits != 8 && newBits != 16) || newRate < MinSampleRate ||
                newRate > MaxSampleRate) {
                return MCIERR_OUTOFRANGE;
            }
            TWaveFormat format;
            format.Channels = static_cast<uint16_t>(newChannels);
            format.BitsPerSample = static_cast<uint16_t>(newBits);
            format.SamplesPerSec = newRate;
            // Derived from the other fields: 2 channels of 16 bits give 2 * 16 / 8 = 4 bytes a
            // block, and at 44100 samples a second 176400 bytes a second.
            format.BlockAlign = static_cast<uint16_t>(newChannels * newBits / 8);
            format.AvgBytesPerSec = newRate * format.BlockAlign;
            // These two items cannot choose a value, just confirm the derived one. Asking for
            // alignment 4 on an 8-bit mono format is out of range unless channels and bits change
            // in the same command.
            if ((alignment && *alignment != format.BlockAlign) ||
                (bytesPerSecond && *bytesPerSecond != format.AvgBytesPerSec)) {
                return MCIERR_OUTOFRANGE;
            }
            // Repeating the current format succeeds at any time. A real change needs a stopped
            // device with no sound in it, since the stored bytes would otherwise be read in the
            // wrong format.
            if (format != old) {
                if (device.Sound.Size() != 0 || device.State != TDeviceState::Stopped) {
                    return MCIERR_NONAPPLICABLE_FUNCTION;
                }
                device.Format = format;
                device.Position = 0;
            }
        }
        // Applied last, so a refused wave format leaves the time format unchanged too.
        if (timeFormat) {
            device.TimeFormat = *timeFormat;
        }
        return 0;
    }

    MCIERROR Record(TWaveDevice& device, TItems& items, int64_t now, std::string& reply) {
        if (!items.AtEnd()) {
            return MCIERR_UNRECOGNIZED_KEYWORD;
        }
        // A second `record` resumes a paused recording and does nothing to a running one; the
        // input is not reopened.
        if (device.State == TDeviceState::Recording) {
            return Resume(device, items, now, reply);
        }
        if (!IsRecordableFormat(device.Format)) {
            return MCIERR_NONAPPLICABLE_FUNCTION;
        }
        // Ends a running playback before the input is opened. If opening then fails, the playback
        // does not come back.
        device.StopTransport();
        if (const MCIERROR error = platform::OpenAudioInput(device.Format, device.Input)) {
            return error;
        }
        device.State = TDeviceState::Recording;
        // A new run starts from zero: RunStart is the clock at its start, RunMs the time gathered
        // before a pause, and RunFrames begins again with the new input.
        device.RunStart = now;
        device.RunMs = 0;
        device.RunFrames = 0;
        // One timer serves all devices, so it is started just when none runs. A virtual clock gets
        // none, and recordings there are gathered by the Update that Run makes before a command.
        if (CollectTimer == 0 && !platform::IsVirtualClock()) {
            CollectTimer = SetTimer(nullptr, 0, CollectInterval, &TMciService::Collect);
        }
        return 0;
    }

    MCIERROR Stop(TWaveDevice& device, TItems& items, int64_t, std::string&) {
        if (!items.AtEnd()) {
            return MCIERR_UNRECOGNIZED_KEYWORD;
        }
        device.StopTransport();
        return 0;
    }

    MCIERROR Save(TWaveDevice& device, TItems& items, int64_t, std::string&) {
        const TToken* path = items.Next();
        if (path == nullptr || path->Text.empty()) {
            return MCIERR_FILENAME_REQUIRED;
        }
        if (!items.AtEnd()) {
            return MCIERR_UNRECOGNIZED_KEYWORD;
        }
        // Saves the sound from its first byte to its present size without stopping the transport,
        // so a recording can be saved while it runs, up to what the last Update took in.
        const platform::TPlayback sound = device.Playback(0, device.Sound.Size());
        return platform::WriteWaveFile(path->Text, device.Format, sound.Size, sound.Read)
                   ? 0
                   : MCIERR_FILE_NOT_SAVED;
    }

    // A position in the time format, `start` or `end`; in bytes.
    static MCIERROR ReadPosition(const TWaveDevice& device, TItems& items, uint64_t& bytes) {
        if (items.Keyword("start")) {
            bytes = 0;
            return 0;
        }
        if (items.Keyword("end")) {
            bytes = device.Sound.Size();
            return 0;
        }
        std::optional<uint32_t> value;
        if (const MCIERROR error = items.Number(value)) {
            return error;
        }
        // Numbers are in the device's time format and are compared after conversion to bytes. A
        // position equal to the size is allowed, as it is the end of the sound.
        bytes = device.FromUnits(*value);
        return bytes > device.Sound.Size() ? MCIERR_OUTOFRANGE : 0;
    }

    MCIERROR Seek(TWaveDevice& device, TItems& items, int64_t, std::string&) {
        if (!items.Keyword("to")) {
            // A bare `seek` lacks its parameter, while another word in place of `to` is an unknown
            // keyword.
            return items.AtEnd() ? MCIERR_MISSING_PARAMETER : MCIERR_UNRECOGNIZED_KEYWORD;
        }
        uint64_t position = 0;
        if (const MCIERROR error = ReadPosition(device, items, position)) {
            return error;
        }
        if (!items.AtEnd()) {
            return MCIERR_UNRECOGNIZED_KEYWORD;
        }
        // Reached once the whole command has been checked, so a malformed seek does not interrupt
        // playing or recording. The position is set after the stop so that the stop cannot
        // overwrite it.
        device.StopTransport();
        device.Position = position;
        return 0;
    }

    // Plays from the current position to the end of the sound unless `from` or `to` say otherwise.
    // They may come in either order, but once each.
    MCIERROR Play(TWaveDevice& device, TItems& items, int64_t now, std::string&) {
        std::optional<uint64_t> from;
        std::optional<uint64_t> to;
        while (!items.AtEnd()) {
            const bool isFrom = items.Keyword("from");
            if (!isFrom && !items.Keyword("to")) {
                return MCIERR_UNRECOGNIZED_KEYWORD;
            }
            std::optional<uint64_t>& target = isFrom ? from : to;
            if (target) {
                return MCIERR_DUPLICATE_FLAGS;
            }
            uint64_t position = 0;
            if (const MCIERROR error = ReadPosition(device, items, position)) {
                return error;
            }
            target = position;
        }
        const uint64_t start = from.value_or(device.Position);
        const uint64_t end = to.value_or(device.Sound.Size());
        // An equal start and end pass, which makes an empty run. With the position at 500, `to
        // 200` alone is out of range when both count bytes.
        if (start > end) {
            return MCIERR_OUTOFRANGE;
        }
        // From here the old transport is gone: if the output cannot be opened, the command fails
        // with the position already moved to `start`.
        device.StopTransport();
        device.Position = start;
        if (const MCIERROR error = platform::OpenAudioOutput(
                device.Format, device.Playback(start, end), device.Output)) {
            return error;
        }
        device.State = TDeviceState::Playing;
        device.PlayFrom = start;
        device.PlayTo = end;
        device.RunStart = now;
        device.RunMs = 0;
        // Run updated the device before this run existed, so it is updated again for the new one.
        device.Update(now);
        return 0;
    }

    MCIERROR Pause(TWaveDevice& device, TItems& items, int64_t now, std::string&) {
        if (!items.AtEnd()) {
            return MCIERR_UNRECOGNIZED_KEYWORD;
        }
        // Pausing a stopped or already paused device succeeds without effect, which also keeps
        // RunMs from being taken twice.
        if (device.State == TDeviceState::Stopped || device.Paused) {
            return 0;
        }
        // Stores the time run so far, so that the length of the pause does not count.
        device.RunMs = device.RunTime(now);
        device.Paused = true;
        // A recording keeps its input open and merely suspends it. A playback gives up its output,
        // and Resume opens another.
        if (device.State == TDeviceState::Recording) {
            device.Input->Pause();
        } else {
            device.Output.reset();
        }
        return 0;
    }

    MCIERROR Resume(TWaveDevice& device, TItems& items, int64_t now, std::string&) {
        if (!items.AtEnd()) {
            return MCIERR_UNRECOGNIZED_KEYWORD;
        }
        // Also covers a stopped or running device, for which there is nothing to resume.
        if (!device.Paused) {
            return 0;
        }
        // The new output plays just the rest, from Position to the old end, so the run is counted
        // afresh from there: PlayFrom moves and RunMs returns to 0. If opening fails, the device
        // stays paused and can be resumed later.
        if (device.State == TDeviceState::Playing) {
            const uint64_t from = device.Position;
            if (const MCIERROR error = platform::OpenAudioOutput(
                    device.Format, device.Playback(from, device.PlayTo), device.Output)) {
                return error;
            }
            device.PlayFrom = from;
            device.RunMs = 0;
        } else {
            // A recording goes on in the same run: after 3000 ms and a pause, RunMs stays 3000 and
            // just RunStart moves to the present.
            device.Input->Resume();
        }
        device.RunStart = now;
        device.Paused = false;
        return 0;
    }

    // Reports on the device without changing it; Run has already brought it up to date. Lengths
    // and positions are given in the device's time format.
    MCIERROR Status(TWaveDevice& device, TItems& items, int64_t, std::string& reply) {
        if (items.AtEnd()) {
            return MCIERR_MISSING_PARAMETER;
        }
        const TWaveFormat& format = device.Format;
        if (items.Keyword("length")) {
            reply = std::to_string(device.ToUnits(device.Sound.Size()));
        } else if (items.Keyword("position")) {
            reply = std::to_string(device.ToUnits(device.Position));
        } else if (items.Keyword("mode")) {
            // The order of the tests matters: a paused device still has the state Playing or
            // Recording, so the pause has to be tested before those.
            reply = device.State == TDeviceState::Stopped   ? "stopped"
                    : device.Paused                         ? "paused"
                    : device.State == TDeviceState::Playing ? "playing"
                                                            : "recording";
        } else if (items.Keyword("time")) {
            if (!items.Keyword("format")) {
                return MCIERR_UNRECOGNIZED_KEYWORD;
            }
            reply = device.TimeFormat == TTimeFormat::Milliseconds ? "milliseconds"
                    : device.TimeFormat == TTimeFormat::Bytes      ? "bytes"
                                                                   : "samples";
        } else if (items.Keyword("format")) {
            if (!items.Keyword("tag")) {
                return MCIERR_UNRECOGNIZED_KEYWORD;
            }
            reply = format.IsPcm() ? "pcm" : std::to_string(format.FormatTag);
        } else if (items.Keyword("samplespersec")) {
            reply = std::to_string(format.SamplesPerSec);
        } else if (items.Keyword("bitspersample")) {
            reply = std::to_string(format.BitsPerSample);
        } else if (items.Keyword("channels")) {
            reply = std::to_string(format.Channels);
        } else if (items.Keyword("bytespersec")) {
            reply = std::to_string(format.AvgBytesPerSec);
        } else if (items.Keyword("alignment")) {
            reply = std::to_string(format.BlockAlign);
        } else if (items.Keyword("ready")) {
            reply = "true";
        } else {
            return MCIERR_UNRECOGNIZED_KEYWORD;
        }
        // The reply is already filled when a surplus word is found, but mciSendStringA does not
        // copy a reply that comes with an error.
        return items.AtEnd() ? 0 : MCIERR_UNRECOGNIZED_KEYWORD;
    }

    // The collecting timer's procedure, on the host thread.
    static void Collect(HWND, uint32_t, uintptr_t, uint32_t);

    // Updates the devices in turn, so that an exception from one does not keep the others from
    // being collected.
    void CollectRecordings() {
        std::lock_guard guard(Lock);
        const int64_t now = platform::ClockNow();
        bool recording = false;
        for (const auto& device : Devices) {
            try {
                device->Update(now);
            } catch (const std::exception&) {
                // Left for the device's next command, which meets the same and answers it.
            }
            // Read after the update, so a device that has just stopped no longer counts. A paused
            // recording does count and keeps the timer running.
            recording = recording || device->State == TDeviceState::Recording;
        }
        if (!recording) {
            StopCollecting();
        }
    }

    // Expects the lock to be held. Setting the timer back to 0 lets the next Record start a new
    // one, and a second call does nothing.
    void StopCollecting() {
        if (CollectTimer != 0) {
            KillTimer(nullptr, CollectTimer);
            CollectTimer = 0;
        }
    }

    // Not recursive: a method that takes it must not be called from a handler.
    std::mutex Lock;
    std::vector<std::unique_ptr<TWaveDevice>> Devices;
    // The identifier SetTimer answered, or 0 while no timer runs.
    uintptr_t CollectTimer = 0;
};

// Created on first use and shared by commands, timer and shutdown.
TMciService& Service() {
    static TMciService service;
    return service;
}

// The timer passes no pointer to the object, so the call reaches it through Service.
void TMciService::Collect(HWND, uint32_t, uintptr_t, uint32_t) {
    Service().CollectRecordings();
}

MCIERROR SendString(const char* command, std::string& reply) {
    if (command == nullptr) {
        return MCIERR_MISSING_COMMAND_STRING;
    }
    // Looks at one character more than the limit, which is enough to tell a command that is too
    // long without reading on to its end.
    const size_t length = strnlen(command, MciMaxCommandLength + 1);
    if (length > MciMaxCommandLength) {
        return MCIERR_COMMAND_TOO_LONG;
    }
    std::vector<TToken> tokens;
    if (const MCIERROR error = Tokenize(std::string_view(command, length), tokens)) {
        return error;
    }
    if (tokens.empty()) {
        return MCIERR_MISSING_COMMAND_STRING;
    }
    return Service().Run(tokens, reply);
}

} // namespace

extern "C" {

// The C entry point: exceptions are turned into error codes here, so that they do not pass into
// the caller. The window argument is ignored.
MCIERROR WINAPI mciSendStringA(const char* command, char* returnString, uint32_t returnLength,
                               HWND) {
    // Emptied first, so that after an error or a command without a reply the caller finds an empty
    // string and not old contents.
    if (returnString != nullptr && returnLength > 0) {
        returnString[0] = '\0';
    }
    std::string reply;
    MCIERROR error = 0;
    try {
        error = SendString(command, reply);
    } catch (const std::bad_alloc&) {
        return MCIERR_OUT_OF_MEMORY;
    } catch (...) {
        return MCIERR_INTERNAL;
    }
    if (error != 0 || reply.empty() || returnString == nullptr) {
        return error;
    }
    // The terminating null needs room too: "stopped" has 7 characters and fits a buffer of 8, but
    // not one of 7. Nothing is cut short; the buffer stays empty.
    if (reply.size() >= returnLength) {
        return MCIERR_PARAM_OVERFLOW;
    }
    std::memcpy(returnString, reply.c_str(), reply.size() + 1);
    return 0;
}

MMRESULT WINAPI waveOutGetVolume(HWAVEOUT device, uint32_t* volume) {
    // The volume belongs to the platform as a whole, not to an opened device, so a handle other
    // than null is refused.
    if (device != nullptr) {
        return MMSYSERR_BADDEVICEID;
    }
    if (volume == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    *volume = platform::WaveOutVolume();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutSetVolume(HWAVEOUT device, uint32_t volume) {
    if (device != nullptr) {
        return MMSYSERR_BADDEVICEID;
    }
    platform::SetWaveOutVolume(volume);
    return MMSYSERR_NOERROR;
}
}

namespace platform {

void CloseAllMciDevices() {
    Service().CloseAll();
}

// The device stops within STOP.
MCIERROR TWaveAudioThreads::Note(const std::function<MCIERROR()>& send) {
    return send();
}

// Nothing to wait for, since Note returns after its command has finished.
void TWaveAudioThreads::Wait() {}

} // namespace platform

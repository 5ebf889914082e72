// The recording and playback engine: MCI command strings to the wave-audio device under the
// recorder's alias, and the three timers that end a recording or a playback.

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Mci.h"
#include "platform/MessageQueue.h"
#include "recorder/QuillonTaperUnit.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace {

constexpr uint32_t StopDelay = 500;
// Room for a status reply and for an error text.
constexpr uint32_t ReplyLength = 255;
constexpr uint32_t ErrorTextLength = 512;

std::string Quoted(const std::string& text) {
    return '"' + text + '"';
}

// Milliseconds from `start` to now on the wrapping tick count.
int32_t TicksSince(int32_t start) {
    return static_cast<int32_t>(GetTickCount() - static_cast<uint32_t>(start));
}

} // namespace

MCIERROR TQuillonTaper::SendMci(const std::string& command) const {
    return mciSendStringA(command.c_str(), nullptr, 0, nullptr);
}

int32_t TQuillonTaper::QueryMci(const std::string& command) const {
    char reply[ReplyLength + 1] = {};
    mciSendStringA(command.c_str(), reply, ReplyLength, nullptr);
    std::string_view text(reply);
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return 0;
    }
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::runtime_error("not a number: " + std::string(text));
    }
    return value;
}

void TQuillonTaper::PrintMci(MCIERROR code) const {
    PrintMessage(std::to_string(code) + "\n");
    if (code != 0) {
        char text[ErrorTextLength] = {};
        mciGetErrorStringA(code, text, ErrorTextLength);
        PrintMessage(std::string(text) + "\n");
    }
}

void TQuillonTaper::Narrate(std::string_view text) const {
    if (IsAuthoring()) {
        PrintMessage(text);
    }
}

void TQuillonTaper::WaitWhileStopping() const {
    while (FState == StateStopping) {
        platform::ProcessMessages();
    }
}

void TQuillonTaper::WaitUntilIdle() const {
    while (FState != StateIdle) {
        platform::ProcessMessages();
    }
}

void TQuillonTaper::StartRecording() {
    if (FState == StateStopping) {
        return;
    }
    Narrate(std::string(TaperMessages::StartRecording) + std::to_string(FSampleRate) + "\n" +
            std::string(TaperMessages::Resolution) + std::to_string(FBitsPerSample) + "\n" +
            std::string(TaperMessages::Channels) + std::to_string(FChannels) + "\n" +
            std::string(TaperMessages::TimeLimit) + std::to_string(FRecordTimeLimit) + "\n");
    StopAll();
    // A recording that was running is saved now, so that the new device meets a free alias.
    if (FState == StateStopping) {
        CompleteStop();
    }
    // A device that cannot record leaves the recorder idle, with the recording it had.
    if (const MCIERROR opened = SendMci("OPEN NEW TYPE WAVEAUDIO ALIAS " + FAlias)) {
        PrintMci(opened);
        return;
    }
    const int32_t blockAlign = FChannels * FBitsPerSample / 8;
    const int32_t bytesPerSecond = FChannels * FBitsPerSample * FSampleRate / 8;
    const MCIERROR code =
        SendMci("set " + FAlias + " alignment " + std::to_string(blockAlign) + " bitspersample " +
                std::to_string(FBitsPerSample) + " samplespersec " + std::to_string(FSampleRate) +
                " channels " + std::to_string(FChannels) + " bytespersec " +
                std::to_string(bytesPerSecond) + " time format bytes format tag pcm ");
    PrintMci(code);
    if (const MCIERROR recording =
            DriverThreads.Note([&] { return SendMci("RECORD " + FAlias); })) {
        PrintMci(recording);
        SendMci("CLOSE " + FAlias);
        return;
    }
    FState = StateRecording;
    FTicks = static_cast<int32_t>(GetTickCount());
    FRecordingPaused = false;
    // A limit armed for an earlier recording must not end this one.
    FTimeLimitTimer->SetEnabled(false);
    if (FRecordTimeLimit > 0) {
        FTimeLimitTimer->SetInterval(static_cast<uint32_t>(FRecordTimeLimit));
        FTimeLimitTimer->SetEnabled(true);
    }
}

void TQuillonTaper::RequestStop() {
    if (FState != StateRecording) {
        return;
    }
    FState = StateStopping;
    FStopTimer->SetInterval(StopDelay);
    FStopTimer->SetEnabled(true);
}

void TQuillonTaper::CompleteStop() {
    FStopTimer->SetEnabled(false);
    // While paused FTicks already holds the time recorded.
    if (!FRecordingPaused) {
        FTicks = TicksSince(FTicks);
    }
    FRecordingPaused = false;
    // A recording that could not be kept whole is none: no recording file is left, not even an
    // earlier one.
    MCIERROR failure = SendMci("STOP " + FAlias);
    DriverThreads.Wait();
    if (failure == 0) {
        failure = SendMci("SAVE " + FAlias + " " + Quoted(FTempFile));
    }
    SendMci("CLOSE " + FAlias);
    FState = StateIdle;
    if (failure != 0) {
        PrintMci(failure);
        DeleteFileA(FTempFile.c_str());
    }
    if (IsAuthoring()) {
        PrintMessage(std::string(TaperMessages::StopRecording) + std::to_string(GetRecordLength()) +
                     "\n");
    }
}

void TQuillonTaper::StopPlayback() {
    if (FState != StatePlaying) {
        return;
    }
    FPlayEndTimer->SetEnabled(false);
    SendMci("STOP " + FAlias);
    DriverThreads.Wait();
    SendMci("CLOSE " + FAlias);
    FState = StateIdle;
    FSeekPosition = 0;
}

void TQuillonTaper::StopAll() {
    if (FState == StateRecording) {
        RequestStop();
    } else if (FState == StatePlaying) {
        StopPlayback();
    }
}

void TQuillonTaper::PlayRecording() {
    if (FState == StateStopping) {
        return;
    }
    StopAll();
    if (FState == StateStopping) {
        CompleteStop();
    }
    // Nothing to open (no recording file): the recorder stays as it was.
    if (SendMci("open " + Quoted(FTempFile) + " alias " + FAlias) != 0) {
        return;
    }
    FState = StatePlaying;
    SendMci("SET " + FAlias + " TIME FORMAT milliseconds");
    if (FSeekPosition != 0) {
        SendMci("seek " + FAlias + " to " + std::to_string(FSeekPosition));
    }
    DriverThreads.Note([&] { return SendMci("play " + FAlias); });
    ArmPlayEnd();
}

void TQuillonTaper::ArmPlayEnd() {
    // The file being played, not the last recording, sets the end: what is left of it from
    // where the device stands. A playback already at its end ends at the next timer.
    const int32_t left =
        QueryMci("Status " + FAlias + " length") - QueryMci("Status " + FAlias + " position");
    FPlayEndTimer->SetInterval(static_cast<uint32_t>(std::max(left, 1)));
    FPlayEndTimer->SetEnabled(true);
}

void TQuillonTaper::PauseRecorder() {
    if (FState == StateStopping) {
        return;
    }
    SendMci("Pause " + FAlias);
    if (FState == StateRecording && !FRecordingPaused) {
        FTicks = TicksSince(FTicks);
        FRecordingPaused = true;
    } else if (FState == StatePlaying) {
        FPlayEndTimer->SetEnabled(false);
    }
}

void TQuillonTaper::ResumeRecorder() {
    if (FState == StateStopping) {
        return;
    }
    // A seek is for playing: on a recording it would stop the recording and play it.
    if (FSeekPosition != 0 && FState != StateRecording) {
        SendMci("seek " + FAlias + " to " + std::to_string(FSeekPosition));
        DriverThreads.Note([&] { return SendMci("play " + FAlias); });
        FSeekPosition = 0;
    } else {
        DriverThreads.Note([&] { return SendMci("Resume " + FAlias); });
    }
    if (FState == StateRecording && FRecordingPaused) {
        FTicks = TicksSince(FTicks);
        FRecordingPaused = false;
    } else if (FState == StatePlaying) {
        ArmPlayEnd();
    }
}

int32_t TQuillonTaper::GetRecordLength() {
    WaitWhileStopping();
    if (FState == StateIdle) {
        SendMci("open " + Quoted(FTempFile) + " alias " + FAlias);
        SendMci("SET " + FAlias + " TIME FORMAT milliseconds");
        const int32_t length = QueryMci("Status " + FAlias + " length");
        SendMci("CLOSE " + FAlias);
        return length;
    }
    if (FState == StatePlaying) {
        SendMci("SET " + FAlias + " TIME FORMAT milliseconds");
        return QueryMci("Status " + FAlias + " length");
    }
    return 0;
}

int32_t TQuillonTaper::GetPlayPosition() {
    if (FState == StateIdle || FState == StateStopping) {
        return FSeekPosition;
    }
    SendMci("SET " + FAlias + " TIME FORMAT milliseconds");
    return QueryMci("Status " + FAlias + " position");
}

void TQuillonTaper::TimeLimitReached() {
    FTimeLimitTimer->SetEnabled(false);
    if (FState != StateRecording) {
        return;
    }
    StopAll();
    RaiseEvent(RecordFinishedEntry, FRecordTimeLimit);
}

void TQuillonTaper::PlayEndReached() {
    if (FState == StateStopping) {
        return;
    }
    FPlayEndTimer->SetEnabled(false);
    StopAll();
}

#include "recorder/TaperExport.h"

#include "audio/Lame_dll.h"
#include "audio/soundconverter.h"
#include "platform/Files.h"
#include "platform/Messages.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace {

// A path that cannot be resolved is taken as another file.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code errorA;
    std::error_code errorB;
    const auto first = std::filesystem::weakly_canonical(a, errorA);
    const auto second = std::filesystem::weakly_canonical(b, errorB);
    return !errorA && !errorB && first == second;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    std::ranges::transform(upper, upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// Carries the Ogg writer's progress from its worker thread to the host thread: posted as
// messages, run by the message pump of the waiting call.
class TProgressWindow {
public:
    explicit TProgressWindow(const std::function<void(int32_t)>& onProgress)
        : OnProgress(onProgress), Window(CreateMessageWindow(Deliver, this)) {}
    ~TProgressWindow() {
        platform::DispatchPendingMessages();
        DestroyMessageWindow(Window);
    }
    TProgressWindow(const TProgressWindow&) = delete;
    TProgressWindow& operator=(const TProgressWindow&) = delete;

    // Any thread.
    void Post(int32_t percent) const { PostMessageA(Window, ProgressMessage, 0, percent); }

private:
    static constexpr uint32_t ProgressMessage = WM_USER + 1;

    static intptr_t Deliver(HWND window, uint32_t message, uintptr_t, intptr_t percent) {
        const auto* self = static_cast<const TProgressWindow*>(GetWindowData(window));
        if (message == ProgressMessage && self != nullptr && self->OnProgress) {
            self->OnProgress(static_cast<int32_t>(percent));
        }
        return 0;
    }

    const std::function<void(int32_t)>& OnProgress;
    HWND Window;
};

} // namespace

int32_t Mp3BitrateOrDefault(int32_t bitrate) {
    return std::ranges::find(Mp3Bitrates, bitrate) != Mp3Bitrates.end() ? bitrate
                                                                        : DefaultMp3Bitrate;
}

MPEG_QUALITY Mp3QualityFromText(std::string_view quality) {
    const std::string upper = Upper(quality);
    if (upper == "LOW") {
        return MPEG_QUALITY::LOW_QUALITY;
    }
    if (upper == "HIGH") {
        return MPEG_QUALITY::HIGH_QUALITY;
    }
    if (upper == "VOICE") {
        return MPEG_QUALITY::VOICE_QUALITY;
    }
    return MPEG_QUALITY::NORMAL_QUALITY;
}

TTaperExport::TTaperExport(std::string libraryPath) : LibraryPath(std::move(libraryPath)) {}

void TTaperExport::Say(std::string_view text) const {
    if (Narrate) {
        Narrate(text);
    }
}

void TTaperExport::CheckEncoder() {
    if (FEncoderFound) {
        return;
    }
    FEncoderFound = LoadLameLibrary(LibraryPath);
    Say(FEncoderFound ? TaperMessages::EncoderFound : TaperMessages::EncoderNotFound);
}

void TTaperExport::SetUpCoder(TLameCoder& coder, const TTaperRecording& recording, int32_t bitrate,
                              std::string_view quality) {
    coder.SetSampleRate(recording.SampleRate);
    coder.SetBitrate(static_cast<uint32_t>(Mp3BitrateOrDefault(bitrate)));
    coder.SetMaxBitrate(320);
    coder.SetQuality(Mp3QualityFromText(quality));
    coder.SetEnableVBR(false);
    coder.SetCopyright(false);
    coder.SetOriginal(false);
    coder.SetMode(recording.Channels == 1 ? TLameMode::MONO : TLameMode::STEREO);
    coder.SetCRC(true);
}

TTaperResult TTaperExport::SaveToMp3(const TTaperRecording& recording, std::string_view target,
                                     int32_t bitrate, std::string_view quality,
                                     std::optional<std::string> intermediate) {
    FLastError.clear();
    CheckEncoder();
    if (!FEncoderFound || recording.BitsPerSample != 16) {
        FLastError = !FEncoderFound ? std::string(TaperMessages::EncoderMissing) + LibraryPath
                                    : std::string(TaperMessages::RecordingNot16Bits);
        Say(TaperMessages::Mp3Failed);
        if (recording.BitsPerSample != 16) {
            Say(TaperMessages::Mp3Needs16Bits);
        }
        return TTaperResult::Boolean(false);
    }
    try {
        Say(TaperMessages::Mp3Started);
        std::string encoded;
        {
            auto coder = MakeComponent<TLameCoder>();
            SetUpCoder(*coder, recording, bitrate, quality);
            coder->SetInputFiles({recording.File});
            if (intermediate) {
                coder->SetOutputFiles({*intermediate});
            }
            encoded = coder->OutputFiles().front();
            coder->OnProgress = [this](TLameCoder&, int16_t percent) {
                if (OnProgress) {
                    OnProgress(static_cast<uint16_t>(percent));
                }
            };
            coder->EncodeFiles();
        }
        const std::string destination(target);
        // Copying the file onto itself and then deleting it would lose it.
        if (!SameFile(encoded, destination)) {
            const bool copied = CopyFileA(encoded.c_str(), destination.c_str(), false);
            DeleteFileA(encoded.c_str());
            // The encoding is lost with the intermediate: answering 1 would hide that.
            if (!copied) {
                throw std::runtime_error(std::string(TaperMessages::Mp3CopyFailed) + destination);
            }
        }
        Say(TaperMessages::Mp3Finished);
        return TTaperResult::Boolean(true);
    } catch (const std::exception& error) {
        FLastError = error.what();
        Say(TaperMessages::Mp3Error);
        return TTaperResult::Boolean(false);
    }
}

TTaperResult TTaperExport::SaveToOgg(const TTaperRecording& recording, std::string_view target,
                                     int32_t /*bitrate*/) {
    FLastError.clear();
    try {
        Say(TaperMessages::OggStarted);
        {
            const TProgressWindow progress(OnProgress);
            ConvertWaveToOgg(recording.File, std::string(target), [&progress](TComponent* sender) {
                progress.Post(static_cast<TACSOutput*>(sender)->Progress());
            });
        }
        Say(TaperMessages::OggFinished);
        return TTaperResult::Boolean(true);
    } catch (const std::exception& error) {
        FLastError = error.what();
        Say(TaperMessages::OggError);
        return TTaperResult::Boolean(false);
    }
}

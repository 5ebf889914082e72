/*
 * Encodes the WAV file of a recording to MP3 or Ogg and reports the outcome as a boolean result,
 * with the reason for a failure kept in FLastError. SaveToMp3 and SaveToOgg each open a TRunScope
 * and hand Export a lambda that does the encoding; Export checks the target, reads the source, has
 * the intermediate file encoded and copies it over the target. Handlers run during an export may
 * start another one or destroy the exporter, so the runs are chained through FRuns and the
 * destructor marks them abandoned. Once a run is abandoned, the code still on the stack must not
 * touch the exporter's members.
 */
#include "recorder/TaperExport.h"

#include "audio/AudioMessages.h"
#include "audio/Lame_dll.h"
#include "audio/UWav.h"
#include "audio/WavFormat.h"
#include "audio/soundconverter.h"
#include "platform/FileIo.h"
#include "platform/Files.h"
#include "platform/MessageQueue.h"
#include "platform/ScratchFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace {

// Ends an export whose exporter is gone.
class EAbandoned : public std::runtime_error {
public:
    // Thrown out of the coder's progress callback to leave the encoding. Export catches it like
    // any other exception but, the run being abandoned, records and narrates nothing.
    EAbandoned() : std::runtime_error("the export was abandoned") {}
};

// The path follows the text directly, so `why` has to bring its own separator.
[[noreturn]] void Fail(std::string_view why, const std::string& path) {
    throw std::runtime_error(std::string(why) + path);
}

// A path that cannot be resolved is taken as another file.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code errorA;
    std::error_code errorB;
    // weakly_canonical accepts a path whose last parts do not exist yet, so a target still to be
    // created can be compared. The error_code overloads keep a failed resolution from throwing.
    const auto first = std::filesystem::weakly_canonical(platform::SystemPath(a), errorA);
    const auto second = std::filesystem::weakly_canonical(platform::SystemPath(b), errorB);
    return !errorA && !errorB && first == second;
}

// Applied to each name an export is about to write: the target, the intermediate file and the WAV
// copy made for the MP3 coder.
void RefuseOverRecording(const std::string& path, const std::string& recording) {
    if (SameFile(path, recording)) {
        Fail(TaperMessages::WouldReplaceRecording, recording);
    }
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    // The parameter is unsigned char because toupper is undefined for the negative values a plain
    // char can hold.
    std::ranges::transform(upper, upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

std::string WithExtension(const std::string& file, std::string_view extension) {
    return platform::ReplaceExtension(file, extension);
}

// The WAV file an export reads: 16-bit PCM, mono or stereo, its frames whole.
TWav ReadSource(const std::string& file) {
    if (!FileExists(file.c_str())) {
        Fail(std::string(TaperMessages::FileNotFound) + ": ", file);
    }
    TWav wav;
    wav.LoadFromFile(file, false);
    const std::string what = std::string(TaperMessages::CannotEncode) + file;
    RequireFormat(wav.Format, TFormatNeed::Samples, what);
    // A negative offset or size means no data chunk was found. Later code relies on this test when
    // it casts DataSize to an unsigned type.
    if (wav.DataOffset < 0 || wav.DataSize < 0) {
        throw std::runtime_error(what + ": " + AudioMessages::NoDataChunk);
    }
    // This tests the file itself, not the recorder's setting. SaveToMp3 also tests
    // recording.BitsPerSample, but for Ogg this is the one width test made here.
    if (wav.Format.BitsPerSample != 16) {
        throw std::runtime_error(what + std::string(TaperMessages::SourceNot16Bits));
    }
    return wav;
}

// The MP3 coder reads everything after a 44-byte header as samples.
bool IsCanonical(const TWav& wav) {
    std::error_code error;
    const auto size = std::filesystem::file_size(platform::SystemPath(wav.FileName), error);
    // With 1000 bytes of samples the file must be exactly 1044 bytes long. A further chunk of 20
    // bytes after the samples makes it 1064 and fails the test, since those bytes would be encoded
    // as sound. A size that cannot be read also gives false, which leads to a clean copy being
    // extracted.
    return !error && wav.DataOffset == static_cast<int32_t>(CanonicalHeaderSize) &&
           size == CanonicalHeaderSize + static_cast<uint64_t>(wav.DataSize);
}

// The intermediate file of an export into `target`. Never the target itself: a failed encoding
// would leave a part of a file there. An export started while `depth` others wait for theirs
// (from a handler run meanwhile) takes a name of its own: theirs are still being written.
std::string IntermediateFor(const std::optional<std::string>& asked, const std::string& recording,
                            std::string_view extension, const std::string& target, int depth) {
    // For a.wav and .mp3 the default is a.mp3; at depth 1 it becomes a.mp3.1. If the target is
    // itself a.mp3, an export at depth 0 uses a.mp3.part. Both comparisons come after the depth
    // suffix, and the recording is checked last, so it is the name finally used that is tested.
    std::string intermediate = asked.value_or(WithExtension(recording, extension));
    if (depth > 0) {
        intermediate += "." + std::to_string(depth);
    }
    if (SameFile(intermediate, target)) {
        intermediate += ".part";
    }
    RefuseOverRecording(intermediate, recording);
    return intermediate;
}

// The files an export writes on the way are scratch files, removed when the export ends however
// it ends, or by the program if it is interrupted meanwhile.
void CopyToTarget(const TScratchFile& encoded, const std::string& target) {
    // The false lets the copy replace an existing target. The encoded file stays where it is, for
    // its TScratchFile to remove.
    if (!CopyFileA(encoded.Path().c_str(), target.c_str(), false)) {
        Fail(TaperMessages::EncodedCopyFailed, target);
    }
}

} // namespace

// Makes its run the innermost of the exporter's while the export runs.
class TTaperExport::TRunScope {
public:
    // The run lives in this object, on the stack of the export call, and is linked in front of the
    // one that was innermost. The outermost run has depth 0, one started from its handlers depth
    // 1; IntermediateFor turns that depth into a distinct file name.
    explicit TRunScope(TTaperExport& owner) : Owner(owner) {
        Run.Outer = owner.FRuns;
        Run.Depth = Run.Outer != nullptr ? Run.Outer->Depth + 1 : 0;
        owner.FRuns = &Run;
    }
    ~TRunScope() {
        // An abandoned run means the owner is already destroyed, so there is no FRuns left to
        // restore. Otherwise nested scopes end in reverse order, and each puts back the run that
        // was there before it.
        if (!Run.Abandoned) {
            Owner.FRuns = Run.Outer;
        }
    }
    // The exporter holds the address of Run, and a copy would unlink the run a second time.
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

    TRun Run;

private:
    TTaperExport& Owner;
};

// Carries the Ogg writer's progress from its worker thread to the host thread: posted as
// messages, delivered by the message pump of the waiting call.
class TTaperExport::TProgressWindow {
public:
    TProgressWindow(const TTaperExport& owner, const TRun& run)
        : Owner(owner), Run(run), Window(CreateMessageWindow(Deliver, this)) {}
    // Drops what was not delivered.
    ~TProgressWindow() { DestroyMessageWindow(Window); }
    TProgressWindow(const TProgressWindow&) = delete;
    TProgressWindow& operator=(const TProgressWindow&) = delete;

    // Any thread.
    void Post(int32_t percent) const { PostMessageA(Window, ProgressMessage, 0, percent); }
    // Delivers what the writer posted before it finished.
    static void Drain() { platform::DispatchPendingMessages(); }

private:
    static constexpr uint32_t ProgressMessage = WM_USER + 1;

    static intptr_t Deliver(HWND window, uint32_t message, uintptr_t, intptr_t percent) {
        const auto* self = static_cast<const TProgressWindow*>(GetWindowData(window));
        // Messages other than the progress message, and those arriving with no window data set,
        // are ignored.
        if (message == ProgressMessage && self != nullptr) {
            self->Owner.Progress(self->Run, static_cast<int32_t>(percent));
        }
        return 0;
    }

    const TTaperExport& Owner;
    const TRun& Run;
    // Declared last so that Owner and Run are set before the window is created with a pointer to
    // this object.
    HWND Window;
};

// A bitrate that is not in the table becomes the default; it is not moved to the nearest entry.
int32_t Mp3BitrateOrDefault(int32_t bitrate) {
    return std::ranges::find(Mp3Bitrates, bitrate) != Mp3Bitrates.end() ? bitrate
                                                                        : DefaultMp3Bitrate;
}

// Case does not matter, and text that matches none of the three names, the empty text included,
// gives normal quality.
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

TTaperExport::~TTaperExport() {
    // The runs belong to export calls that are still on the stack, so they outlive the exporter
    // and can be marked here. Each of those calls finds its flag when control returns to it.
    for (TRun* run = FRuns; run != nullptr; run = run->Outer) {
        run->Abandoned = true;
    }
}

// The callbacks are copied first: one may destroy the exporter that holds them.
void TTaperExport::Say(const TRun& run, std::string_view text) const {
    // The run is tested before any member is read, because the exporter may be gone by now while
    // the run still exists.
    if (run.Abandoned) {
        return;
    }
    if (const auto narrate = Narrate) {
        narrate(text);
    }
}

void TTaperExport::Progress(const TRun& run, int32_t percent) const {
    if (run.Abandoned) {
        return;
    }
    if (const auto progress = OnProgress) {
        progress(percent);
    }
}

void TTaperExport::CheckEncoder() {
    // Only success is remembered. After a failure the next MP3 export tries to load the library
    // again, and narrates the outcome again.
    if (FEncoderFound) {
        return;
    }
    FEncoderFound = LoadLameLibrary(LibraryPath);
    if (Narrate) {
        Narrate(FEncoderFound ? TaperMessages::EncoderFound : TaperMessages::EncoderNotFound);
    }
}

void TTaperExport::SetUpCoder(TLameCoder& coder, uint32_t sampleRate, int32_t channels,
                              int32_t bitrate, std::string_view quality) {
    coder.SetSampleRate(sampleRate);
    coder.SetBitrate(static_cast<uint32_t>(Mp3BitrateOrDefault(bitrate)));
    coder.SetMaxBitrate(320);
    coder.SetQuality(Mp3QualityFromText(quality));
    coder.SetEnableVBR(false);
    coder.SetCopyright(false);
    coder.SetOriginal(false);
    // ReadSource has let through only mono or stereo, so anything but 1 here is 2 channels.
    coder.SetMode(channels == 1 ? TLameMode::MONO : TLameMode::STEREO);
    coder.SetCRC(true);
}

// Every export: the target checked, the source read, the encoding into the intermediate file
// (which the run's abandonment may cut short), the copy to the target.
template <class TEncode>
TTaperResult
TTaperExport::Export(const TRun& run, const TExportTexts& texts, const TTaperRecording& recording,
                     std::string_view target, std::string_view extension,
                     const std::optional<std::string>& intermediate, TEncode&& encode) {
    try {
        Say(run, texts.Started);
        const std::string destination(target);
        // The target is checked before anything is encoded, so one that cannot be used fails
        // before the long part of the work.
        RefuseOverRecording(destination, recording.File);
        CheckReplaceable(destination);
        // This has to come before the TScratchFile below: the scratch file is removed at the end,
        // so its name must already be known not to be the recording's.
        const std::string output =
            IntermediateFor(intermediate, recording.File, extension, destination, run.Depth);
        TWav source = ReadSource(recording.File);
        {
            // The block ends the scratch file's life before the finishing text is narrated, so a
            // handler of that text finds the intermediate file gone.
            const TScratchFile encoded(output);
            encode(source, output);
            // Tested before the copy, so an export abandoned while encoding leaves the target as
            // it was.
            if (run.Abandoned) {
                return TTaperResult::Boolean(false);
            }
            CopyToTarget(encoded, destination);
        }
        Say(run, texts.Finished);
        return TTaperResult::Boolean(true);
    } catch (const std::exception& error) {
        // FLastError is a member, so it is written only while the exporter lives, and before the
        // error text, so that a handler of that text can already read the reason.
        if (!run.Abandoned) {
            FLastError = error.what();
            Say(run, texts.Error);
        }
        return TTaperResult::Boolean(false);
    }
}

TTaperResult TTaperExport::SaveToMp3(const TTaperRecording& recording, std::string_view target,
                                     int32_t bitrate, std::string_view quality,
                                     std::optional<std::string> intermediate) {
    // Opened before CheckEncoder, whose narration may already run a handler, so that an export
    // started there counts as nested.
    const TRunScope scope(*this);
    const TRun& run = scope.Run;
    FLastError.clear();
    CheckEncoder();
    if (!FEncoderFound || recording.BitsPerSample != 16) {
        // When both conditions fail, the missing encoder is the reason kept; the need for 16 bits
        // is still narrated below.
        FLastError = !FEncoderFound ? std::string(TaperMessages::EncoderMissing) + LibraryPath
                                    : std::string(TaperMessages::RecordingNot16Bits);
        Say(run, TaperMessages::Mp3Failed);
        if (recording.BitsPerSample != 16) {
            Say(run, TaperMessages::Mp3Needs16Bits);
        }
        return TTaperResult::Boolean(false);
    }
    static constexpr TExportTexts Texts{TaperMessages::Mp3Started, TaperMessages::Mp3Finished,
                                        TaperMessages::Mp3Error};
    return Export(run, Texts, recording, target, ".mp3", intermediate,
                  [&](TWav& source, const std::string& output) {
                      // Declared before the coder, so it is destroyed after it: the copy is
                      // removed only once the coder that reads it has been released.
                      std::optional<TScratchFile> canonical;
                      if (!IsCanonical(source)) {
                          RefuseOverRecording(output + ".wav", recording.File);
                          canonical.emplace(output + ".wav");
                          // Copies all the samples and nothing else from the source, which gives
                          // the coder a file without further chunks.
                          source.ExtractToFile(canonical->Path(), 0, source.DataSize);
                      }
                      auto coder = MakeComponent<TLameCoder>();
                      SetUpCoder(*coder, source.Format.SamplesPerSec, source.Format.Channels,
                                 bitrate, quality);
                      coder->SetInputFiles({canonical ? canonical->Path() : recording.File});
                      coder->SetOutputFiles({output});
                      // A handler run between chunks may destroy the exporter: the coder stops
                      // then.
                      coder->OnProgress = [this, &run](TLameCoder&, int16_t percent) {
                          Progress(run, static_cast<uint16_t>(percent));
                          if (run.Abandoned) {
                              throw EAbandoned();
                          }
                      };
                      coder->EncodeFiles();
                  });
}

TTaperResult TTaperExport::SaveToOgg(const TTaperRecording& recording, std::string_view target,
                                     int32_t /*bitrate*/, std::optional<std::string> intermediate) {
    const TRunScope scope(*this);
    const TRun& run = scope.Run;
    FLastError.clear();
    static constexpr TExportTexts Texts{TaperMessages::OggStarted, TaperMessages::OggFinished,
                                        TaperMessages::OggError};
    return Export(run, Texts, recording, target, ".ogg", intermediate,
                  [&](const TWav&, const std::string& output) {
                      // Made on the calling thread, so that thread's message pump delivers the
                      // progress, and kept until the writer has finished posting to it.
                      const TProgressWindow progress(*this, run);
                      // Worker thread.
                      ConvertWaveToOgg(recording.File, output,
                                       [&progress, &run](TComponent* sender) {
                                           auto* writer = static_cast<TACSOutput*>(sender);
                                           // An abandoned run has nobody to report to, so the
                                           // writer is told to stop; Export then sees the same
                                           // flag and skips the copy.
                                           if (run.Abandoned) {
                                               writer->Stop();
                                           } else {
                                               // Posted instead of calling Progress here, which
                                               // would run the OnProgress handler on the worker
                                               // thread.
                                               progress.Post(writer->Progress());
                                           }
                                       });
                      // Must come before the window is destroyed, or the last percentages would be
                      // lost. A handler run here may still abandon the export, which Export tests
                      // next.
                      TProgressWindow::Drain();
                  });
}

#pragma once

#include "audio/LameCoder.h"
#include "audio/Lame_dll.h"
#include "recorder/TaperMessages.h"
#include "recorder/TaperResult.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The bitrates (kbit/s) of MPEG-1 Layer III; any other asked for gives the default.
inline constexpr std::array<int32_t, 14> Mp3Bitrates{32,  40,  48,  56,  64,  80,  96,
                                                     112, 128, 160, 192, 224, 256, 320};
inline constexpr int32_t DefaultMp3Bitrate = 128;

int32_t Mp3BitrateOrDefault(int32_t bitrate);
// "LOW", "HIGH" and "VOICE" in any case; every other text is the normal quality.
MPEG_QUALITY Mp3QualityFromText(std::string_view quality);

// The recording an export reads. The encoding takes rate and channels from the file itself, so
// a file brought in from elsewhere keeps its speed; the MP3 export also refuses a recorder whose
// sample width setting is not 16 bits, as the recorder always has.
struct TTaperRecording {
    std::string File;
    int32_t BitsPerSample = 16;
};

// The recorder's MP3 and Ogg Vorbis export, shared by the script calls and the command line.
// Host thread: both calls block until the file is written, letting window messages run meanwhile.
// Each encodes into an intermediate file and replaces the target only with a complete encoding:
// a failed export leaves the target and the recording as they were and no intermediate behind.
class TTaperExport {
public:
    // The encoder library is looked for at `libraryPath` (by default beside the module).
    explicit TTaperExport(std::string libraryPath = LameLibraryPath());
    // An export still waiting in the message loop (a handler run there destroyed the exporter)
    // calls nothing of it any more and answers 0 without writing the target.
    ~TTaperExport();
    TTaperExport(const TTaperExport&) = delete;
    TTaperExport& operator=(const TTaperExport&) = delete;

    // Texts for the message window; the recorder passes them on in authoring mode only.
    std::function<void(std::string_view text)> Narrate;
    // Percent done (-1 for an Ogg input that cannot tell its size), in the order reached; always
    // on the host thread, and never once the exporter is gone.
    std::function<void(int32_t percent)> OnProgress;

    // Loads the encoder library unless it was found before; once found it stays found.
    void CheckEncoder();
    bool EncoderFound() const { return FEncoderFound; }

    // Sets a coder up as the MP3 export does: the sample rate, a valid bitrate (else 128), the
    // quality text, constant bitrate, neither copyright nor original, mono for one channel and
    // plain stereo otherwise, CRC on.
    static void SetUpCoder(TLameCoder& coder, uint32_t sampleRate, int32_t channels,
                           int32_t bitrate, std::string_view quality);

    // Encodes the recording into `intermediate` (by default the recording's name with ".mp3"),
    // then copies that to `target` and removes it. 1 when the encoding ran to its end and the
    // target holds it, else 0 (no library, a recorder not set to 16 bits, a file that is not
    // 16-bit PCM, an error of the coder, a target that cannot be written).
    TTaperResult SaveToMp3(const TTaperRecording& recording, std::string_view target,
                           int32_t bitrate, std::string_view quality,
                           std::optional<std::string> intermediate = std::nullopt);
    // The same for Ogg Vorbis (by default through the recording's name with ".ogg"), with the
    // writer's defaults; the bitrate, which the script call passes, has no effect.
    TTaperResult SaveToOgg(const TTaperRecording& recording, std::string_view target,
                           int32_t bitrate, std::optional<std::string> intermediate = std::nullopt);

    // The message of the error that made the last export answer 0 (empty when none did).
    const std::string& LastError() const { return FLastError; }

private:
    // One export in progress, on the exporting call's stack; exports can nest through the
    // handlers that run while one waits.
    struct TRun {
        TRun* Outer = nullptr;
        // How many exports wait around this one.
        int Depth = 0;
        // Set on the host thread, read on the Ogg writer's worker too.
        std::atomic<bool> Abandoned{false};
    };
    class TRunScope;
    class TProgressWindow;
    // What an export says when it starts, finishes and fails.
    struct TExportTexts {
        std::string_view Started;
        std::string_view Finished;
        std::string_view Error;
    };

    template <class TEncode>
    TTaperResult Export(const TRun& run, const TExportTexts& texts,
                        const TTaperRecording& recording, std::string_view target,
                        std::string_view extension, const std::optional<std::string>& intermediate,
                        TEncode&& encode);

    void Say(const TRun& run, std::string_view text) const;
    void Progress(const TRun& run, int32_t percent) const;

    std::string LibraryPath;
    bool FEncoderFound = false;
    std::string FLastError;
    TRun* FRuns = nullptr;
};

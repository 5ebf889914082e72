#pragma once

#include "audio/LameCoder.h"
#include "audio/Lame_dll.h"
#include "recorder/TaperMessages.h"
#include "recorder/TaperResult.h"

#include <array>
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

// The recording an export reads: a PCM WAV file and the recorder's settings for it.
struct TTaperRecording {
    std::string File;
    uint32_t SampleRate = 44100;
    int32_t Channels = 1;
    int32_t BitsPerSample = 16;
};

// The recorder's MP3 and Ogg Vorbis export. Host thread: both calls block until the file is
// written, letting window messages run meanwhile.
class TTaperExport {
public:
    // The encoder library is looked for at `libraryPath` (by default beside the module).
    explicit TTaperExport(std::string libraryPath = LameLibraryPath());

    // Texts for the message window; the recorder passes them on in authoring mode only.
    std::function<void(std::string_view text)> Narrate;
    // Percent done (-1 for an Ogg input that cannot tell its size); always on the host thread.
    std::function<void(int32_t percent)> OnProgress;

    // Loads the encoder library unless it was found before; once found it stays found.
    void CheckEncoder();
    bool EncoderFound() const { return FEncoderFound; }

    // Sets a coder up as the MP3 export does: the recording's rate, a valid bitrate (else 128),
    // the quality text, constant bitrate, neither copyright nor original, mono for one channel
    // and plain stereo otherwise, CRC on.
    static void SetUpCoder(TLameCoder& coder, const TTaperRecording& recording, int32_t bitrate,
                           std::string_view quality);

    // Encodes the recording into `intermediate` (by default the recording's name with ".mp3"),
    // copies that to `target` and removes it. 1 when the encoding ran to its end, else 0 (no
    // library, a recording that is not 16-bit, or an error of the coder).
    TTaperResult SaveToMp3(const TTaperRecording& recording, std::string_view target,
                           int32_t bitrate, std::string_view quality,
                           std::optional<std::string> intermediate = std::nullopt);
    // Encodes the recording's WAV file with the Ogg writer's defaults; the bitrate, which the
    // script call passes, has no effect. 1 when the encoding ran to its end, else 0.
    TTaperResult SaveToOgg(const TTaperRecording& recording, std::string_view target,
                           int32_t bitrate);

    // The message of the error that made the last export answer 0 (empty when none did).
    const std::string& LastError() const { return FLastError; }

private:
    void Say(std::string_view text) const;

    std::string LibraryPath;
    bool FEncoderFound = false;
    std::string FLastError;
};

// Exports arbitrary bytes as the recorder exports its recording: its format as the model reads
// it, then the Ogg Vorbis writer reading the WAV file to its end. (The MP3 coder's library
// cannot be loaded into a sanitized fuzzing build.)
#include "audio/UWav.h"
#include "fuzz/FuzzFile.h"
#include "recorder/TaperExport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source = FuzzFile(std::span(data, size));
    TWav wav;
    try {
        wav.LoadFromFile(source, false);
    } catch (const EWavError&) {
        return 0;
    }
    const TTaperRecording recording{source, wav.Format.SamplesPerSec, wav.Format.Channels,
                                    wav.Format.BitsPerSample};
    TTaperExport exporter;
    exporter.SaveToOgg(recording, FuzzPath("export.ogg"), 0);
    return 0;
}

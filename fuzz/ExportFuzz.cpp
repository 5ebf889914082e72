// Exports arbitrary bytes as the recorder exports a recording to Ogg Vorbis: the writer reads the
// WAV file to its end, taking rate and channels from the file itself. (The MP3 coder's library
// cannot be loaded into a sanitized fuzzing build.)
#include "fuzz/FuzzFile.h"
#include "recorder/TaperExport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzFiles files;
    const TTaperRecording recording{.File = files.Write("in.wav", std::span(data, size)),
                                    .BitsPerSample = 16};
    TTaperExport exporter;
    exporter.SaveToOgg(recording, files.Path("export.ogg"), 0);
    return 0;
}

// The recorder's export as its script calls run it, for bench/encoders.sh to time beside the
// command line and the peer encoders: the recording is encoded through an intermediate file
// beside it, then copied to the target.
//
//   bench_taper_export mp3|ogg RECORDING TARGET

#include "recorder/TaperExport.h"

#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 4 || (std::string_view(argv[1]) != "mp3" && std::string_view(argv[1]) != "ogg")) {
        std::cerr << "usage: bench_taper_export mp3|ogg RECORDING TARGET\n";
        return 2;
    }
    TTaperExport exporter;
    const TTaperRecording recording{argv[2]};
    const TTaperResult result = std::string_view(argv[1]) == "mp3"
                                    ? exporter.SaveToMp3(recording, argv[3], 128, "NORMAL")
                                    : exporter.SaveToOgg(recording, argv[3], 128000);
    if (result != TTaperResult::Boolean(true)) {
        std::cerr << "bench_taper_export: " << exporter.LastError() << '\n';
        return 1;
    }
    return 0;
}

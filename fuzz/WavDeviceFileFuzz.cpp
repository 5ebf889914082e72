// Opens arbitrary bytes the way a script has the wave-audio device open a file for playback.
#include "fuzz/FuzzFile.h"
#include "platform/Mci.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzFiles files;
    const std::string open =
        "open \"" + files.Write("in.wav", std::span(data, size)) + "\" type waveaudio alias F";
    if (mciSendStringA(open.c_str(), nullptr, 0, nullptr) == 0) {
        char reply[256];
        mciSendStringA("set F time format bytes", nullptr, 0, nullptr);
        mciSendStringA("status F length", reply, sizeof reply, nullptr);
        mciSendStringA("seek F to end", nullptr, 0, nullptr);
        mciSendStringA("close F", nullptr, 0, nullptr);
    }
    return 0;
}

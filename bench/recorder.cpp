// The recorder's own cost, driven through the host and the module's entry points as a movie
// drives it, recording the built-in signal.
//
//   bench_recorder real SECONDS FILE     records SECONDS on the real clock, letting messages
//                                        run as the host's idle loop does; prints the process
//                                        CPU seconds spent and the wall seconds
//   bench_recorder virtual SECONDS FILE  the same on the virtual clock; prints the wall
//                                        seconds the whole recording took
// Both save the recording to FILE, 44100 Hz 16-bit, mono or, with a last argument "stereo",
// stereo.

#include "host/Host.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr TGUID TaperClassID = MakeGUID("{D65F7780-F8DD-4148-8EBF-69EE807B0A9B}");

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class TRecorder {
public:
    TRecorder(THost& host, IXtraAsset* asset) : Host(host), Asset(asset) {}
    ~TRecorder() { Asset->Release(); }

    void Set(const char* property, const host::TValue& value) {
        THostValues& values = Host.Values();
        const TMoaMmValue made = values.Make(value);
        Asset->SetProp(values.Symbol(property), &made);
        values.ReleaseValue(made);
    }

    void Call(const char* method, const std::vector<host::TValue>& arguments = {}) {
        THostValues& values = Host.Values();
        std::vector<TMoaMmValue> array{values.Make(host::TValue::Symbol("member"))};
        for (const host::TValue& argument : arguments)
            array.push_back(values.Make(argument));
        TMoaMmValue result{};
        Asset->CallFunction(values.Symbol(method), int32_t(array.size()), array.data(), &result);
        if (THostValues::HandleOf(result) != 0)
            values.ReleaseValue(result);
        for (const TMoaMmValue& value : array)
            values.ReleaseValue(value);
    }

private:
    THost& Host;
    IXtraAsset* Asset;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "stereo")) {
        std::fprintf(stderr, "usage: bench_recorder real|virtual SECONDS FILE [stereo]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int64_t milliseconds = std::stoll(argv[2]) * 1000;
    platform::UseVirtualClock(mode == "virtual");
    THost host;
    host.LoadModule(std::string(QUILLON_BIN_DIR) + "/QuillonTaper.so");
    IXtraAsset* asset = nullptr;
    if (host.CreateInstance(TaperClassID, IID_IXtraAsset, reinterpret_cast<void**>(&asset)) !=
        ResultOk) {
        std::fprintf(stderr, "no recorder\n");
        return 1;
    }
    {
        TRecorder recorder(host, asset);
        if (argc == 5) {
            recorder.Set("AudioChannel", host::TValue::String("stereo"));
        }
        const double cpu = CpuSeconds();
        const double wall = WallSeconds();
        recorder.Call("StartRecord");
        const int64_t end = platform::ClockNow() + milliseconds;
        while (platform::ClockNow() < end) {
            if (platform::ProcessMessages() == 0 && platform::IsVirtualClock())
                platform::AdvanceClockTo(end);
        }
        recorder.Call("Stop");
        recorder.Call("SaveRecordToFile", {host::TValue::String(argv[3])});
        std::printf("%.6f %.6f\n", CpuSeconds() - cpu, WallSeconds() - wall);
    }
    host.CloseModules();
    return 0;
}

// The recorder's export as a movie script calls it, for bench/encoders.sh to time beside the
// command line and the peer encoders: the module loaded by the host, a recorder member that
// loads the WAV file as its recording (LoadFromFile), then SaveRecordToMp3 or SaveRecordToOgg
// through the host's call path.
//
//   bench_encoders MODULE mp3|ogg WAV TARGET

#include "host/Host.h"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr TGUID TaperClassID = MakeGUID("{D65F7780-F8DD-4148-8EBF-69EE807B0A9B}");

int32_t Call(THost& host, IXtraAsset* member, std::string_view method, std::string_view path) {
    THostValues& values = host.Values();
    const std::vector<TMoaMmValue> arguments{values.Make(host::TValue::Symbol("member")),
                                             values.Make(host::TValue::String(path))};
    TMoaMmValue answer{};
    const TResult code = member->CallFunction(values.Symbol(method), int32_t(arguments.size()),
                                              arguments.data(), &answer);
    const host::TValue result = values.Get(answer);
    values.ReleaseValue(answer);
    for (const TMoaMmValue& value : arguments) {
        values.ReleaseValue(value);
    }
    return code == ResultOk && result.AsInteger() != nullptr ? *result.AsInteger() : -1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view kind = argc == 5 ? argv[2] : "";
    if (kind != "mp3" && kind != "ogg") {
        std::cerr << "usage: bench_encoders MODULE mp3|ogg WAV TARGET\n";
        return 2;
    }
    try {
        THost host;
        host.LoadModule(argv[1]);
        IXtraAsset* member = nullptr;
        if (host.CreateInstance(TaperClassID, IID_IXtraAsset, reinterpret_cast<void**>(&member)) !=
            ResultOk) {
            std::cerr << "bench_encoders: no recorder member\n";
            return 1;
        }
        const bool loaded = Call(host, member, "LoadFromFile", argv[3]) == 1;
        const bool saved =
            loaded &&
            Call(host, member, kind == "mp3" ? "SaveRecordToMp3" : "SaveRecordToOgg", argv[4]) == 1;
        member->Release();
        host.CloseModules();
        if (!saved) {
            std::cerr << "bench_encoders: the export answered 0\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "bench_encoders: " << error.what() << '\n';
        return 1;
    }
}

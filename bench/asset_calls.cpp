// One script property read through the host's call path into an asset (host, IXtraAsset, named
// handler, result) against a direct C++ call of the same handler.
//
//   bench_asset_calls              nanoseconds per call of both, and their difference
//   bench_asset_calls host N       N reads through the host (for an instruction count)
//   bench_asset_calls direct N     N direct handler calls

#include "host/HostAsset.h"
#include "xtra/DXAsset.h"
#include "xtra/DXEntryPoints.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr TGUID AssetID = MakeGUID("{2C8E5D71-94B0-4F3A-8E62-1D7F0B3A9C54}");

class TBenchAsset : public TDXAsset {
public:
    // Chains to the base class's table, so inherited handlers stay reachable beside these three.
    // The local static is built on the first call and shared by all instances.
    static const TDXHandlerTable& NamedHandlers() {
        static const TDXHandlerTable table(&TDXAsset::NamedHandlers(),
                                           {DXHandler<&TBenchAsset::GetTitle>("get_title"),
                                            DXHandler<&TBenchAsset::GetRate>("get_rate"),
                                            DXHandler<&TBenchAsset::GetSpeed>("get_speed")});
        return table;
    }
    void Create() override {
        TDXAsset::Create();
        // The host creates the asset, so this is how DirectCalls gets at the C++ object behind it.
        // A later instance would replace the pointer.
        Made = this;
    }

    void GetTitle(TDXValue& result, bool&) { result.SetString("title"); }
    void GetRate(TDXValue& result, bool&) { result.SetInteger(44100); }
    void GetSpeed(TDXValue& result, bool&) { result.SetInteger(Speed); }

    // The timed property; main compares the host's answer with this 7 before it measures, so
    // change both together.
    int32_t Speed = 7;
    static inline TBenchAsset* Made = nullptr;
};

struct TBench {
    TBench() {
        // The class has to be registered before the asset is created by its ID below.
        RegisterXtraClass<TBenchAsset>(AssetID);
        // The entry points linked into this program are passed directly, so no module file is
        // loaded.
        Host.AddModule("framework", {&DllGetClassInfo, &DllGetClassForm, &DllGetInterface,
                                     &DllGetClassObject, &DllCanUnloadNow});
        Asset = std::make_unique<THostAsset>(Host, AssetID);
        Speed = TMoaMmSymbol(Host.Values().Symbol("speed"));
    }

    void HostReads(long count) {
        for (long i = 0; i < count; ++i) {
            THostAsset::TAnswer answer = Asset->GetProp(Speed);
            benchmark::DoNotOptimize(answer);
        }
    }
    // Runs the same handler on the same object as HostReads, without the host in between. Needs an
    // asset already created, as Made is null until then. Value and flag are reset on each pass so
    // that every call starts from the same state.
    void DirectCalls(long count) {
        TBenchAsset& asset = *TBenchAsset::Made;
        TDXValue& value = asset.ResultObject();
        for (long i = 0; i < count; ++i) {
            bool handled = true;
            value.Clear();
            asset.GetSpeed(value, handled);
            // Makes the compiler treat the result as used; otherwise it could drop the work being
            // timed.
            benchmark::DoNotOptimize(value);
            benchmark::DoNotOptimize(handled);
        }
    }

    // Declared before Asset so that it is destroyed after it: the asset was built on this host.
    THost Host;
    std::unique_ptr<THostAsset> Asset;
    TMoaMmSymbol Speed = 0;
};

// Times seven rounds of 200000 calls and keeps the fastest, since interruptions by other work can
// only lengthen a round. A round of 10 ms comes to 50 ns per call.
template <class Calls>
double NanosecondsPerCall(Calls&& calls) {
    constexpr long Count = 200000;
    double best = 1e30;
    for (int round = 0; round < 7; ++round) {
        const auto start = std::chrono::steady_clock::now();
        calls(Count);
        const auto end = std::chrono::steady_clock::now();
        best =
            std::min(best, std::chrono::duration<double, std::nano>(end - start).count() / Count);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    TBench bench;
    // With a mode and a count the program only runs the calls and prints nothing, which keeps the
    // check and the timing out of an instruction count. An unknown mode exits with 2.
    if (argc == 3) {
        const long count = std::strtol(argv[2], nullptr, 10);
        if (std::strcmp(argv[1], "host") == 0)
            bench.HostReads(count);
        else if (std::strcmp(argv[1], "direct") == 0)
            bench.DirectCalls(count);
        else
            return 2;
        return 0;
    }
    // A failed read might return early and look fast, so the answer is verified before any timing.
    if (bench.Asset->GetProp(bench.Speed).Value != host::TValue::Integer(7)) {
        std::fprintf(stderr, "the property read went wrong\n");
        return 1;
    }
    const double host = NanosecondsPerCall([&](long count) { bench.HostReads(count); });
    const double direct = NanosecondsPerCall([&](long count) { bench.DirectCalls(count); });
    std::printf("property read through the host: %.1f ns per call\n", host);
    std::printf("direct handler call:            %.1f ns per call\n", direct);
    std::printf("host path / direct:             %.1f\n", host / direct);
    return 0;
}

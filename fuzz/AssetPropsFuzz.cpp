// Loads an asset's saved properties from any bytes through the host's props slot: a load either
// succeeds or fails with the read failure, allocates nothing beyond what the bytes carry, and
// leaves no host block or value behind.

#include "host/HostAsset.h"
#include "tests/xtra/FrameworkModule.h"
#include "xtra/DXAsset.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr TGUID AssetID = MakeGUID("{F42B76E9-F5A3-4ACE-AB38-6CD64EEBB4C3}");

// Reads every kind of item the streams carry, and a list whose count comes from the data.
class TFuzzAsset : public TDXAsset {
public:
    static void GetAssetInfo(TDXAssetInfo& info) { info.Symbol = "FuzzAsset"; }

    bool ReadProps(IDXReadStream* stream) override {
        Name = stream->ReadString();
        Flags = stream->ReadByte();
        Version = stream->ReadWord();
        Level = stream->ReadDouble();
        const int32_t count = stream->ReadInteger();
        Items.clear();
        for (int32_t i = 0; i < count; ++i)
            Items.push_back(stream->ReadString());
        uint8_t tail[16];
        stream->ReadBuffer(tail, sizeof tail);
        return Flags != 0xFF;
    }

    std::string Name;
    uint8_t Flags = 0;
    uint16_t Version = 0;
    double Level = 0;
    std::vector<std::string> Items;
};

struct TFuzzHost {
    TFuzzHost() {
        RegisterXtraClass<TFuzzAsset>(AssetID);
        AddFrameworkModule(Host);
        Asset = std::make_unique<THostAsset>(Host, AssetID);
    }

    THost Host;
    std::unique_ptr<THostAsset> Asset;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFuzzHost fuzz;
    const TResult result = fuzz.Asset->LoadProps(std::span(data, size));
    if (result != ResultOk && result != ResultMediaReadFailed)
        std::abort();
    if (fuzz.Host.Values().LiveCount() != 0)
        std::abort();
    return 0;
}

// A member's media as the framework reads them from the host: any bytes as the text media (a
// memory handle of that size) and as the image media (a packed bitmap whose header gives the
// sizes the framework trusts only as far as the block holds them).

#include "host/Host.h"
#include "host/HostMovie.h"
#include "platform/Gdi.h"
#include "tests/xtra/FrameworkModule.h"
#include "xtra/DXMovie.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr TGUID ReaderID = MakeGUID("{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0}");

class TMediaReader : public TDXClass {
public:
    void Create() override {
        TDXClass::Create();
        Made = this;
    }
    static inline TMediaReader* Made = nullptr;
};

struct TWorld {
    TWorld() {
        RegisterXtraClass<TMediaReader>(ReaderID);
        AddFrameworkModule(Host);
        Host.CreateInstance(ReaderID, IID_IXtraBase, reinterpret_cast<void**>(&Base));
        Movie = new THostMovie(Host);
        Member = Movie->AddCast("Internal")->Member(1);
        Member->Name = "m";
        Host.SetActiveMovie(Movie);
        Movie->Release();
    }

    THost Host;
    IXtraBase* Base = nullptr;
    THostMovie* Movie = nullptr;
    THostMember* Member = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TWorld world;
    const std::vector<uint8_t> bytes(data, data + size);
    world.Member->Media[host::SymbolOf("Text")] = {"moaHandle", bytes};
    world.Member->Media[host::SymbolOf("Image")] = {"winDIB", bytes};

    TDXRef<IDXCastMember> member;
    TMediaReader::Made->GetMovie()->GetMemberByName("m", member.Put());
    TDXRef<IDXCastMemberMedia> media;
    member->GetMedia(media.Put());
    std::string text;
    if (!media->GetTextMedia(&text) || (size > 0 && text.size() != size - 1))
        std::abort();
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    if (media->GetImage(&bitmap, &dc, &width, &height)) {
        media->SetImage(bitmap, false);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    if (world.Host.Handles().LiveCount() != 0)
        std::abort();
    return 0;
}

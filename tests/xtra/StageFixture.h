/*
 * Supplies two pairs of asset and sprite classes and a fixture that runs them in a host and checks
 * for leftovers afterwards. An asset class names its sprite class in its info, which decides the
 * sprite that a placed asset gets. The framework creates these objects itself, so test sprites and
 * the newest test asset enter themselves in static Made members, where tests find them. Start
 * registers the classes and then makes the host; a test goes on with NewAsset and NewStage, and
 * Finish takes everything down in the reverse order.
 */
#pragma once

// Asset and sprite classes of the test binary, registered with the framework and reached only
// through the host substitute: its asset call path, its stage and its callbacks.

#include "host/HostAsset.h"
#include "host/HostStage.h"
#include "tests/xtra/FrameworkModule.h"
#include "xtra/DXSprite.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace stage_test {

inline constexpr TGUID AssetID = MakeGUID("{159BDFE4-A9A9-4FA0-AE89-5718D1C99C1E}");
inline constexpr TGUID FixedAssetID = MakeGUID("{11A27467-C219-435C-B7F9-683A0AB4EBFE}");
inline constexpr TGUID SpriteID = MakeGUID("{E25D7C5D-28D6-48AD-910A-CD1F84E8C9AD}");
inline constexpr TGUID BufferedSpriteID = MakeGUID("{9A0F844C-0144-4C58-BBF9-4AEF670411BC}");

inline constexpr COLORREF SpriteFill = RGB(200, 0, 0);
inline constexpr COLORREF SpriteText = RGB(0, 0, 255);
inline constexpr const char* SpriteLabel = "Hi";

// A method name longer than the 63 characters a symbol's name keeps.
inline constexpr std::string_view LongMethod =
    "recurse_under_a_name_that_runs_on_past_the_sixty_three_characters_kept";
// A handler is registered under the first 63 characters. A shorter name would be cut to itself and
// would show nothing about the cutting.
static_assert(LongMethod.size() > 63);

// A sprite without capabilities: it fills its rectangle, writes a centred label, and records
// what reaches it.
class TTestSprite : public TDXSprite {
public:
    // The brush is deleted after use because Finish compares the count of GDI objects. Transparent
    // mode keeps the fill between the letters, and DT_VCENTER takes effect only together with
    // DT_SINGLELINE.
    void Paint(HDC dc, const RECT& rect) override {
        const HBRUSH brush = CreateSolidBrush(SpriteFill);
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
        SetTextColor(dc, SpriteText);
        SetBkMode(dc, TRANSPARENT);
        RECT area = rect;
        DrawTextA(dc, SpriteLabel, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ++Paints;
    }
    void MouseDown(bool alternate, int32_t x, int32_t y, bool& handled) override {
        Note("down", alternate, x, y);
        handled = true;
    }
    // The hook runs before the flag is cleared, so what it sends to the movie comes ahead of the
    // unhandled mouseUp. The hook may also take the sprite off the stage.
    void MouseUp(bool alternate, int32_t x, int32_t y, bool& handled) override {
        Note("up", alternate, x, y);
        if (OnMouseUp)
            OnMouseUp(*this);
        handled = false;
    }
    void MouseUpOutside(bool alternate, int32_t x, int32_t y, bool&) override {
        Note("outside", alternate, x, y);
    }
    void KeyDown(int32_t key, uint8_t modifiers, int32_t key2, bool& handled) override {
        Events.push_back("key " + std::to_string(key) + " " + std::to_string(modifiers) + " " +
                         std::to_string(key2));
        handled = true;
    }
    void Activated(bool&) override { ++Activations; }
    void HostEvent15(bool&) override { ++Frames; }
    void HostEvent16() override { Events.push_back("end"); }

    static const TDXHandlerTable& NamedHandlers() {
        static const TDXHandlerTable table(&TDXSprite::NamedHandlers(),
                                           {DXHandler<&TTestSprite::Ping>("ping"),
                                            DXHandler<&TTestSprite::GetLabel>("get_label")});
        return table;
    }

    // Entered after the base's Create has run, so tests find a sprite that is set up. The
    // destructor takes it out again, and Finish expects the list to be empty.
    void Create() override {
        TDXSprite::Create();
        Made.push_back(this);
    }
    ~TTestSprite() override { std::erase(Made, this); }

    int Paints = 0;
    int Activations = 0;
    int Frames = 0;
    std::vector<std::string> Events;
    std::function<void(TTestSprite&)> OnMouseUp;
    // The sprites alive now, oldest first.
    static inline std::vector<TTestSprite*> Made;

private:
    void Ping(IDXArgList*, TDXValue& result, bool&) { result.SetInteger(1); }
    void GetLabel(TDXValue& result, bool&) { result.SetString(SpriteLabel); }
    void Note(const char* what, bool alternate, int32_t x, int32_t y) {
        Events.push_back(std::string(what) + (alternate ? " alt " : " ") + std::to_string(x) + " " +
                         std::to_string(y));
    }
};

// A sprite that paints through the off-screen buffer and has every capability bit.
class TBufferedSprite : public TDXSprite {
public:
    static void GetSpriteCaps(uint8_t& caps) {
        caps = SpriteCapBit0 | SpriteCapBit1 | SpriteCapBufferedPaint | SpriteCapBit3;
    }
    void Paint(HDC dc, const RECT& rect) override {
        // Halved in whole numbers from rect.left, so a width of 50 gives 25 painted columns. The
        // right half is left alone and shows the background.
        const RECT left{rect.left, rect.top, rect.left + (rect.right - rect.left) / 2, rect.bottom};
        const HBRUSH brush = CreateSolidBrush(RGB(0, 160, 0));
        FillRect(dc, &left, brush);
        DeleteObject(brush);
        PaintedOn = rect;
    }
    RECT PaintedOn{};
};

// An asset with automatic sizing, events, named handlers and saved properties.
class TTestAsset : public TDXAsset {
public:
    static void GetAssetInfo(TDXAssetInfo& info) {
        info.Symbol = "TestAsset";
        info.DisplayName = "Test Asset";
        info.SpriteClass = &TDXClassOf<TTestSprite>::Instance;
        if (info.Events) {
            TDXRef<IDXAwEvent> clicked;
            info.Events->Add("Clicked", "a click", clicked.Put());
            TDXRef<IDXAwEvent> same;
            clicked->AddParam("x", vkInteger, same.Put());
            same->AddParam("name", vkString, nullptr);
            info.Events->Add("Done", "", nullptr);
        }
    }
    // Lookups ignore the case of these names. Recurse is listed a second time under the part of
    // LongMethod that a symbol keeps, because a call by the full name arrives cut to 63
    // characters.
    static const TDXHandlerTable& NamedHandlers() {
        static const TDXHandlerTable table(
            &TDXAsset::NamedHandlers(),
            {DXHandler<&TTestAsset::GetSpeed>("get_Speed"),
             DXHandler<&TTestAsset::SetSpeed>("SET_speed"),
             DXHandler<&TTestAsset::GetSecret>("get_secret"),
             DXHandler<&TTestAsset::Twice>("twice"), DXHandler<&TTestAsset::Decline>("decline"),
             DXHandler<&TTestAsset::Recurse>("recurse"),
             DXHandler<&TTestAsset::Recurse>(LongMethod.substr(0, 63))});
        return table;
    }

    // Comes into play when no named handler answers. A symbol other than title leaves the flag
    // untouched, so the read stays unhandled.
    void GetProperty(TMoaMmSymbol symbol, TDXValue& value, bool& handled) override {
        if (symbol == Symbol("title")) {
            value.SetString(Title);
            handled = true;
        }
    }
    void SetProperty(TMoaMmSymbol symbol, TDXValue&, bool&) override {
        Fallbacks.push_back(Name(symbol));
    }
    // Notes each method that gets this far but answers just decline, whose named handler has
    // cleared the flag. The argument count as result shows that the fallback's answer is the one
    // used.
    void CallMethod(TMoaMmSymbol method, TDXArgList& arguments, TDXValue& result,
                    bool& handled) override {
        Fallbacks.push_back(Name(method));
        if (Name(method) == "decline") {
            result.SetInteger(arguments.Count());
            handled = true;
        }
    }
    void AdjustWidth(int32_t& width) override { width = std::min(width, 500); }
    // Leaves the DC in XOR mode and then throws, so the caller meets a changed mode and a failure
    // together. RopWhilePainting is read first and holds the mode the DC came with. The brush has
    // to be deleted before the throw, as nothing after it runs.
    void PaintImage(HDC dc, const RECT& rect) override {
        RopWhilePainting = GetROP2(dc);
        SetROP2(dc, R2_XORPEN);
        const HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
        throw std::runtime_error("painted, then failed");
    }
    int32_t RopWhilePainting = 0;

    // ReadProps must read in this same order: with tags a and b the stream holds title, speed, 2,
    // a, b. A refusal is told after everything has been written.
    bool WriteProps(IDXWriteStream* stream) override {
        stream->WriteString(Title);
        stream->WriteInteger(Speed);
        stream->WriteInteger(int32_t(Tags.size()));
        for (const std::string& tag : Tags)
            stream->WriteString(tag);
        return !RefuseWrites;
    }
    bool ReadProps(IDXReadStream* stream) override {
        Title = stream->ReadString();
        Speed = stream->ReadInteger();
        const int32_t count = stream->ReadInteger();
        // Tags read from the stream replace those the asset already has instead of adding to them.
        Tags.clear();
        for (int32_t i = 0; i < count; ++i)
            Tags.push_back(stream->ReadString());
        return true;
    }
    bool WriteMedia(IDXWriteStream* stream) override {
        stream->WriteDouble(Level);
        return true;
    }
    bool ReadMedia(IDXReadStream* stream) override {
        Level = stream->ReadDouble();
        return true;
    }

    void Create() override {
        TDXAsset::Create();
        Made = this;
    }

    std::string Title = "untitled";
    int32_t Speed = 0;
    std::vector<std::string> Tags;
    double Level = 0.5;
    bool RefuseWrites = false;
    std::vector<std::string> Fallbacks;
    int RecursiveEntries = 0;
    // The method the recursing handler calls on itself.
    std::string RecurseWith = "recurse";
    TResult InnermostResult = ResultOk;
    // The host's handle on this asset, for handlers that call back through the host.
    THostAsset* Self = nullptr;
    static inline TTestAsset* Made = nullptr;

private:
    TMoaMmSymbol Symbol(const char* name) { return NewSymbolManager()->GetSymbol(name); }
    std::string Name(TMoaMmSymbol symbol) {
        return DXSymbolName(GetValueInterface().Get(), symbol);
    }
    void GetSpeed(TDXValue& result, bool&) { result.SetInteger(Speed); }
    void SetSpeed(TDXValue& value, bool&) { Speed = value.GetInteger(); }
    void GetSecret(TDXValue& result, bool&) { result.SetString("secret"); }
    // A missing first argument leaves the reference empty and gives 0; an argument of 4 gives 8.
    void Twice(IDXArgList* arguments, TDXValue& result, bool&) {
        TDXRef<IDXValue> first;
        arguments->Item(0, first.Put());
        result.SetInteger(first ? first->GetInteger() * 2 : 0);
    }
    void Decline(IDXArgList*, TDXValue&, bool& handled) { handled = false; }
    // Calls back through the host with no stop of its own, so it goes on until a call is refused.
    // The deepest entry sees that refusal and keeps it in InnermostResult, while the outer ones
    // get a normal answer. Results are set on the way back, when RecursiveEntries has its final
    // count, so each level answers the same number.
    void Recurse(IDXArgList*, TDXValue& result, bool&) {
        ++RecursiveEntries;
        const THostAsset::TAnswer inner = Self->Call(RecurseWith);
        if (inner.Result != ResultOk)
            InnermostResult = inner.Result;
        result.SetInteger(RecursiveEntries);
    }
};

// An asset that sizes itself (Caps bit 5), has no events and a buffered sprite.
class TFixedAsset : public TDXAsset {
public:
    static void GetAssetInfo(TDXAssetInfo& info) {
        info.Symbol = "FixedAsset";
        info.DisplayName = "Fixed";
        info.Caps = 0x29;
        info.DefaultWidth = 96;
        info.DefaultHeight = 32;
        info.SpriteClass = &TDXClassOf<TBufferedSprite>::Instance;
    }
    // Accepts a write to whatever property is named and keeps the symbols in order of arrival.
    void SetProperty(TMoaMmSymbol symbol, TDXValue& value, bool& handled) override {
        Writes.push_back(symbol);
        Last = value.GetInteger();
        handled = true;
    }
    std::vector<TMoaMmSymbol> Writes;
    int32_t Last = 0;
};

// A host with the test classes registered, checked for leaks at the end of every test.
class StageTest : public testing::Test {
protected:
    void SetUp() override { Start(THostMode::Player); }

    // A test may call this again to change the mode. The running host is finished first, so
    // references from NewAsset and NewStage are dead afterwards.
    void Start(THostMode mode) {
        Finish();
        UnloadClassRegistry();
        RegisterXtraClass<TTestAsset>(AssetID);
        RegisterXtraClass<TFixedAsset>(FixedAssetID);
        RegisterXtraClass<TTestSprite>(SpriteID);
        RegisterXtraClass<TBufferedSprite>(BufferedSpriteID);
        // Taken before the host exists, so GDI objects that the host itself leaves behind are
        // noticed too.
        GdiBaseline = platform::GdiObjectCount();
        Host = std::make_unique<THost>(mode);
        AddFrameworkModule(*Host);
    }

    void TearDown() override { Finish(); }

    // Does nothing without a host, as on the first Start. Live values and reports are read while
    // the host exists; framework and GDI objects are counted once it is gone, when nothing of the
    // test may remain.
    void Finish() {
        if (!Host)
            return;
        Stage.reset();
        Assets.clear();
        Host->CloseModules();
        EXPECT_EQ(Host->Values().LiveCount(), 0u);
        EXPECT_TRUE(Host->Reports().empty()) << testing::PrintToString(Host->Reports());
        Host.reset();
        EXPECT_EQ(LiveObjectCount(), 0);
        EXPECT_EQ(platform::GdiObjectCount(), GdiBaseline);
        EXPECT_TRUE(TTestSprite::Made.empty());
        UnloadClassRegistry();
    }

    // Assets are allocated one by one, so the returned reference stays good when the vector grows.
    THostAsset& NewAsset(const TGUID& id = AssetID) {
        auto& asset = Assets.emplace_back(std::make_unique<THostAsset>(*Host, id));
        // Made is set by TTestAsset alone; for another id it could be null or point to an older
        // asset.
        if (id == AssetID)
            TTestAsset::Made->Self = asset.get();
        return *asset;
    }
    // Replaces an earlier stage, so references to that one end here.
    THostStage& NewStage(int32_t width = 120, int32_t height = 80) {
        Stage = std::make_unique<THostStage>(*Host, width, height);
        Stage->Scripts().RecordCalls(true);
        return *Stage;
    }

    std::unique_ptr<THost> Host;
    std::vector<std::unique_ptr<THostAsset>> Assets;
    std::unique_ptr<THostStage> Stage;
    int32_t GdiBaseline = 0;
};

} // namespace stage_test

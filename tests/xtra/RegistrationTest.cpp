// Registration: what the host's registry holds after the module's registration class described
// classes of every kind, and module-level start and stop.

#include "host/Host.h"
#include "host/HostScriptXtra.h"
#include "platform/Modules.h"
#include "platform/Resources.h"
#include "tests/xtra/FrameworkModule.h"
#include "xtra/DXAsset.h"
#include "xtra/DXPropertyPage.h"
#include "xtra/DXRegister.h"
#include "xtra/DXScript.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The fixture pairs each of these with a class in SetUp. Entries in the host's registry are looked
// up by class ID together with interface ID, so one class can own several entries.
constexpr TGUID DeckID = MakeGUID("{1C0FFEE0-0000-4000-8000-000000000001}");
constexpr TGUID DeckSpriteID = MakeGUID("{1C0FFEE0-0000-4000-8000-000000000002}");
constexpr TGUID PageID = MakeGUID("{1C0FFEE0-0000-4000-8000-000000000003}");
constexpr TGUID PainterID = MakeGUID("{1C0FFEE0-0000-4000-8000-000000000004}");
constexpr TGUID WipeID = MakeGUID("{1C0FFEE0-0000-4000-8000-000000000005}");
constexpr TGUID PlayerID = MakeGUID("{1C0FFEE0-0000-4000-8000-000000000006}");
constexpr TGUID OldScriptID = MakeGUID("{1C0FFEE0-0000-4000-8000-000000000007}");
constexpr TGUID ToolID = MakeGUID("{1C0FFEE0-0000-4000-8000-000000000008}");
constexpr TGUID StarterID = MakeGUID("{1C0FFEE0-0000-4000-8000-000000000009}");
// SetUp registers the class of this ID last, yet its entry is expected first in the registry.
constexpr TGUID RegisterID = MakeGUID("{636485D6-F2BA-422E-801C-E59518440770}");

// Icons of the painter, one byte apart in size.
const uint8_t PaintIcon[] = {1, 2, 3, 4, 5};
// Four bytes against the colour icon's five, so a mix-up of the two icons shows in the length as
// well as in the content.
const uint8_t PaintIconBW[] = {6, 7, 8, 9};

// The program's resources for the test's length: the module's own (kept and given back), and
// the painter's icons.
class TTestIcons {
public:
    // Collects the module's own entries before anything is replaced, then registers them again
    // together with the two test icons. The fixture holds one of these as a member, so this runs
    // before SetUp and each test gets a fresh set.
    TTestIcons() {
        // A name is either text or an integer ID that MAKEINTRESOURCEA packs into the pointer, so
        // it is passed on as it stands and must not be read as a string here.
        for (const auto& [type, name] :
             {std::pair(RT_BITMAP, "DXLIB_ICON"), std::pair(RT_BITMAP, MAKEINTRESOURCEA(101)),
              std::pair(RT_BITMAP, MAKEINTRESOURCEA(102)),
              std::pair(RT_VERSION, MAKEINTRESOURCEA(1))}) {
            const HRSRC found = FindResourceA(ThisModule(), name, type);
            // A resource the module lacks is left out, so Own holds only entries with data behind
            // them.
            if (found != nullptr)
                Own.push_back(
                    {type, name,
                     static_cast<const uint8_t*>(LockResource(LoadResource(ThisModule(), found))),
                     SizeofResource(ThisModule(), found)});
        }
        // A copy, so that Own stays free of the test icons and the destructor can hand back
        // exactly what was found.
        std::vector<platform::TResourceEntry> all = Own;
        // TPainter names only "PAINT". The "_BW" entry is reached through that suffix and is
        // expected under the key BWIcon.
        all.push_back({RT_BITMAP, "PAINT", PaintIcon, sizeof PaintIcon});
        all.push_back({RT_BITMAP, "PAINT_BW", PaintIconBW, sizeof PaintIconBW});
        platform::RegisterResources(ThisModule(), all);
    }
    ~TTestIcons() { platform::RegisterResources(ThisModule(), Own); }

private:
    std::vector<platform::TResourceEntry> Own;
};

// The asset that fills in every text. Its symbol "Deck" turns up again in the path of TDeckPage,
// and it names no icon, so the module's own one is announced for it.
class TDeck : public TDXClass {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::Asset;
    static void GetAssetInfo(TDXAssetInfo& info) {
        info.Symbol = "Deck";
        info.DisplayName = "Tape Deck";
        info.DisplayCategory = "Sound";
        // The announced value is not this number: 0x29 here is expected as 0x32 under assetCaps.
        info.Caps = 0x29;
    }
};

// Registered like the others but expected to get no entry, which is why the list of entries goes
// from DeckID straight to PageID.
class TDeckSprite : public TDXClass {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::Sprite;
};

class TDeckPage : public TDXPropertyPage {
public:
    static void GetPageInfo(TDXPropertyPageInfo& info) {
        // The page refers to its asset by class descriptor, not by ID or text. The registered path
        // "member\nDeck" takes its second line from the symbol that TDeck gives.
        info.AssetClass = &TDXClassOf<TDeck>::Instance;
    }
};

class TPainter : public TDXClass {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::Asset;
    // Leaves both display texts alone and sets the icon name and the Shockwave flag, the two
    // things TDeck leaves at their defaults.
    static void GetAssetInfo(TDXAssetInfo& info) {
        info.Symbol = "Painter";
        info.IconName = "PAINT";
        info.Caps = 0x7F;
        info.SafeForShockwave = false;
    }
};

// A transition describes itself in two steps, the asset part and the transition part, and both end
// up as keys of one IID_IXtraAsset entry.
class TWipe : public TDXClass {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::TransitionAsset;
    static void GetAssetInfo(TDXAssetInfo& info) {
        info.Symbol = "Wipe";
        info.Caps = 0xFF;
    }
    static void GetTransitionInfo(TDXTransitionInfo& info) {
        info.A = 1;
        info.C = 1;
        info.D = 1;
        // Duration and chunk size are announced unchanged, as 500 and 8, each under a key of its
        // own.
        info.DefaultDuration = 500;
        info.DefaultChunkSize = 8;
    }
};

class TPlayer : public TDXScript {
public:
    static void DefineFunctions(TDXScriptInfo& info) {
        info.XtraName = "Player";
        // Has no effect, because this class also declares a function: the announced table is built
        // from XtraName and the declarations, and the text "ignored" appears nowhere in it.
        info.MsgTable = "ignored";
        TDXRef<IDXScriptFunction> play;
        // The new function comes back through Put so that the next line can add a parameter to it.
        info.Functions->AddStarFunction("play", "starts", play.Put());
        // The parameter's own object is not needed, so it goes into a temporary reference that
        // lets go of it at the end of the statement.
        play->AddParam("speed", vkInteger, TDXRef<IDXScriptFunction>().Put());
    }
    // Answers the index it was called with, which lets a test see which method the host picked
    // from the table. "play" follows "new" and "forget" there, so a call to it gives 2.
    void CallFunction(int32_t index, IDXArgList*, IDXValue* result) override {
        result->SetInteger(index);
    }
};

// The counterpart of TPlayer: it declares no functions and supplies a finished table, which is
// announced word for word.
class TOldScript : public TDXScript {
public:
    static void DefineFunctions(TDXScriptInfo& info) {
        info.MsgTable = "xtra Old\nnew object me\n";
        info.SafeForShockwave = false;
    }
};

// A tool leaves traces in two places, its own entry and a "DXRC_Brush" key in the registration
// class's entry, the latter formed from the display name.
class TBrush : public TDXClass {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::Tool;
    static void GetToolInfo(TDXToolInfo& info) {
        info.DisplayName = "Brush";
        info.DisplayCategory = "Tools";
    }
};

// Kept outside TStarter because the framework creates the instances and the test never holds one
// as a TStarter. SetUp sets both counters back to zero.
int Initialized = 0;
int Finalized = 0;

class TStarter : public TDXInitializer {
public:
    void Initialize() override { ++Initialized; }
    void Finalize() override { ++Finalized; }
};

// Read when registration ends, so a test must set it before Start to affect the host's own
// registration.
bool Decline = false;

class TRegistration : public TDXRegister {
public:
    // Answering false turns the result of the whole registration into ResultFailed, but the
    // entries made up to then stay in the registry.
    bool AfterRegister() override { return !Decline; }
};

// A registrar that answers a failure at its Nth entry.
class TFailingRegistrar : public IHostRegistrar {
public:
    // Inner is borrowed and must outlive this object. FailAt counts from one.
    TFailingRegistrar(IHostRegistrar* inner, int failAt) : Inner(inner), FailAt(failAt) {}
    TResult XTRA_CALL QueryInterface(const TGUID*, void**) override { return ResultNoInterface; }
    // The object lives on the test's stack, so references are not counted and Release deletes
    // nothing.
    uint32_t XTRA_CALL AddRef() override { return 1; }
    uint32_t XTRA_CALL Release() override { return 1; }
    TResult XTRA_CALL Reserved3() override { return ResultFailed; }
    TResult XTRA_CALL Reserved4() override { return ResultFailed; }
    TResult XTRA_CALL Reserved5() override { return ResultFailed; }
    TResult XTRA_CALL Reserved6() override { return ResultFailed; }
    TResult XTRA_CALL CreateEntry(uint32_t context, const TGUID* classId, const TGUID* interfaceId,
                                  IMoaDict** dictionary) override {
        // Counts first, then compares: with FailAt 3 the first two calls reach Inner, and the
        // third is refused without touching the registry or the dictionary pointer.
        if (++Entries == FailAt)
            return ResultInUse;
        return Inner->CreateEntry(context, classId, interfaceId, dictionary);
    }

    IHostRegistrar* Inner;
    int FailAt;
    // Counts the refused call too, so a value equal to FailAt shows that the caller stopped at the
    // failure.
    int Entries = 0;
};

class Registration : public testing::Test {
protected:
    // The class registry is shared by the whole program, so it is emptied first. All classes must
    // be in it before Start, since registration with the host happens there.
    void SetUp() override {
        UnloadClassRegistry();
        Decline = false;
        Initialized = Finalized = 0;
        // The order of these calls matters: apart from the registration class, the entries are
        // expected in the same order.
        RegisterXtraClass<TDeck>(DeckID);
        RegisterXtraClass<TDeckSprite>(DeckSpriteID);
        RegisterXtraClass<TDeckPage>(PageID);
        RegisterXtraClass<TPainter>(PainterID);
        RegisterXtraClass<TWipe>(WipeID);
        RegisterXtraClass<TPlayer>(PlayerID);
        RegisterXtraClass<TOldScript>(OldScriptID);
        RegisterXtraClass<TBrush>(ToolID);
        RegisterXtraClass<TStarter>(StarterID);
        RegisterXtraClass<TRegistration>(RegisterID);
    }
    void TearDown() override {
        // Closing the modules before reading the reports lets problems found at closing count as
        // well. Host is used without a null check, so every test of this fixture has to call
        // Start.
        Host->CloseModules();
        EXPECT_TRUE(Host->Reports().empty()) << testing::PrintToString(Host->Reports());
        Host.reset();
        UnloadClassRegistry();
    }

    // Registration has already run when this returns, so the result and the registry can be read
    // at once.
    THostModule& Start() {
        Host = std::make_unique<THost>(THostMode::Author);
        return AddFrameworkModule(*Host);
    }
    const THostDictionary& Entry(const TGUID& classId, const TGUID& interfaceId) {
        const THostDictionary* entry = Host->Registry().Find(classId, interfaceId);
        static const THostDictionary* none = nullptr;
        EXPECT_NE(entry, none) << GUIDToString(classId);
        return *entry;
    }
    // Type and bytes of a key.
    std::pair<int32_t, std::vector<uint8_t>> Key(const THostDictionary& entry,
                                                 const std::string& key) {
        const auto found = entry.Entries().find(key);
        // An absent key answers type 0 and no bytes, so a comparison fails with readable values
        // instead of throwing.
        if (found == entry.Entries().end())
            return {0, {}};
        return {found->second.Type, found->second.Bytes};
    }
    // Bytes in the machine's own order, so on a little-endian machine 0x32 becomes 32 00 00 00.
    static std::vector<uint8_t> Word(uint32_t value) {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &value, 4);
        return bytes;
    }

    // Declared before Host, so the icons are in place before a host can exist and are taken out
    // only after it is gone.
    TTestIcons Icons;
    std::unique_ptr<THost> Host;
};

// Ten classes give ten entries: the sprite has none, while the starter has two, one for start and
// one for stop.
TEST_F(Registration, EntriesComeInPassOrderAndSkipSpritesAndTheRegistrationClass) {
    EXPECT_EQ(Start().RegisterResult(), ResultOk);
    std::vector<std::pair<TGUID, TGUID>> entries;
    for (const auto& entry : Host->Registry().Entries())
        entries.emplace_back(entry.ClassID, entry.InterfaceID);
    const std::vector<std::pair<TGUID, TGUID>> expected = {
        {RegisterID, IID_IXtraRegister}, {DeckID, IID_IXtraAsset}, {PageID, IID_IXtraPropertyPage},
        {PainterID, IID_IXtraAsset},     {WipeID, IID_IXtraAsset}, {PlayerID, IID_IXtraScript},
        {OldScriptID, IID_IXtraScript},  {ToolID, IID_IXtraTool},  {StarterID, IID_IXtraInitStart},
        {StarterID, IID_IXtraInitStop},
    };
    // Fatal on purpose, because the loop indexes entries by the length of expected.
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].first, expected[i].first) << i;
        EXPECT_EQ(entries[i].second, expected[i].second) << i;
    }
    EXPECT_TRUE(Entry(StarterID, IID_IXtraInitStart).Entries().empty());
    // The tool's marker went into the registration class's own entry.
    EXPECT_EQ(Entry(RegisterID, IID_IXtraRegister).IntegerAt("DXRC_Brush"), 0);
}

TEST_F(Registration, AssetsAnnounceTheirKeysInOrderWithTheirTypes) {
    Start();
    const THostDictionary& deck = Entry(DeckID, IID_IXtraAsset);
    EXPECT_EQ(deck.KeyOrder(), (std::vector<std::string>{
                                   "symbolString", "displayNameString", "displayCategoryString",
                                   "actorType", "assetCaps", "colorIcon", "safeForShockwave"}));
    EXPECT_EQ(deck.StringAt("symbolString"), "Deck");
    EXPECT_EQ(deck.StringAt("displayNameString"), "Tape Deck");
    EXPECT_EQ(deck.StringAt("displayCategoryString"), "Sound");
    EXPECT_EQ(deck.IntegerAt("actorType"), 1);
    // Compares the type as well: the caps are stored as four raw bytes, not as an integer key.
    EXPECT_EQ(Key(deck, "assetCaps"), std::make_pair(kMoaDictType_Bytes, Word(0x32)));
    // The module's own icon: a bitmap resource without a file header.
    const auto icon = Key(deck, "colorIcon");
    EXPECT_EQ(icon.first, kMoaDictType_Bytes);
    // Must hold before the first byte is read. That byte is the low byte of the size field of a
    // BITMAPINFOHEADER, 40, where a bitmap file would start with "BM".
    ASSERT_GT(icon.second.size(), 40u);
    EXPECT_EQ(icon.second[0], 40);
    // A boolean is stored in one byte, 0xFF for true and 0 for false.
    EXPECT_EQ(Key(deck, "safeForShockwave"),
              std::make_pair(kMoaDictType_Boolean, std::vector<uint8_t>{0xFF}));

    const THostDictionary& painter = Entry(PainterID, IID_IXtraAsset);
    // Again a translated value: TPainter's 0x7F arrives as 0x33B.
    EXPECT_EQ(Key(painter, "assetCaps").second, Word(0x33B));
    EXPECT_EQ(Key(painter, "colorIcon").second, std::vector<uint8_t>(PaintIcon, PaintIcon + 5));
    EXPECT_EQ(Key(painter, "BWIcon").second, std::vector<uint8_t>(PaintIconBW, PaintIconBW + 4));
    EXPECT_EQ(Key(painter, "safeForShockwave").second, std::vector<uint8_t>{0});
}

TEST_F(Registration, TransitionsAnnounceTheirCapsAndDefaults) {
    Start();
    const THostDictionary& wipe = Entry(WipeID, IID_IXtraAsset);
    // The transition keys sit between assetCaps and colorIcon. TWipe gives no display texts and no
    // icon, yet those keys are still present.
    EXPECT_EQ(wipe.KeyOrder(), (std::vector<std::string>{
                                   "symbolString", "displayNameString", "displayCategoryString",
                                   "actorType", "assetCaps", "transitionCaps",
                                   "transitionDefaultChunkSize", "transitionDefaultArea",
                                   "transitionDefaultDuration", "colorIcon", "safeForShockwave"}));
    EXPECT_EQ(wipe.IntegerAt("actorType"), 2);
    EXPECT_EQ(Key(wipe, "assetCaps").second, Word(0x3B));
    EXPECT_EQ(Key(wipe, "transitionCaps").second, Word(0x3));
    EXPECT_EQ(wipe.IntegerAt("transitionDefaultChunkSize"), 8);
    EXPECT_EQ(wipe.IntegerAt("transitionDefaultArea"), 1);
    EXPECT_EQ(wipe.IntegerAt("transitionDefaultDuration"), 500);
}

TEST_F(Registration, PagesScriptsAndToolsAnnounceWhatTheHostNeeds) {
    Start();
    EXPECT_EQ(Entry(PageID, IID_IXtraPropertyPage).StringAt("VDLPath"), "member\nDeck");
    const THostDictionary& player = Entry(PlayerID, IID_IXtraScript);
    // A script announces just these two keys, whether its table was built or supplied.
    EXPECT_EQ(player.KeyOrder(), (std::vector<std::string>{"msgTable", "safeForShockwave"}));
    EXPECT_EQ(player.StringAt("msgTable"), "xtra Player\nnew object me\nforget object me\n"
                                           "* play integer speed -- starts\n");
    EXPECT_EQ(Key(player, "safeForShockwave").second, std::vector<uint8_t>{0xFF});
    const THostDictionary& old = Entry(OldScriptID, IID_IXtraScript);
    EXPECT_EQ(old.StringAt("msgTable"), "xtra Old\nnew object me\n");
    EXPECT_EQ(Key(old, "safeForShockwave").second, std::vector<uint8_t>{0});
    const THostDictionary& tool = Entry(ToolID, IID_IXtraTool);
    EXPECT_EQ(tool.StringAt("displayNameString"), "Brush");
    EXPECT_EQ(tool.StringAt("displayCategoryString"), "Tools");
    EXPECT_EQ(tool.IntegerAt("alwaysEnabled"), 0);

    // The registered method table names the methods a script calls.
    IXtraScript* script = nullptr;
    ASSERT_EQ(Host->CreateInstance(PlayerID, IID_IXtraScript, reinterpret_cast<void**>(&script)),
              ResultOk);
    // "PLAY" finds the method declared as "play", so names match regardless of case. A name
    // missing from the table is refused by the host with an exception.
    EXPECT_EQ(CallScriptMethod(*Host, script, PlayerID, "PLAY", {}), host::TValue::Integer(2));
    EXPECT_THROW(CallScriptMethod(*Host, script, PlayerID, "rewind", {}), EHostError);
    // CreateInstance handed this reference to the test, which has to give it up before TearDown
    // closes the modules.
    script->Release();
}

TEST_F(Registration, FailuresEndRegistrationWithTheirCode) {
    Decline = true;
    EXPECT_EQ(Start().RegisterResult(), ResultFailed);
    // The refusal comes after every class was entered, and nothing is rolled back.
    EXPECT_EQ(Host->Registry().Entries().size(), 10u);

    IXtraRegister* registration = nullptr;
    ASSERT_EQ(Host->CreateInstance(RegisterID, IID_IXtraRegister,
                                   reinterpret_cast<void**>(&registration)),
              ResultOk);
    // Cleared so that the next failure can only come from the registrar.
    Decline = false;
    TFailingRegistrar failing(&Host->Registry(), 3);
    // The registrar's own code is passed through, not replaced by ResultFailed.
    EXPECT_EQ(registration->Register(&failing, 0), ResultInUse);
    EXPECT_EQ(failing.Entries, 3);
    EXPECT_EQ(registration->Register(nullptr, 0), ResultFailed);
    registration->Release();
}

// Start and stop are asked of separately created instances; what links them is the start table,
// which holds the initialized object in between.
TEST_F(Registration, StartKeepsAnInitializedInstanceUntilTheStop) {
    Start();
    IXtraInitStart* start = nullptr;
    ASSERT_EQ(Host->CreateInstance(StarterID, IID_IXtraInitStart, reinterpret_cast<void**>(&start)),
              ResultOk);
    EXPECT_EQ(start->Start(), ResultOk);
    EXPECT_EQ(Initialized, 1);
    EXPECT_EQ(StartTable().Count, 1);
    EXPECT_EQ(StartTable().Entries[0].ClassID, StarterID);
    start->Release();
    // The test's reference is gone, so the one object still alive is the one the start table
    // holds.
    EXPECT_EQ(LiveObjectCount(), 1);

    IXtraInitStop* stop = nullptr;
    ASSERT_EQ(Host->CreateInstance(StarterID, IID_IXtraInitStop, reinterpret_cast<void**>(&stop)),
              ResultOk);
    EXPECT_EQ(stop->Stop(), ResultOk);
    EXPECT_EQ(Finalized, 1);
    EXPECT_FALSE(StartTable().Entries[0].Initializer);
    // Stop empties the slot but does not remove it, so the count stays at 1.
    EXPECT_EQ(StartTable().Count, 1);
    // The slot no longer holds an initializer, so there is nothing left to stop.
    EXPECT_EQ(stop->Stop(), ResultFailed);
    stop->Release();
    EXPECT_EQ(LiveObjectCount(), 0);
}

} // namespace

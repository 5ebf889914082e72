// The class registry and instance life cycle, driven through the real entry points by the
// host substitute, with classes registered by the test.

#include "host/Host.h"
#include "tests/xtra/FrameworkModule.h"
#include "xtra/DXClasses.h"
#include "xtra/DXEntryPoints.h"
#include "xtra/DXRegister.h"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

// These IDs are not tied to one class each: depending on the test, AssetA also stands for TPlain
// or TServiceUser, and one test registers two classes under it.
constexpr TGUID AssetA = MakeGUID("{D65F7780-F8DD-4148-8EBF-69EE807B0A9B}");
constexpr TGUID AssetB = MakeGUID("{4D131342-F317-4CC1-A32D-BB3D181585DE}");
constexpr TGUID ScriptID = MakeGUID("{AA4150D7-65FB-48BA-894B-19DE7E386328}");
constexpr TGUID RegisterID = MakeGUID("{636485D6-F2BA-422E-801C-E59518440770}");
// AssetA with its last byte changed.
constexpr TGUID AssetANear = MakeGUID("{D65F7780-F8DD-4148-8EBF-69EE807B0A9C}");

// What the classes' set-up saw; reset by the fixture.
struct TSeen {
    int InitializeA = 0;
    int InitializeB = 0;
    int CreatedA = 0;
    int CreatedB = 0;
    // Starts at -1 so that "set-up never ran" differs from "ran outside the bracket", which would
    // give 0.
    int BracketDepth = -1;
    bool HadSymbols = false;
    bool HadDictionary = false;
    HWND Window = nullptr;
    // Obeyed by TAssetA and TScript. It has to be set before the first instance is created,
    // because set-up is not repeated.
    bool ThrowInInitialize = false;
    bool ThrowInDefine = false;
    // Counts declarations across the three Add functions of TCountingFunctions.
    int Defined = 0;
    // Raised only by the destructor of TAssetA.
    int Destroyed = 0;
};
// Global because InitializeClass and DefineFunctions are static and have no instance to write to.
TSeen Seen;
// Set by Start and cleared in TearDown. TAssetA's set-up dereferences it, so no TAssetA may be
// created before Start.
THost* ActiveHost = nullptr;

class TAssetA : public TDXClass {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::Asset;
    static void InitializeClass(const TDXInitializeClassInfo& info) {
        // Everything is recorded before the possible throw, so a failed set-up is counted like a
        // successful one.
        ++Seen.InitializeA;
        Seen.BracketDepth = ActiveHost->BracketDepth();
        Seen.HadSymbols = bool(info.SymbolManager);
        Seen.HadDictionary = bool(info.Dictionary);
        Seen.Window = info.HostWindow;
        if (Seen.ThrowInInitialize)
            throw std::runtime_error("set-up failed");
    }
    void Create() override {
        // The base class goes first, so CreatedA rises only if its part of the creation succeeded.
        TDXClass::Create();
        ++Seen.CreatedA;
    }
    ~TAssetA() override { ++Seen.Destroyed; }
};

// Counts into its own fields, so a test can tell which of two classes was set up or created.
class TAssetB : public TDXClass {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::Asset;
    static void InitializeClass(const TDXInitializeClassInfo&) { ++Seen.InitializeB; }
    void Create() override {
        TDXClass::Create();
        ++Seen.CreatedB;
    }
};

// A function table that only counts its declarations.
class TCountingFunctions : public TDXObject,
                           public TDXInterface<TCountingFunctions, IDXScriptFunctions> {
public:
    // This and the next two functions drop the name and the help text, so the kind of declaration
    // makes no difference to the count.
    void XTRA_CALL AddStarFunction(std::string_view, std::string_view,
                                   IDXScriptFunction** function) override {
        Add(function);
    }
    void XTRA_CALL AddPlusFunction(std::string_view, std::string_view,
                                   IDXScriptFunction** function) override {
        Add(function);
    }
    void XTRA_CALL AddFunction(std::string_view, std::string_view,
                               IDXScriptFunction** function) override {
        Add(function);
    }
    std::string XTRA_CALL BuildMsgTable(std::string_view) override { return {}; }

protected:
    // Looks among this class's own interface first and leaves anything else to TDXObject.
    void* FindInterface(const TGUID& id) override {
        void* found = FindListedInterface<IDXScriptFunctions>(this, id);
        return found != nullptr ? found : TDXObject::FindInterface(id);
    }

private:
    // Accepts a null pointer, which is what TScript passes. Otherwise the caller gets null, since
    // no function object is made.
    void Add(IDXScriptFunction** function) {
        ++Seen.Defined;
        if (function != nullptr)
            *function = nullptr;
    }
};

class TScript : public TDXClass {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::Script;
    static void InitializeClass(const TDXInitializeClassInfo&) {
        if (Seen.ThrowInInitialize)
            throw std::runtime_error("set-up failed");
    }
    // Puts the counting table in place of the framework's own, so the declarations made in
    // DefineFunctions become visible in Seen.Defined.
    static TDXRef<IDXScriptFunctions> NewFunctionTable() {
        return TDXRef<IDXScriptFunctions>(new TCountingFunctions());
    }
    static void DefineFunctions(TDXScriptInfo& info) {
        info.Functions->AddFunction("first", "", nullptr);
        // Sits between the two declarations, so a failed definition leaves Defined at 1 and a
        // complete one at 2.
        if (Seen.ThrowInDefine)
            throw std::runtime_error("definition failed");
        info.Functions->AddFunction("second", "", nullptr);
    }
};

// Declares no kind, so its only entry in the class list is the one for IXtraBase.
class TPlain : public TDXClass {};

// Uses the host services from its constructor; the test reads what it got.
struct TServiceResults {
    std::vector<uint32_t> Colors;
    HWND Window = nullptr;
    bool Dictionary = false;
    TMoaMmSymbol Symbol = 0;
    bool ResultIsVoid = false;
};
TServiceResults Services;

class TServiceUser : public TDXClass {
public:
    // The services are used only after the base's Create has run, and the results are stored for
    // the test to check afterwards.
    void Create() override {
        TDXClass::Create();
        // Expected results in turn: 0x1FF8040 loses its top bit and gives 0xFF8040, 256 stays 256,
        // and 0, 255 and 215 are looked up in the palette as white, black and 0x0000EE. The
        // out-of-range -1 gives 0.
        for (int32_t color : {0x1FF8040, 256, 0, 255, 215, -1})
            Services.Colors.push_back(ColorToRGB(color));
        Services.Window = GetHostWindow();
        Services.Dictionary = bool(GetRegistryDictionary());
        Services.Symbol = NewSymbolManager()->GetSymbol("Frame");
        Services.ResultIsVoid = ResultValue()->GetKind() == vkVoid;
        // Each EnterHost needs its LeaveHost; the test checks that the bracket depth is back at 0
        // afterwards.
        EnterHost();
        PrintMessage("inside\r");
        LeaveHost();
        void* memory = HostAlloc(16);
        HostFree(memory);
    }
};

class RegistryTest : public testing::Test {
protected:
    void SetUp() override {
        // Classes registered by an earlier test would otherwise shift the positions that several
        // tests rely on.
        UnloadClassRegistry();
        Seen = {};
    }
    void TearDown() override {
        // The host goes before the registry, because closing its modules still runs framework
        // code. Reports are read after closing so that they include what closing found.
        if (Host) {
            Host->CloseModules();
            EXPECT_TRUE(Host->Reports().empty()) << testing::PrintToString(Host->Reports());
            Host.reset();
        }
        ActiveHost = nullptr;
        // Also a leak check for every test: it fails if an instance is still alive.
        EXPECT_EQ(DllCanUnloadNow(), ResultOk);
        UnloadClassRegistry();
    }

    // The host, with this program's framework as its module.
    THost& Start(THostMode mode = THostMode::Player) {
        Host = std::make_unique<THost>(mode);
        // Must come before anything creates an instance, since class set-up asks ActiveHost for
        // the bracket depth.
        ActiveHost = Host.get();
        AddFrameworkModule(*Host);
        return *Host;
    }

    // A new instance, answered as its base interface.
    IXtraBase* Create(const TGUID& classId) {
        // The caller owns the one reference answered here, hence the many calls that release it at
        // once.
        IXtraBase* base = nullptr;
        EXPECT_EQ(Host->CreateInstance(classId, IID_IXtraBase, reinterpret_cast<void**>(&base)),
                  ResultOk);
        return base;
    }

    std::unique_ptr<THost> Host;
};

TEST_F(RegistryTest, ClassListHoldsEachClassWithTheEntriesOfItsKind) {
    RegisterXtraClass<TAssetA>(AssetA);
    RegisterXtraClass<TScript>(ScriptID);
    RegisterXtraClass<TPlain>(AssetB);
    RegisterXtraClass<TDXRegister>(RegisterID);
    THost& host = Start();

    TClassInfoEntry* list = nullptr;
    ASSERT_EQ(DllGetClassInfo(&host.Allocator(), &list), ResultOk);
    // The block is sized by class, not by entry: four classes at 120 bytes plus a 40-byte
    // terminator make 520. Only seven entries are filled, since TPlain has no second one.
    EXPECT_EQ(host.Allocator().BlockSize(list), 4 * 120 + 40u);
    const std::pair<TGUID, TGUID> expected[] = {
        {AssetA, IID_IXtraBase},         {AssetA, IID_IXtraAsset}, {ScriptID, IID_IXtraBase},
        {ScriptID, IID_IXtraScript},     {AssetB, IID_IXtraBase},  {RegisterID, IID_IXtraBase},
        {RegisterID, IID_IXtraRegister},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(list[i].ClassID, expected[i].first) << i;
        EXPECT_EQ(list[i].InterfaceID, expected[i].second) << i;
        EXPECT_EQ(list[i].ClassVersion, 1u);
        EXPECT_EQ(list[i].InterfaceVersion, 1u);
    }
    // The terminator follows the last filled entry directly, at index 7, and not at the end of the
    // block.
    const uint8_t zero[16] = {};
    EXPECT_EQ(std::memcmp(&list[std::size(expected)].ClassID, zero, 16), 0);
    EXPECT_EQ(std::memcmp(&list[std::size(expected)].InterfaceID, zero, 16), 0);
    // The list comes from the host's allocator and belongs to the caller.
    host.Allocator().Free(list);
}

TEST_F(RegistryTest, EmptyRegistryGivesTheTerminatorInAFortyByteBlock) {
    THost& host = Start();
    EXPECT_TRUE(host.Modules().front()->Classes().empty());
    TClassInfoEntry* list = nullptr;
    ASSERT_EQ(DllGetClassInfo(&host.Allocator(), &list), ResultOk);
    EXPECT_EQ(host.Allocator().BlockSize(list), 40u);
    EXPECT_EQ(list[0].ClassID, NullGUID);
    EXPECT_EQ(list[0].InterfaceID, NullGUID);
    host.Allocator().Free(list);

    host.Allocator().FailAllocations(true);
    // An arbitrary non-null value, so that the null found afterwards proves the failed call
    // cleared it.
    list = reinterpret_cast<TClassInfoEntry*>(&host);
    EXPECT_EQ(DllGetClassInfo(&host.Allocator(), &list), ResultFailed);
    EXPECT_EQ(list, nullptr);
    host.Allocator().FailAllocations(false);
}

TEST_F(RegistryTest, LookupsMatchWholeIDsAndFindTheFirstDuplicate) {
    RegisterXtraClass<TAssetA>(AssetA);
    // Registering a second class under a taken ID is allowed, but lookups by ID keep finding the
    // first.
    RegisterXtraClass<TAssetB>(AssetA);
    Start();

    uint32_t size = 0;
    TCreateInstanceProc create = nullptr;
    TDestroyInstanceProc destroy = nullptr;
    EXPECT_EQ(DllGetClassForm(&AssetANear, &size, &create, &destroy), ResultNoClass);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(create, nullptr);
    ASSERT_EQ(DllGetClassForm(&AssetA, &size, &create, &destroy), ResultOk);
    EXPECT_EQ(size, sizeof(TInstanceBlock));

    // Any value but -1 will do here, so that the check below shows the failed lookup wrote to it.
    int32_t index = 7;
    EXPECT_EQ(FindClassByID(AssetANear, index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(FindClassByID(AssetA, index), &TDXClassOf<TAssetA>::Instance);
    EXPECT_EQ(index, 0);
    // The reverse lookup goes by class, so the hidden duplicate still answers its ID.
    EXPECT_EQ(FindClassID(TDXClassOf<TAssetB>::Instance), AssetA);
    EXPECT_EQ(FindClassID(TDXClassOf<TPlain>::Instance), NullGUID);

    Create(AssetA)->Release();
    EXPECT_EQ(Seen.CreatedA, 1);
    EXPECT_EQ(Seen.CreatedB, 0);
    void* object = nullptr;
    EXPECT_EQ(Host->CreateInstance(AssetANear, IID_IXtraBase, &object), ResultNoClass);
    // Refused even for a registered ID; instances are made through DllGetClassForm instead.
    EXPECT_EQ(DllGetClassObject(&AssetA, &IID_IXtraBase, &object), ResultNoClass);
}

TEST_F(RegistryTest, FirstUseSetUpRunsOncePerClassInsideTheHostBracket) {
    RegisterXtraClass<TDXRegister>(RegisterID);
    RegisterXtraClass<TAssetA>(AssetA);
    RegisterXtraClass<TAssetB>(AssetB);
    THost& host = Start();

    // Two instances but one set-up: InitializeA ends at 1 and CreatedA at 2. TAssetB's set-up
    // waits for its own first instance.
    Create(AssetA)->Release();
    Create(AssetA)->Release();
    EXPECT_EQ(Seen.InitializeA, 1);
    EXPECT_EQ(Seen.InitializeB, 0);
    Create(AssetB)->Release();
    EXPECT_EQ(Seen.InitializeB, 1);
    EXPECT_EQ(Seen.CreatedA, 2);

    EXPECT_EQ(Seen.BracketDepth, 1);
    // Set-up saw depth 1, so the bracket was opened for it and closed again.
    EXPECT_EQ(host.BracketDepth(), 0);
    EXPECT_TRUE(Seen.HadSymbols);
    EXPECT_TRUE(Seen.HadDictionary);
    EXPECT_EQ(Seen.Window, host.Window());
}

TEST_F(RegistryTest, SetUpFailuresAreSwallowedAndNotRetried) {
    RegisterXtraClass<TAssetA>(AssetA);
    RegisterXtraClass<TScript>(ScriptID);
    THost& host = Start();
    Seen.ThrowInInitialize = true;

    Create(AssetA)->Release();
    Create(AssetA)->Release();
    EXPECT_EQ(Seen.InitializeA, 1);
    // Both instances came into being although set-up threw, and the second did not trigger another
    // attempt.
    EXPECT_EQ(Seen.CreatedA, 2);
    EXPECT_EQ(host.BracketDepth(), 0);

    // A failed InitializeClass leaves the script class without a function table.
    Create(ScriptID)->Release();
    // Tables are indexed by a class's place in the registry; TScript was registered second, hence
    // 1.
    EXPECT_FALSE(ClassRegistry().ScriptFunctionTables[1]);
    EXPECT_EQ(Seen.Defined, 0);
}

TEST_F(RegistryTest, FailedDefinitionKeepsThePartlyFilledTable) {
    RegisterXtraClass<TScript>(ScriptID);
    Start();
    Seen.ThrowInDefine = true;
    Create(ScriptID)->Release();
    EXPECT_TRUE(ClassRegistry().ScriptFunctionTables[0]);
    EXPECT_EQ(Seen.Defined, 1);
    Create(ScriptID)->Release();
    // The definition counts as done even though it threw, so the second instance adds no
    // declarations and the table keeps its one.
    EXPECT_EQ(Seen.Defined, 1);
}

TEST_F(RegistryTest, ModuleSetUpReadsTheModeAndTheSymbols) {
    RegisterXtraClass<TPlain>(AssetA);
    THost& host = Start(THostMode::Author);
    // The host is already in author mode, but the framework reads the mode only when the first
    // instance is created.
    EXPECT_FALSE(IsAuthoring());
    Create(AssetA)->Release();
    EXPECT_TRUE(IsAuthoring());
    // The symbol is looked up in another spelling on purpose: case does not matter.
    EXPECT_EQ(SymWidth(), host.Values().Symbol("WIDTH"));
    EXPECT_EQ(SymHeight(), host.Values().Symbol("height"));
    EXPECT_EQ(SymFrame(), host.Values().Symbol("Frame"));
    // Rules out that the comparisons above passed merely because all symbols were equal.
    EXPECT_NE(SymWidth(), SymFrame());
}

TEST_F(RegistryTest, InstancesReachTheHostServices) {
    RegisterXtraClass<TDXRegister>(RegisterID);
    RegisterXtraClass<TServiceUser>(AssetA);
    THost& host = Start();
    // SetUp resets only Seen, so the colours of an earlier run would otherwise stay in the list.
    Services = {};
    Create(AssetA)->Release();
    // A palette entry's record is read first byte lowest: entry 215's red lands in the low byte.
    EXPECT_EQ(Services.Colors,
              (std::vector<uint32_t>{0xFF8040, 256, 0xFFFFFF, 0x000000, 0x0000EE, 0x000000}));
    EXPECT_EQ(Services.Window, host.Window());
    EXPECT_TRUE(Services.Dictionary);
    EXPECT_EQ(Services.Symbol, SymFrame());
    EXPECT_TRUE(Services.ResultIsVoid);
    EXPECT_EQ(host.MessageWindow().Text(), "inside\r");
    EXPECT_EQ(host.BracketDepth(), 0);
}

TEST_F(RegistryTest, PlayerModeIsNotAuthoring) {
    RegisterXtraClass<TPlain>(AssetA);
    Start(THostMode::Player);
    // Needed before the check, since the mode is unread until an instance exists.
    Create(AssetA)->Release();
    EXPECT_FALSE(IsAuthoring());
}

TEST_F(RegistryTest, UnloadIsRefusedWhileAnInstanceLives) {
    RegisterXtraClass<TAssetA>(AssetA);
    Start();
    EXPECT_EQ(DllCanUnloadNow(), ResultOk);
    IXtraBase* first = Create(AssetA);
    IXtraBase* second = Create(AssetA);
    EXPECT_EQ(LiveObjectCount(), 2);
    EXPECT_EQ(DllCanUnloadNow(), ResultInUse);
    first->Release();
    EXPECT_EQ(DllCanUnloadNow(), ResultInUse);
    second->Release();
    EXPECT_EQ(DllCanUnloadNow(), ResultOk);
    EXPECT_EQ(Seen.Destroyed, 2);
}

// The host's block, driven by hand to watch the count mirror and who frees what.
class BlockTest : public RegistryTest {
protected:
    // Does by hand what a host does: asks for the size and the two procedures, allocates and
    // clears the block, fills in its side and lets the module create the instance.
    TInstanceBlock* NewBlock(THost& host) {
        uint32_t size = 0;
        EXPECT_EQ(DllGetClassForm(&AssetA, &size, &Create, &Destroy), ResultOk);
        auto* block = static_cast<TInstanceBlock*>(host.Allocator().Alloc(size));
        std::memset(block, 0, size);
        block->Callback = host.Callback();
        block->Allocator = &host.Allocator();
        // The block keeps a pointer, not a copy, so the ID is a fixture member that outlives it.
        block->ClassID = &ClassID;
        EXPECT_EQ(Create(block), ResultOk);
        return block;
    }

    TGUID ClassID = AssetA;
    // Hides the Create function of RegistryTest, so in these tests the name means the module's
    // procedure.
    TCreateInstanceProc Create = nullptr;
    TDestroyInstanceProc Destroy = nullptr;
};

TEST_F(BlockTest, LastHostReleaseFreesTheInstanceAndTheBlock) {
    RegisterXtraClass<TAssetA>(AssetA);
    THost& host = Start();
    const size_t before = host.Allocator().LiveCount();
    TInstanceBlock* block = NewBlock(host);
    ASSERT_NE(block->Instance, nullptr);

    IXtraBase* base = nullptr;
    ASSERT_EQ(DllGetInterface(block, 0, &IID_IXtraBase, reinterpret_cast<void**>(&base)), ResultOk);
    // Creation holds one reference and DllGetInterface adds another, so this makes 3 and the
    // release takes it back to 2, which the block mirrors.
    base->AddRef();
    EXPECT_EQ(base->Release(), 2u);
    EXPECT_EQ(block->RefCountMirror, 2);
    // Non-null beforehand, so that the null below shows the failed request cleared it.
    IMoaUnknown* other = reinterpret_cast<IMoaUnknown*>(&host);
    EXPECT_EQ(DllGetInterface(block, 0, &IID_IXtraAsset, reinterpret_cast<void**>(&other)),
              ResultNoInterface);
    EXPECT_EQ(other, nullptr);

    // Only the creation reference would be left, and it is given up along with the host's last
    // one. The answer is therefore 0, and instance and block are both freed.
    EXPECT_EQ(base->Release(), 0u);
    EXPECT_EQ(Seen.Destroyed, 1);
    EXPECT_EQ(host.Allocator().BlockSize(block), 0u);
    EXPECT_EQ(host.Allocator().LiveCount(), before);
    EXPECT_TRUE(host.Allocator().Faults().empty());
}

TEST_F(BlockTest, DestroyCallbackLeavesTheBlockToTheHost) {
    RegisterXtraClass<TAssetA>(AssetA);
    THost& host = Start();
    TInstanceBlock* block = NewBlock(host);
    IMoaUnknown* base = nullptr;
    ASSERT_EQ(DllGetInterface(block, 0, &IID_IMoaUnknown, reinterpret_cast<void**>(&base)),
              ResultOk);
    // Gives up the creation reference and detaches the block. The object itself lives on until
    // base is released.
    Destroy(block);
    EXPECT_EQ(block->Instance, nullptr);
    EXPECT_EQ(Seen.Destroyed, 0);
    EXPECT_EQ(base->Release(), 0u);
    EXPECT_EQ(Seen.Destroyed, 1);
    // After Destroy the module no longer frees the block, so the test has to.
    EXPECT_EQ(host.Allocator().BlockSize(block), sizeof(TInstanceBlock));
    host.Allocator().Free(block);
    EXPECT_TRUE(host.Allocator().Faults().empty());
}

TEST_F(BlockTest, HostReleasesAfterTheDestroyCallbackLeaveTheBlockToTheHost) {
    RegisterXtraClass<TAssetA>(AssetA);
    THost& host = Start();
    TInstanceBlock* block = NewBlock(host);
    IXtraBase* base = nullptr;
    ASSERT_EQ(DllGetInterface(block, 0, &IID_IXtraBase, reinterpret_cast<void**>(&base)), ResultOk);
    base->AddRef();
    Destroy(block);
    // Only the host's two references remain; dropping one to the last must not free the block.
    EXPECT_EQ(base->Release(), 1u);
    EXPECT_EQ(host.Allocator().BlockSize(block), sizeof(TInstanceBlock));
    // The mirror is still kept up to date after Destroy, although the block no longer points to
    // the instance.
    EXPECT_EQ(block->RefCountMirror, 1);
    EXPECT_EQ(base->Release(), 0u);
    EXPECT_EQ(Seen.Destroyed, 1);
    EXPECT_EQ(block->RefCountMirror, 0);
    host.Allocator().Free(block);
    EXPECT_TRUE(host.Allocator().Faults().empty());
}

TEST_F(RegistryTest, RegistryRefusesTheFiftyFirstClass) {
    for (int i = 0; i < ClassRegistryCapacity; ++i) {
        TGUID id = AssetA;
        // Changes the first field of the ID, so every class fills its own slot with a distinct ID.
        id.Data1 = uint32_t(i);
        ASSERT_TRUE(RegisterXtraClass<TPlain>(id));
    }
    EXPECT_FALSE(RegisterXtraClass<TDXRegister>(RegisterID));
    EXPECT_EQ(ClassRegistry().Count, ClassRegistryCapacity);
    // The refused class leaves no trace, not even as the remembered registration class.
    EXPECT_EQ(ClassRegistry().RegistrationClassID, NullGUID);
    THost& host = Start();
    EXPECT_EQ(host.Modules().front()->Classes().size(), size_t(ClassRegistryCapacity));
}

} // namespace

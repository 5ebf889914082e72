// What the host reports at close about references a module never gave back (or gave back too
// often), with classes of this program driven through the real entry points.

#include "host/Host.h"
#include "tests/xtra/FrameworkModule.h"
#include "xtra/DXClasses.h"
#include "xtra/DXEntryPoints.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Drives a class that commits one chosen reference-counting mistake through the module's entry
// points, then checks what the host reports once its modules are closed. A test passes a TMisdeed
// to the fixture's Create, which stores it in Misdeed; the instance's own Create reads it there
// and leaves what it took in statics, so the test can give it back after the report. The class
// registry, Misdeed and those statics are shared by the whole program, so the fixture clears the
// first two between tests. Entry is a registry dictionary held by the fixture itself and must be
// reset before closing, or it is reported as well.
constexpr TGUID ClassID = MakeGUID("{5E1D9B0A-4C77-4B5E-8A1F-3D2C6B9E0F41}");

// What the class under test does from its constructor.
enum class TMisdeed {
    None,
    HoldItself,
    KeepCallback,
    ReleaseCallback,
    KeepDictionary,
    KeepValues,
    KeepHandles,
    ReleaseValues,
    ReleaseHandles,
    ReleaseAllocator
};
// Read while the host is still creating the instance, so it has to be set before CreateInstance is
// called.
TMisdeed Misdeed = TMisdeed::None;

class TMisbehaving : public TDXClass {
public:
    void Create() override {
        TDXClass::Create();
        // A borrowed pointer: it takes no reference, so it does not change the counts under test.
        Made = this;
        switch (Misdeed) {
        case TMisdeed::HoldItself:
            // The instance now owns a reference to itself, so the host's last Release cannot bring
            // its count to zero.
            Self = TDXRef<TMisbehaving>(this);
            break;
        case TMisdeed::KeepCallback:
            // Detach hands the pointer out without releasing it, which leaves the callback's count
            // one too high until the test releases KeptCallback.
            KeptCallback = GetCallback().Detach();
            break;
        case TMisdeed::ReleaseCallback:
            // No reference was taken here, so this release is one more than the callback was
            // given.
            InstanceBlock()->Callback->Release();
            break;
        case TMisdeed::KeepDictionary:
            GetCallback()->GetRegistryCache()->EnumerateEntries(&KeepFirst, 0);
            break;
        case TMisdeed::KeepValues:
            KeptService = GetValueInterface().Detach();
            break;
        case TMisdeed::KeepHandles:
            KeptService = DXQuery<IMoaHandleMemory>(InstanceBlock()->Callback).Detach();
            break;
        case TMisdeed::ReleaseValues:
            // The first statement is balanced: Detach passes the reference on and Release returns
            // it. In the second, the temporary still owns its reference and releases it again when
            // the statement ends, so the count ends one too low.
            GetValueInterface().Detach()->Release();
            GetValueInterface()->Release();
            break;
        case TMisdeed::ReleaseHandles:
            DXQuery<IMoaHandleMemory>(InstanceBlock()->Callback).Detach()->Release();
            DXQuery<IMoaHandleMemory>(InstanceBlock()->Callback)->Release();
            break;
        case TMisdeed::ReleaseAllocator:
            // The block's allocator is lent, not referenced.
            InstanceBlock()->Allocator->Release();
            break;
        case TMisdeed::None:
            break;
        }
    }

    // The AddRef is the leaked reference; KeptDictionary carries it to the test, which releases it
    // after the report.
    static int32_t XTRA_CALL KeepFirst(IMoaDict* dictionary, const TGUID*, const TGUID*, intptr_t) {
        dictionary->AddRef();
        KeptDictionary = dictionary;
        return 1;
    }

    TDXRef<TMisbehaving> Self;
    // Statics, because the instance is already released when the test hands these references back.
    static inline TMisbehaving* Made = nullptr;
    static inline IHostCallback* KeptCallback = nullptr;
    static inline IMoaDict* KeptDictionary = nullptr;
    static inline IMoaUnknown* KeptService = nullptr;
};

class HostReports : public testing::Test {
protected:
    // The class must be registered before the framework module is added, since the module offers
    // the classes registered by then.
    void SetUp() override {
        UnloadClassRegistry();
        RegisterXtraClass<TMisbehaving>(ClassID);
        Host = std::make_unique<THost>();
        AddFrameworkModule(*Host);
        Host->Registry().CreateEntry(0, &ClassID, &IID_IXtraBase, Entry.Put());
    }
    // The module may be unloaded only when no object of it is alive, so a test that leaves an
    // instance behind fails here.
    void TearDown() override {
        Host.reset();
        EXPECT_EQ(DllCanUnloadNow(), ResultOk);
        UnloadClassRegistry();
        Misdeed = TMisdeed::None;
    }

    // The caller owns the one reference returned. Tests that only need the misdeed done release it
    // at once.
    IXtraBase* Create(TMisdeed misdeed) {
        Misdeed = misdeed;
        IXtraBase* base = nullptr;
        EXPECT_EQ(Host->CreateInstance(ClassID, IID_IXtraBase, reinterpret_cast<void**>(&base)),
                  ResultOk);
        return base;
    }

    // Closes the modules and answers whether some report line holds the text.
    bool CloseReports(std::string_view text) {
        // The leak reports are made while the modules close, so the list is read only afterwards.
        Host->CloseModules();
        for (const std::string& report : Host->Reports()) {
            if (report.find(text) != std::string::npos)
                return true;
        }
        // Prints every report on failure, so a changed wording can be told from a missing report.
        ADD_FAILURE() << "no report with \"" << text << "\" in "
                      << testing::PrintToString(Host->Reports());
        return false;
    }

    std::unique_ptr<THost> Host;
    TDXRef<IMoaDict> Entry;
};

TEST_F(HostReports, InstanceStillReferencedAtCloseKeepsItsBlockUntilItsLastRelease) {
    IXtraBase* base = Create(TMisdeed::None);
    Entry.Reset();
    EXPECT_TRUE(CloseReports("live instance of class " + GUIDToString(ClassID)));
    // The block is still there for the release to write into and free.
    EXPECT_EQ(base->Release(), 0u);
    // The last release came after the close, yet the instance block still went back to the host's
    // allocator, without a fault.
    EXPECT_EQ(Host->Allocator().LiveCount(), 0u);
    EXPECT_TRUE(Host->Allocator().Faults().empty());
}

TEST_F(HostReports, InstanceThatHoldsItselfIsReported) {
    IXtraBase* base = Create(TMisdeed::HoldItself);
    base->Release();
    // The host's reference is gone and the one in Self remains, so one object is still counted.
    EXPECT_EQ(LiveObjectCount(), 1);
    Entry.Reset();
    EXPECT_TRUE(CloseReports("live instance of class"));
    // Breaks the cycle by hand. Moving Self out leaves the member empty, so the dying object has
    // nothing to release; HostRelease then drops the last reference, and Detach keeps the local
    // from releasing a destroyed object.
    TDXRef<TMisbehaving> self = std::move(TMisbehaving::Made->Self);
    self->HostRelease();
    self.Detach();
    EXPECT_EQ(LiveObjectCount(), 0);
}

TEST_F(HostReports, CallbackReferenceNeverReleasedIsReported) {
    Create(TMisdeed::KeepCallback)->Release();
    Entry.Reset();
    EXPECT_TRUE(CloseReports("host callback: 1 reference(s) never released"));
    TMisbehaving::KeptCallback->Release();
}

TEST_F(HostReports, ExtraCallbackReleaseIsReportedAndLeavesTheServices) {
    Create(TMisdeed::ReleaseCallback)->Release();
    // The services still answer.
    EXPECT_NE(Host->Callback()->GetRegistryCache(), nullptr);
    Entry.Reset();
    EXPECT_TRUE(CloseReports("host callback released more often than referenced"));
}

TEST_F(HostReports, RegistryDictionaryNeverReleasedIsReported) {
    Create(TMisdeed::KeepDictionary)->Release();
    Entry.Reset();
    EXPECT_TRUE(CloseReports("registry dictionary of class " + GUIDToString(ClassID)));
    TMisbehaving::KeptDictionary->Release();
}

// The services a module reaches through the callback are counted like the callback.
TEST_F(HostReports, ServiceReferenceNeverReleasedIsReported) {
    for (const auto& [misdeed, report] :
         {std::pair(TMisdeed::KeepValues, "host value service: 1 reference(s) never released"),
          std::pair(TMisdeed::KeepHandles, "host memory service: 1 reference(s) never released")}) {
        SCOPED_TRACE(report);
        // The framework has already run SetUp, so each round tears down first and starts with a
        // new host. A report from the first case therefore cannot satisfy the second.
        TearDown();
        SetUp();
        Create(misdeed)->Release();
        Entry.Reset();
        EXPECT_TRUE(CloseReports(report));
        TMisbehaving::KeptService->Release();
    }
}

TEST_F(HostReports, ExtraServiceReleaseIsReportedAndLeavesTheService) {
    for (const auto& [misdeed, report] :
         {std::pair(TMisdeed::ReleaseValues,
                    "host value service released more often than referenced"),
          std::pair(TMisdeed::ReleaseHandles,
                    "host memory service released more often than referenced"),
          std::pair(TMisdeed::ReleaseAllocator,
                    "host allocator released more often than referenced")}) {
        SCOPED_TRACE(report);
        TearDown();
        SetUp();
        Create(misdeed)->Release();
        // The services still answer.
        TMoaMmValue value = Host->Values().Make(host::TValue::Integer(1));
        EXPECT_TRUE(Host->Values().ReleaseValue(value));
        Host->Handles().FreeHandle(Host->Handles().NewHandle(1));
        Host->Allocator().Free(Host->Allocator().Alloc(1));
        Entry.Reset();
        EXPECT_TRUE(CloseReports(report));
    }
}

// Entry holds the replaced dictionary and is deliberately kept across the close; the new one is
// reset first, so the report is about the old one.
TEST_F(HostReports, ReplacedRegistryDictionaryNeverReleasedIsReported) {
    // The entry is made again while the first dictionary is still held.
    TDXRef<IMoaDict> again;
    Host->Registry().CreateEntry(0, &ClassID, &IID_IXtraBase, again.Put());
    again.Reset();
    EXPECT_TRUE(CloseReports("registry dictionary of class " + GUIDToString(ClassID)));
    Entry.Reset();
}

TEST_F(HostReports, ListAppendedToItselfIsReportedAndFreed) {
    IMoaMmValue* values = Host->Values().ValueInterface();
    IMoaMmList* lists = Host->Values().ListInterface();
    TMoaMmValue list = Host->Values().Make(host::TValue::List());
    // The list now holds a reference to itself, so releasing the outer value below does not free
    // it.
    EXPECT_EQ(lists->AppendValue(&list, &list), ResultOk);
    values->ValueRelease(&list);
    Entry.Reset();
    EXPECT_TRUE(CloseReports("1 list(s) holding themselves"));
}

TEST_F(HostReports, WellBehavedInstanceLeavesNoReport) {
    Create(TMisdeed::None)->Release();
    Entry.Reset();
    Host->CloseModules();
    EXPECT_TRUE(Host->Reports().empty()) << testing::PrintToString(Host->Reports());
}

TEST_F(HostReports, CreateCallbackOutOfMemoryAnswersNoClass) {
    uint32_t size = 0;
    TCreateInstanceProc create = nullptr;
    TDestroyInstanceProc destroy = nullptr;
    ASSERT_EQ(DllGetClassForm(&ClassID, &size, &create, &destroy), ResultOk);
    // A block filled in by hand lets the test call the creation procedure directly, with an
    // allocator that refuses every request.
    TInstanceBlock block{};
    block.Callback = Host->Callback();
    block.Allocator = &Host->Allocator();
    block.ClassID = &ClassID;
    Host->Allocator().FailAllocations(true);
    EXPECT_EQ(create(&block), ResultNoClass);
    // Allocation is restored before the checks so that teardown runs with a working allocator.
    Host->Allocator().FailAllocations(false);
    EXPECT_EQ(block.Instance, nullptr);
    EXPECT_EQ(LiveObjectCount(), 0);
}

} // namespace

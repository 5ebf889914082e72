// The host's own services: allocator reports, message window, mode, registry, brackets,
// and a module whose class list is broken.

#include "host/Host.h"

#include "xtra/DXObject.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Commits one mistake of each kind and checks that each is reported rather than ending the
// program. The kept block is left unfreed on purpose, to give the leak report its one entry of 24
// bytes.
TEST(HostAllocatorTest, ReportsDoubleFreesUnknownBlocksAndLeaks) {
    THostAllocator* allocator = THostAllocator::Create();
    void* kept = allocator->Alloc(24);
    void* freed = allocator->Alloc(8);
    EXPECT_EQ(allocator->BlockSize(kept), 24u);
    EXPECT_NE(allocator->Serial(kept), allocator->Serial(freed));
    allocator->Free(freed);
    // The second free of the same block gives the first fault, and the address of a local variable
    // the second. Freeing null gives none, so the list ends at 2.
    allocator->Free(freed);
    int local = 0;
    allocator->Free(&local);
    allocator->Free(nullptr);
    ASSERT_EQ(allocator->Faults().size(), 2u);
    EXPECT_NE(allocator->Faults()[0].find("double free"), std::string::npos);
    EXPECT_NE(allocator->Faults()[1].find("unknown block"), std::string::npos);
    ASSERT_EQ(allocator->LeakReport().size(), 1u);
    EXPECT_NE(allocator->LeakReport()[0].find("24 bytes"), std::string::npos);
    // Makes later allocations fail, so that callers can be tested against a null result.
    allocator->FailAllocations(true);
    EXPECT_EQ(allocator->Alloc(4), nullptr);
    allocator->Release();
}

// Reaches the services as a module does, by asking the callback for each interface, and compares
// the results with what the host object itself shows.
TEST(HostTest, ServicesAnswerThroughTheCallback) {
    THost host(THostMode::Author);
    IHostCallback* callback = host.Callback();

    TDXRef<IHostAppInfo> info;
    ASSERT_EQ(callback->QueryInterface(&IID_IHostAppInfo, info.PutVoid()), ResultOk);
    char mode[8];
    EXPECT_EQ(info->GetInfoString(kHostAppInfo_Mode, mode, sizeof mode), ResultOk);
    EXPECT_STREQ(mode, "Author");
    // Three bytes hold "Au" and the terminator, so the cut text still ends properly.
    char cut[3];
    info->GetInfoString(kHostAppInfo_Mode, cut, sizeof cut);
    EXPECT_STREQ(cut, "Au");
    EXPECT_NE(info->GetInfoString(99, mode, sizeof mode), ResultOk);

    std::string echoed;
    // The echo receives each message as it is printed, while the window keeps the whole text; both
    // must hold the same characters, with the carriage returns unchanged.
    host.MessageWindow().SetEcho([&](std::string_view text) { echoed += text; });
    TDXRef<IHostMmUtilities> output;
    ASSERT_EQ(callback->QueryInterface(&IID_IHostMmUtilities, output.PutVoid()), ResultOk);
    output->PrintMessage("one\r");
    output->PrintMessage("two\r");
    EXPECT_EQ(host.MessageWindow().Text(), "one\rtwo\r");
    EXPECT_EQ(echoed, "one\rtwo\r");
    TMoaColorRecord white{};
    EXPECT_EQ(output->IndexToColor(0, &white), ResultOk);
    // Index 0 is white: three components of 255 add up to 765. The valid indexes end at 255, so
    // 256 is refused below.
    EXPECT_EQ(white.Red + white.Green + white.Blue, 3 * 255);
    EXPECT_NE(output->IndexToColor(256, &white), ResultOk);

    TDXRef<IMoaMmValue> values;
    ASSERT_EQ(callback->QueryInterface(&IID_IMoaMmValue, values.PutVoid()), ResultOk);
    // The callback must hand out the host's own value service, not a second one, or values made
    // through one would be unknown to the other.
    EXPECT_EQ(values.Get(), host.Values().ValueInterface());
    TDXRef<IHostUtilities> utilities;
    ASSERT_EQ(callback->QueryInterface(&IID_IHostUtilities, utilities.PutVoid()), ResultOk);
    uint32_t flags = 1;
    HWND window = nullptr;
    EXPECT_EQ(utilities->GetWindowInfo(&flags, &window), ResultOk);
    EXPECT_EQ(window, host.Window());
    // The cast turns the registry's address into that of its IHostRegistryCache base, so that
    // pointers of one type are compared.
    EXPECT_EQ(callback->GetRegistryCache(), static_cast<IHostRegistryCache*>(&host.Registry()));
    TDXRef<IMoaUnknown> none;
    EXPECT_EQ(callback->QueryInterface(&IID_IXtraBase, none.PutVoid()), ResultNoInterface);
}

// Each EnterHost gives a token for its LeaveHost, and the last bracket opened must be closed
// first.
TEST(HostTest, BracketsLeftOutOfOrderAreReported) {
    THost host;
    TDXRef<IHostUtilities> utilities;
    ASSERT_EQ(host.Callback()->QueryInterface(&IID_IHostUtilities, utilities.PutVoid()), ResultOk);
    uint32_t outer = 0;
    uint32_t inner = 0;
    utilities->EnterHost(&outer);
    utilities->EnterHost(&inner);
    EXPECT_EQ(host.BracketDepth(), 2);
    // Leaving the outer bracket first is refused and closes nothing, which is why both can still
    // be left in the right order afterwards. This one mistake makes the one report.
    EXPECT_NE(utilities->LeaveHost(outer), ResultOk);
    EXPECT_EQ(utilities->LeaveHost(inner), ResultOk);
    EXPECT_EQ(utilities->LeaveHost(outer), ResultOk);
    EXPECT_EQ(host.BracketDepth(), 0);
    ASSERT_EQ(host.Reports().size(), 1u);
}

TEST(HostTest, RegistryEntriesAreReplacedAndEnumeratedUntilAMatch) {
    THost host;
    THostRegistry& registry = host.Registry();
    const TGUID first = MakeGUID("{00000001-0000-0000-0000-000000000001}");
    const TGUID second = MakeGUID("{00000002-0000-0000-0000-000000000002}");
    // The first id comes twice: three calls leave two entries, as the third replaces the first.
    // Each call hands out a dictionary that the caller releases.
    for (const TGUID& id : {first, second, first}) {
        IMoaDict* dictionary = nullptr;
        ASSERT_EQ(registry.CreateEntry(0, &id, &IID_IXtraAsset, &dictionary), ResultOk);
        dictionary->Release();
    }
    ASSERT_EQ(registry.Entries().size(), 2u);
    // The callback is a plain function pointer, so its lambda cannot capture; a static can be used
    // without that. It is set apart from its declaration so that a repeated run of the test starts
    // at 0 again.
    static int calls;
    calls = 0;
    // A result other than 0 stops the enumeration. The callback returns 1 on its first call, so
    // with two entries a count of 2 would mean that it went on.
    registry.EnumerateEntries(
        [](IMoaDict*, const TGUID*, const TGUID*, intptr_t) -> int32_t { return ++calls == 1; }, 0);
    EXPECT_EQ(calls, 1);
}

// A module whose class list lacks its terminator.
TResult XTRA_CALL UnterminatedClassInfo(IHostAllocator* allocator, TClassInfoEntry** list) {
    *list = static_cast<TClassInfoEntry*>(allocator->Alloc(2 * sizeof(TClassInfoEntry)));
    // Fills both entries with a pattern other than zero, so that leftover zeros in the memory
    // cannot pass for the end of the list.
    std::memset(*list, 0xAB, 2 * sizeof(TClassInfoEntry));
    return ResultOk;
}

TResult XTRA_CALL CanUnload() {
    return ResultOk;
}

TEST(HostTest, ClassListWithoutTerminatorIsRefused) {
    THost host;
    TModuleEntryPoints entries;
    entries.GetClassInfo = &UnterminatedClassInfo;
    entries.CanUnloadNow = &CanUnload;
    EXPECT_THROW(host.AddModule("broken", entries), EHostError);
    // The list came from the host's allocator, so the refusal must also free it before the
    // exception leaves AddModule.
    EXPECT_EQ(host.Allocator().LiveCount(), 0u);
}

} // namespace

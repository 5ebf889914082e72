/*
 * Runs native plug-in modules for the host: it reads a module's class list, creates instances in
 * blocks of host memory, lends them the host's services and accounts for what they do not give
 * back. LoadModule and AddModule both end in Adopt, which runs registration classes through
 * CreateInstance, the same path modules reach through the callback. The services object works
 * directly on the host's state, and faults gather as text in its report list. CloseModules needs
 * the services alive, because it checks blocks, unloads modules and then compares reference
 * counts, so the destructor calls it first.
 */
#include "host/Host.h"

#include "host/HostGraphics.h"
#include "host/HostMessages.h"
#include "host/Value.h"
#include "platform/LeakCheck.h"
#include "platform/MessageQueue.h"
#include "platform/Modules.h"
#include "platform/SystemText.h"

#include <algorithm>
#include <cstring>

// The services every instance finds in its block: callback, utilities, message output and
// application information in one object; the value interfaces are the value service's.
class THostServices final : public THostObject<IHostCallback, IHostUtilities, IHostMmUtilities,
                                               IHostAppInfo, IHostMovieAccess> {
public:
    explicit THostServices(THost* host) : Host(host) {}

    // Once the host is gone, modules that still hold the services get failures.
    void Detach() { Host = nullptr; }

    // The host's own reference is not the modules' to give back: a release that would take
    // it is reported and refused, so the services stay for the host.
    uint32_t XTRA_CALL Release() override {
        // The guard holds only while the host is attached. After Detach the last release goes
        // through to the base class, which is how the destructor gets rid of the object.
        if (Host != nullptr && RefCount() <= 1) {
            Host->ReportList.push_back(std::string(HostMessages::CallbackOverReleased));
            return uint32_t(RefCount());
        }
        return THostObject::Release();
    }

    // The value and handle-memory interfaces belong to separate objects, so a reference gained
    // here counts on that service and not on this one. CollectReports therefore looks at each
    // service's count by itself.
    TResult XTRA_CALL QueryInterface(const TGUID* id, void** object) override {
        if (Host != nullptr && id != nullptr &&
            (*id == IMoaMmValue::ID || *id == IMoaMmList::ID || *id == IHostColor::ID ||
             *id == IHostReferences::ID))
            return Host->ValueService->QueryInterface(id, object);
        if (Host != nullptr && id != nullptr && *id == IMoaHandleMemory::ID)
            return Host->HandleService->QueryInterface(id, object);
        return THostObject::QueryInterface(id, object);
    }

    // IHostCallback
    TResult XTRA_CALL CreateInstance(const TGUID* classId, const TGUID* interfaceId,
                                     void** object) override {
        if (Host == nullptr || classId == nullptr || interfaceId == nullptr)
            return ResultFailed;
        return Host->CreateInstance(*classId, *interfaceId, object);
    }
    // The pointer is lent: no reference is added for the caller, unlike GetActiveMovie, which adds
    // one.
    IHostRegistryCache* XTRA_CALL GetRegistryCache() override {
        return Host != nullptr ? Host->RegistryService.Get() : nullptr;
    }

    // IHostUtilities
    TResult XTRA_CALL Reserved3() override { return ResultFailed; }
    // Either pointer may be null when the caller does not want that value. After Detach the
    // outputs are still written, as 0 and a null window, but the call fails.
    TResult XTRA_CALL GetWindowInfo(uint32_t* flags, HWND* window) override {
        if (flags != nullptr)
            *flags = 0;
        if (window != nullptr)
            *window = Host != nullptr ? Host->HostWindow : nullptr;
        return Host != nullptr ? ResultOk : ResultFailed;
    }
    TResult XTRA_CALL Reserved5() override { return ResultFailed; }
    // Each bracket gets its own number, which LeaveHost must get back. Brackets nest: if two calls
    // give 7 and 8, then 8 has to be left before 7.
    TResult XTRA_CALL EnterHost(uint32_t* state) override {
        if (Host == nullptr || state == nullptr)
            return ResultFailed;
        *state = Host->NextBracket++;
        Host->OpenBrackets.push_back(*state);
        ++Host->Brackets;
        return ResultOk;
    }
    TResult XTRA_CALL LeaveHost(uint32_t state) override {
        if (Host == nullptr)
            return ResultFailed;
        auto& open = Host->OpenBrackets;
        // Only the innermost bracket can be left. With 7 and 8 open, leaving 7 is reported and
        // changes nothing, so both stay open and still count in Brackets when the reports are
        // collected.
        if (open.empty() || open.back() != state) {
            Host->ReportList.push_back(std::string(HostMessages::BracketOutOfOrder));
            return ResultFailed;
        }
        open.pop_back();
        --Host->Brackets;
        return ResultOk;
    }

    // IHostMmUtilities
    TResult XTRA_CALL PrintMessage(const char* text) override {
        if (Host == nullptr || text == nullptr)
            return ResultFailed;
        // Modules pass text in the system's encoding, so it is converted before it reaches the
        // message window.
        Host->Messages.Print(platform::FromSystemText(text));
        return ResultOk;
    }
    TResult XTRA_CALL Reserved4() override { return ResultFailed; }
    TResult XTRA_CALL Reserved6() override { return ResultFailed; }
    TResult XTRA_CALL Reserved7() override { return ResultFailed; }
    TResult XTRA_CALL WrapBitmap(const TMoaNativeBitmap* bitmap, IMoaUnknown** image) override {
        if (image == nullptr)
            return ResultFailed;
        *image = nullptr;
        if (Host == nullptr || bitmap == nullptr)
            return ResultFailed;
        *image = THostImage::Wrap(*bitmap);
        if (*image == nullptr)
            return ResultFailed;
        // Counts successful wraps only; the failures above return before this point.
        ++Host->WrappedImages;
        return ResultOk;
    }
    TResult XTRA_CALL Reserved9() override { return ResultFailed; }
    // Needs no host, so it keeps working after Detach. The palette value is packed as 0xRRGGBB:
    // 0x336699 becomes the record {0x33, 0x66, 0x99}.
    TResult XTRA_CALL IndexToColor(int32_t index, TMoaColorRecord* color) override {
        if (color == nullptr || index < 0 || index > 255)
            return ResultFailed;
        const uint32_t rgb = host::PaletteRgb(uint8_t(index));
        *color = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
        return ResultOk;
    }

    // IHostAppInfo
    TResult XTRA_CALL GetInfoString(int32_t number, char* buffer, int32_t size) override {
        if (buffer == nullptr || size <= 0)
            return ResultFailed;
        // Set before the checks below, so a caller that ignores the failure still reads an empty
        // string.
        buffer[0] = '\0';
        if (Host == nullptr || number != kHostAppInfo_Mode)
            return ResultFailed;
        const std::string_view mode = Host->HostMode == THostMode::Author ? "Author" : "Player";
        // One byte is kept for the terminator and longer text is cut without an error: with size
        // 4, "Author" gives min(6, 3) = 3 bytes, "Aut". A size of 1 gives an empty string and
        // still succeeds.
        const size_t length = std::min(mode.size(), size_t(size) - 1);
        std::memcpy(buffer, mode.data(), length);
        buffer[length] = '\0';
        return ResultOk;
    }

    // IHostMovieAccess (its unused slots are the ones above)
    TResult XTRA_CALL GetActiveMovie(IMoaDrMovie** movie) override {
        if (movie == nullptr)
            return ResultFailed;
        *movie = Host != nullptr ? Host->ActiveMovie.Get() : nullptr;
        if (*movie == nullptr)
            return ResultFailed;
        (*movie)->AddRef();
        return ResultOk;
    }

private:
    ~THostServices() override = default;

    // Not owned, and null once Detach has run. Modules may keep this object longer than the host
    // lives, so a method that uses the pointer has to test it first.
    THost* Host;
};

namespace {

// The host window exists so that modules have a handle to use; every message to it is answered
// with 0.
intptr_t StageProcedure(HWND, uint32_t, uintptr_t, intptr_t) {
    return 0;
}

// Throws when the entry point is absent, and the path serves only that message. The library stays
// loaded on a throw, so the caller has to free it.
template <class T>
T Resolve(HMODULE library, const char* name, const std::string& path) {
    const FARPROC procedure = GetProcAddress(library, name);
    if (procedure == nullptr)
        throw EHostError(HostMessages::NoEntryPoint(path, name));
    // Through the type that stands for any function: the entry point's own type is T.
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(procedure));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// THostModule

THostModule::THostModule(std::string name, TModuleEntryPoints entryPoints, HMODULE library)
    : ModuleName(std::move(name)), Entries(entryPoints), Library(library) {}

// The handle is null for modules given as bare entry points, and for those CloseModules decided to
// leave mapped; neither may be unloaded here.
THostModule::~THostModule() {
    if (Library != nullptr)
        FreeLibrary(Library);
}

// The class list may name a class several times, once for each interface. Each ID is returned
// once, in order of first appearance: entries for A, A, B give A, B.
std::vector<TGUID> THostModule::ClassIDs() const {
    std::vector<TGUID> ids;
    for (const TClassInfoEntry& entry : ClassList) {
        if (std::ranges::find(ids, entry.ClassID) == ids.end())
            ids.push_back(entry.ClassID);
    }
    return ids;
}

bool THostModule::Offers(const TGUID& classId) const {
    return std::ranges::any_of(
        ClassList, [&](const TClassInfoEntry& entry) { return entry.ClassID == classId; });
}

// ---------------------------------------------------------------------------------------------
// THost

THost::THost(THostMode mode)
    : HostMode(mode), Memory(THostAllocator::Create()), ValueService(new THostValues),
      RegistryService(THostRegistry::Create()), Services(new THostServices(this)) {
    HostWindow = CreateMessageWindow(&StageProcedure, this);
    // Baseline for the comparison in CollectReports. It can be empty where the platform does not
    // count blocks, and that check is then skipped.
    GlobalBlocksAtStart = platform::CountedGlobalBlocks();
    Memory->HoldForHost();
    ValueService->HoldForHost();
    HandleService->HoldForHost();
}

THost::~THost() {
    // Comes first because closing the modules still calls into them and reads the counts of all
    // the services released below.
    CloseModules();
    SetActiveMovie(nullptr);
    // Without this, the services' Release would refuse to give up the host's own reference, and
    // the reset below would leave the object alive.
    Services->Detach();
    // In this order, and before the services the host holds.
    Services.Reset();
    RegistryService.Reset();
    HandleService->ReleaseHostHold();
    ValueService->ReleaseHostHold();
    Memory->ReleaseHostHold();
    DestroyMessageWindow(HostWindow);
}

// The host keeps its own reference, so the caller may release its one afterwards. Null clears the
// active movie.
void THost::SetActiveMovie(IMoaDrMovie* movie) {
    ActiveMovie = THostRef<IMoaDrMovie>::Share(movie);
}

// Lent without an added reference. A caller that releases it without having added one runs into
// the refusal in the services' Release.
IHostCallback* THost::Callback() {
    return Services.Get();
}

THostModule& THost::LoadModule(const std::string& path) {
    const HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr)
        throw EHostError(HostMessages::CannotLoadModule(path));
    TModuleEntryPoints entries;
    try {
        entries.GetClassInfo = Resolve<TDllGetClassInfo>(library, "DllGetClassInfo", path);
        entries.GetClassForm = Resolve<TDllGetClassForm>(library, "DllGetClassForm", path);
        entries.GetInterface = Resolve<TDllGetInterface>(library, "DllGetInterface", path);
        entries.GetClassObject = Resolve<TDllGetClassObject>(library, "DllGetClassObject", path);
        entries.CanUnloadNow = Resolve<TDllCanUnloadNow>(library, "DllCanUnloadNow", path);
    } catch (...) {
        // No THostModule owns the library yet, so nothing else would unload it. Once Adopt has the
        // module, its destructor does that, even when the class list turns out to be bad.
        FreeLibrary(library);
        throw;
    }
    return Adopt(std::make_unique<THostModule>(path, entries, library));
}

THostModule& THost::AddModule(std::string name, const TModuleEntryPoints& entryPoints) {
    return Adopt(std::make_unique<THostModule>(std::move(name), entryPoints, nullptr));
}

THostModule& THost::Adopt(std::unique_ptr<THostModule> module) {
    // Read before the module joins the list, so a throw leaves the host's modules as they were.
    module->ClassList = ReadClassList(*module);
    // The module must be in the list before the loop below, since CreateInstance finds classes by
    // searching the loaded modules.
    THostModule& added = *LoadedModules.emplace_back(std::move(module));
    for (const TClassInfoEntry& entry : added.ClassList) {
        if (!(entry.InterfaceID == IXtraRegister::ID))
            continue;
        THostRef<IXtraRegister> registration;
        TResult result = CreateInstance(entry.ClassID, IXtraRegister::ID, registration.OutQuery());
        if (result == ResultOk)
            result = registration->Register(RegistryService.Get(), 0);
        // Keeps the first failure: results of ok, failed, ok leave Registered as failed. Later
        // classes are still registered, and the module stays loaded.
        if (added.Registered == ResultOk)
            added.Registered = result;
    }
    return added;
}

// The module allocates the list from the host's allocator and the host frees it. A list that holds
// only the terminator is valid and gives no classes.
std::vector<TClassInfoEntry> THost::ReadClassList(const THostModule& module) {
    TClassInfoEntry* list = nullptr;
    const TResult result = module.Entries.GetClassInfo(Memory, &list);
    if (result != ResultOk || list == nullptr)
        throw EHostError(HostMessages::NoClassList(module.ModuleName));
    // The terminator must lie inside the block the module was given.
    const size_t room = Memory->BlockSize(list) / sizeof(TClassInfoEntry);
    std::vector<TClassInfoEntry> classes;
    bool terminated = false;
    // Only whole entries that fit in the block are read. With room for 3, indexes 0 to 2 are
    // examined, and if all of them name classes the list counts as unterminated.
    for (size_t i = 0; i < room; ++i) {
        if (list[i].ClassID == NullGUID && list[i].InterfaceID == NullGUID) {
            terminated = true;
            break;
        }
        classes.push_back(list[i]);
    }
    // Freed before the check below, so that the throw does not leave the block allocated.
    Memory->Free(list);
    if (!terminated)
        throw EHostError(HostMessages::ClassListUnterminated(module.ModuleName));
    return classes;
}

TResult THost::CreateInstance(const TGUID& classId, const TGUID& interfaceId, void** object) {
    if (object == nullptr)
        return ResultFailed;
    *object = nullptr;
    // Where several modules offer the same class, the one loaded first is used.
    const auto module = std::ranges::find_if(
        LoadedModules, [&](const auto& candidate) { return candidate->Offers(classId); });
    if (module == LoadedModules.end())
        return ResultNoClass;
    const TModuleEntryPoints& entries = (*module)->Entries;
    // The block points at the class ID kept with the class list, which outlives it.
    const TGUID* stableId =
        &std::ranges::find_if((*module)->ClassList, [&](const TClassInfoEntry& entry) {
             return entry.ClassID == classId;
         })->ClassID;

    uint32_t blockSize = 0;
    TCreateInstanceProc create = nullptr;
    TDestroyInstanceProc destroy = nullptr;
    TResult result = entries.GetClassForm(stableId, &blockSize, &create, &destroy);
    if (result != ResultOk)
        return result;
    // The host itself writes the TInstanceBlock fields at the start of the block, so a smaller
    // size would make it write past the end. Anything beyond them is the module's own room.
    if (blockSize < sizeof(TInstanceBlock) || create == nullptr || destroy == nullptr)
        return ResultFailed;
    auto* block = static_cast<TInstanceBlock*>(Memory->Alloc(blockSize));
    if (block == nullptr)
        return ResultFailed;
    std::memset(block, 0, blockSize);
    // These pointers are set without adding references, so the counts that CollectReports compares
    // cover only what the module takes for itself.
    block->Callback = Services.Get();
    block->Allocator = Memory;
    block->ClassID = stableId;
    result = create(block);
    if (result != ResultOk) {
        // A failed create leaves no instance, so destroy is not called and only the memory is
        // given back.
        Memory->Free(block);
        return result;
    }
    result = entries.GetInterface(block, 0, &interfaceId, object);
    if (result != ResultOk) {
        *object = nullptr;
        // The instance exists by now, and destroy works on its block, so it has to run before the
        // block is freed.
        destroy(block);
        Memory->Free(block);
        return result;
    }
    // The module may free the block itself, and the allocator may then reuse the address. The
    // serial tells this allocation from a later one at the same place. The class ID is copied so
    // that a report can name it.
    Created.push_back({block, Memory->Serial(block), *stableId});
    return ResultOk;
}

void THost::CloseModules() {
    // Both lists are empty after a first close, so the destructor adds no second set of reports
    // when the modules were already closed.
    if (LoadedModules.empty() && Created.empty())
        return;
    // A block the module has not freed still holds its instance: someone still holds one of its
    // interfaces. The block stays for as long as the instance lives (its release writes into
    // the block and frees it); destroying it here would leave that release writing into freed
    // memory.
    for (const TCreated& created : Created) {
        // A different serial means the module has already freed this block, which is the normal
        // end; the pointer must not be followed.
        if (Memory->Serial(created.Block) != created.Serial)
            continue;
        if (created.Block->Instance != nullptr) {
            ReportList.push_back(
                HostMessages::InstanceStillReferenced(GUIDToString(created.ClassID)));
            // Takes the block out of the host's hands instead of freeing it, because the remaining
            // holder will still use it.
            Memory->Keep(created.Block);
            continue;
        }
        Memory->Free(created.Block);
    }
    Created.clear();
    for (const auto& module : LoadedModules) {
        // Unmapping a module whose objects are alive would leave their code gone under them.
        if (module->Entries.CanUnloadNow() != ResultOk) {
            ReportList.push_back(HostMessages::ModuleStillInUse(module->ModuleName));
            // Clearing the handle is what keeps the code mapped, since the module's destructor
            // unloads only a library it still has.
            module->Library = nullptr;
        }
    }
    LoadedModules.clear();
    // Runs after the libraries are unloaded, so whatever a module gives back while unloading is
    // not reported as leaked.
    CollectReports();
}

void THost::CollectReports() {
    // The host holds one reference to its services and to each registry dictionary.
    if (Services->RefCount() > 1)
        ReportList.push_back(
            HostMessages::NeverReleased(HostMessages::CallbackService, Services->RefCount() - 1));
    // Likewise to the services reached through the callback.
    if (Memory->RefusedReleases() != 0)
        ReportList.push_back(std::string(HostMessages::AllocatorOverReleased));
    // Refused releases give a single line however many there were, whereas the callback's are
    // reported one by one as they happen.
    if (ValueService->RefusedReleases() != 0)
        ReportList.push_back(std::string(HostMessages::ValueServiceOverReleased));
    if (HandleService->RefusedReleases() != 0)
        ReportList.push_back(std::string(HostMessages::MemoryServiceOverReleased));
    if (ValueService->RefCount() > 1)
        ReportList.push_back(
            HostMessages::NeverReleased(HostMessages::ValueService, ValueService->RefCount() - 1));
    if (HandleService->RefCount() > 1)
        ReportList.push_back(HostMessages::NeverReleased(HostMessages::MemoryService,
                                                         HandleService->RefCount() - 1));
    // Replaced dictionaries are checked too, because a module may still hold one that is no longer
    // the current entry.
    for (const auto* entries : {&RegistryService->Entries(), &RegistryService->Replaced()}) {
        for (const THostRegistry::TEntry& entry : *entries) {
            if (entry.Dictionary->RefCount() > 1)
                ReportList.push_back(HostMessages::NeverReleased(
                    HostMessages::RegistryDictionary(GUIDToString(entry.ClassID),
                                                     GUIDToString(entry.InterfaceID)),
                    entry.Dictionary->RefCount() - 1));
        }
    }
    for (const std::string& handle : HandleService->Report())
        ReportList.push_back(handle);
    // Only growth is reported: 12 blocks at the start and 15 now give 3, while an equal or lower
    // count gives nothing.
    if (const std::optional<int32_t> blocks = platform::CountedGlobalBlocks();
        blocks && GlobalBlocksAtStart && *blocks > *GlobalBlocksAtStart)
        ReportList.push_back(HostMessages::GlobalBlocksNeverFreed(*blocks - *GlobalBlocksAtStart));
    // Lists that contain each other never reach a count of zero by themselves. They are broken up
    // before the leak reports below are read, so those show what remains afterwards.
    if (const size_t cycles = host::BreakListCycles(); cycles != 0)
        ReportList.push_back(HostMessages::ListCyclesNeverFreed(cycles));
    for (const std::string& fault : Memory->Faults())
        ReportList.push_back(fault);
    for (const std::string& leak : Memory->LeakReport())
        ReportList.push_back(leak);
    for (const std::string& fault : ValueService->Faults())
        ReportList.push_back(fault);
    for (const std::string& leak : ValueService->LeakReport())
        ReportList.push_back(HostMessages::LeakedValue(leak));
    // Brackets that were never left, or whose LeaveHost was refused, keep this above zero. One
    // line covers them all.
    if (Brackets != 0)
        ReportList.push_back(std::string(HostMessages::BracketNeverLeft));
}

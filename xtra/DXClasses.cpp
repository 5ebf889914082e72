/*
 * Keeps the module's table of registered classes and builds, counts and destroys the instances the
 * host asks for. Registration fills the table while the module loads. CreateInstance then finds a
 * class by its ID, runs the module's and the class's one-time set-up, and constructs the object in
 * memory from the host's allocator. One shared module state ties this together: its current block
 * must be set before construction, because both the allocation and the TDXClass constructor read
 * it. After that an instance reaches the host through its own block, and its helpers query the
 * block's callback for each service, mostly giving an empty or zero result when the service is
 * absent.
 */
#include "xtra/DXClasses.h"

#include "platform/Modules.h"
#include "xtra/DXMovie.h"
#include "xtra/DXScript.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <new>

namespace {

// Everything the module keeps between calls. Made with the first registration while the
// module loads, so it outlives (and is torn down after) the units that register classes.
struct TModuleState {
    TClassRegistry Registry;
    std::string Path;
    bool SetUpDone = false;
    bool Authoring = false;
    TMoaMmSymbol Width = 0;
    TMoaMmSymbol Height = 0;
    TMoaMmSymbol Frame = 0;
    // Lets sprites become active; set once, cleared only when the module unloads.
    bool ActivationLatch = false;
    // The block of the instance being constructed; instance memory comes from its allocator.
    TInstanceBlock* CurrentBlock = nullptr;

    // The buffer starts zeroed, so a failed call leaves an empty path. A path of more than 255
    // characters is cut short.
    TModuleState() {
        char path[256] = {};
        GetModuleFileNameA(ThisModule(), path, sizeof path);
        Path = path;
    }
    ~TModuleState() { UnloadClassRegistry(); }
};

// A function-local static is built on the first call, so classes can register from static
// initialisers in any order across units.
TModuleState& Module() {
    static TModuleState state;
    return state;
}

// Counts memory blocks of TDXClass instances: operator new adds one, operator delete or Destroy
// takes one off. Other objects, such as values and argument lists, are not counted here.
std::atomic<int32_t> LiveObjects{0};

// Registry lookup goes through an enumeration function that the host calls back; it finds its
// wanted IDs here.
struct TDictionarySearch {
    TGUID ClassID;
    TGUID InterfaceID;
    IMoaDict* Found;
};
// The enumeration callback ignores its last argument, so this pointer is how it reaches the search
// in progress. It is null outside a search, and the callback then matches nothing.
TDictionarySearch* ActiveSearch = nullptr;

int32_t XTRA_CALL MatchRegistryEntry(IMoaDict* dictionary, const TGUID* classId,
                                     const TGUID* interfaceId, intptr_t) {
    TDictionarySearch* search = ActiveSearch;
    if (search == nullptr || classId == nullptr || interfaceId == nullptr ||
        !(*classId == search->ClassID && *interfaceId == search->InterfaceID))
        return 0;
    search->Found = dictionary;
    return 1;
}

TDXRef<IDXDictionary> FindRegistryDictionary(IHostCallback* callback, const TGUID& classId,
                                             const TGUID& interfaceId) {
    IHostRegistryCache* cache = callback != nullptr ? callback->GetRegistryCache() : nullptr;
    if (cache == nullptr)
        return {};
    TDictionarySearch search{classId, interfaceId, nullptr};
    // The previous search is put back afterwards, so a lookup started from inside another
    // enumeration does not lose the outer one's IDs. The search record lives on this stack frame
    // and must not stay reachable after the return.
    TDictionarySearch* outer = std::exchange(ActiveSearch, &search);
    cache->EnumerateEntries(&MatchRegistryEntry, 0);
    ActiveSearch = outer;
    if (search.Found == nullptr)
        return {};
    return TDXRef<IDXDictionary>(new TDXDictionary(search.Found));
}

void ModuleSetUp(TInstanceBlock* block) {
    TModuleState& module = Module();
    // Marked before the queries, so set-up runs once even when the host lacks an interface; the
    // symbols then stay 0 and Authoring stays false.
    module.SetUpDone = true;
    if (auto values = DXQuery<IMoaMmValue>(block->Callback)) {
        values->StringToSymbol("width", &module.Width);
        values->StringToSymbol("height", &module.Height);
        values->StringToSymbol("frame", &module.Frame);
    }
    if (auto appInfo = DXQuery<IHostAppInfo>(block->Callback)) {
        char mode[256] = {};
        appInfo->GetInfoString(kHostAppInfo_Mode, mode, sizeof mode);
        // Ends the text inside the buffer whatever the host wrote. The comparison below ignores
        // case: "Author" becomes "AUTHOR" and turns authoring on, while an empty or different mode
        // leaves it off.
        mode[sizeof mode - 1] = '\0';
        std::string upper(mode);
        std::ranges::transform(upper, upper.begin(),
                               [](unsigned char c) { return char(std::toupper(c)); });
        module.Authoring = upper == "AUTHOR";
    }
}

// The first-use set-up of an asset or script class. Whatever the class code raises is
// discarded; the host bracket is closed in every case.
void ClassSetUp(TInstanceBlock* block, int32_t index, const TDXClassType& type) {
    TClassRegistry& registry = Module().Registry;
    TDXInitializeClassInfo info;
    auto utilities = DXQuery<IHostUtilities>(block->Callback);
    if (utilities) {
        uint32_t flags = 0;
        utilities->GetWindowInfo(&flags, &info.HostWindow);
    }
    if (auto values = DXQuery<IMoaMmValue>(block->Callback))
        info.SymbolManager = TDXRef<IDXSymbolManager>(new TDXSymbolManager(values.Get()));
    info.Dictionary =
        FindRegistryDictionary(block->Callback, registry.RegistrationClassID, IID_IXtraRegister);

    // EnterHost fills this token and LeaveHost takes it back. Both calls go through the one
    // interface pointer obtained above, so they are made as a pair or not at all.
    uint32_t bracket = 0;
    if (utilities)
        utilities->EnterHost(&bracket);
    try {
        type.InitializeClass(info);
        if (type.Kind == TDXClassKind::Script) {
            if (TDXRef<IDXScriptFunctions> table = type.NewFunctionTable()) {
                // Stored under the class's registry index, before the functions are defined. If
                // DefineFunctions throws, the table stays registered with whatever was added up to
                // then.
                registry.ScriptFunctionTables[size_t(index)] = table;
                TDXScriptInfo script;
                script.Functions = table;
                type.DefineFunctions(script);
            }
        }
    } catch (...) {
    }
    if (utilities)
        utilities->LeaveHost(bracket);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Class descriptors

void TDXClassType::InitializeClass(const TDXInitializeClassInfo&) const {}
TDXRef<IDXScriptFunctions> TDXClassType::NewFunctionTable() const {
    if (Kind != TDXClassKind::Script)
        return {};
    return TDXRef<IDXScriptFunctions>(new TDXScriptFunctions);
}
void TDXClassType::DefineFunctions(TDXScriptInfo&) const {}
void TDXClassType::GetAssetInfo(TDXAssetInfo&) const {}
void TDXClassType::GetTransitionInfo(TDXTransitionInfo&) const {}
void TDXClassType::GetPageInfo(TDXPropertyPageInfo&) const {}
void TDXClassType::GetToolInfo(TDXToolInfo&) const {}
const TDXHandlerTable* TDXClassType::NamedHandlers() const {
    return nullptr;
}
void TDXClassType::GetSpriteCaps(uint8_t&) const {}

// ---------------------------------------------------------------------------------------------
// Registry

TClassRegistry& ClassRegistry() {
    return Module().Registry;
}

// The descriptor is kept by address, so it must outlive its registration. Classes, ClassIDs and
// FirstUse are parallel arrays sharing one index. A full table answers false and changes nothing.
// Duplicate IDs are not rejected; lookup finds the earliest. If several classes of kind Register
// are added, the last one's ID is used for registry lookups.
bool RegisterXtraClass(const TDXClassType& type, const TGUID& id) {
    TClassRegistry& registry = ClassRegistry();
    if (registry.Count >= ClassRegistryCapacity)
        return false;
    const auto index = size_t(registry.Count);
    registry.Classes[index] = &type;
    registry.ClassIDs[index] = id;
    registry.FirstUse[index] = 0;
    ++registry.Count;
    if (type.Kind == TDXClassKind::Register)
        registry.RegistrationClassID = id;
    return true;
}

const TDXClassType* FindClassByID(const TGUID& id, int32_t& index) {
    const TClassRegistry& registry = ClassRegistry();
    for (int32_t i = 0; i < registry.Count; ++i) {
        if (registry.ClassIDs[size_t(i)] == id) {
            index = i;
            return registry.Classes[size_t(i)];
        }
    }
    index = -1;
    return nullptr;
}

// Matches the descriptor by address, not by content; an unregistered descriptor gives NullGUID.
TGUID FindClassID(const TDXClassType& type) {
    const TClassRegistry& registry = ClassRegistry();
    for (int32_t i = 0; i < registry.Count; ++i) {
        if (registry.Classes[size_t(i)] == &type)
            return registry.ClassIDs[size_t(i)];
    }
    return NullGUID;
}

const std::string& ModulePath() {
    return Module().Path;
}

bool IsAuthoring() {
    return Module().Authoring;
}

int32_t LiveObjectCount() {
    return LiveObjects.load();
}

bool ActivationLatch() {
    return Module().ActivationLatch;
}

void SetActivationLatch() {
    Module().ActivationLatch = true;
}

TMoaMmSymbol SymWidth() {
    return Module().Width;
}

TMoaMmSymbol SymHeight() {
    return Module().Height;
}

TMoaMmSymbol SymFrame() {
    return Module().Frame;
}

void UnloadClassRegistry() {
    TModuleState& module = Module();
    TClassRegistry& registry = module.Registry;
    // The function tables are objects and are released here, while class descriptors are only
    // forgotten. The path and the live-object count stay as they are.
    for (auto& table : registry.ScriptFunctionTables)
        table.Reset();
    registry.Classes.fill(nullptr);
    registry.ClassIDs.fill(NullGUID);
    registry.FirstUse.fill(0);
    registry.Count = 0;
    registry.RegistrationClassID = NullGUID;
    module.SetUpDone = false;
    module.Authoring = false;
    module.Width = module.Height = module.Frame = 0;
    module.ActivationLatch = false;
    module.CurrentBlock = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Instances

TResult CreateInstance(TInstanceBlock* block) {
    if (block == nullptr || block->ClassID == nullptr)
        return ResultNoClass;
    TModuleState& module = Module();
    if (!module.SetUpDone)
        ModuleSetUp(block);
    const TGUID id = *block->ClassID;
    int32_t index = -1;
    const TDXClassType* type = FindClassByID(id, index);
    if (type == nullptr)
        return ResultNoClass;
    if ((IsAssetKind(type->Kind) || type->Kind == TDXClassKind::Script) &&
        module.Registry.FirstUse[size_t(index)] == 0) {
        // Set before the set-up runs, so a set-up that throws or creates another instance of the
        // same class does not start it again.
        module.Registry.FirstUse[size_t(index)] = 1;
        ClassSetUp(block, index, *type);
    }

    // The host expects ResultOk or ResultNoClass from the create callback: an instance that
    // cannot be built (no memory, a constructor that raises) is no class it can have.
    module.CurrentBlock = block;
    TDXClass* instance = nullptr;
    try {
        // If a constructor throws, the language calls the matching operator delete, which returns
        // the memory through the current block, so nothing is left to free in the handler.
        instance = type->NewInstance();
    } catch (...) {
        return ResultNoClass;
    }
    // The construction's reference becomes the block's.
    instance->TDXObject::AddRef();
    // Type is set only after construction: constructors cannot use it, while PrepareInstance and
    // Create can. The reference taken above keeps the object alive if those two take and drop
    // references of their own.
    instance->Type = type;
    try {
        instance->PrepareInstance();
        instance->Create();
    } catch (...) {
        // Drops the block's reference. The block's Instance is assigned only after both calls
        // succeed, so it is never pointed at an object that failed here.
        instance->TDXObject::Release();
        return ResultNoClass;
    }
    block->Instance = static_cast<TDXObject*>(instance);
    return ResultOk;
}

void DestroyInstance(TInstanceBlock* block) {
    if (block == nullptr)
        return;
    // The pointer is cleared before the release, so a second call does nothing and HostRelease,
    // which tests this field, sees that the host has already let go.
    if (IMoaUnknown* instance = std::exchange(block->Instance, nullptr))
        instance->Release();
}

// ---------------------------------------------------------------------------------------------
// TDXClass

void* TDXClass::operator new(size_t size) {
    TInstanceBlock* block = Module().CurrentBlock;
    // The host allocator takes a 32-bit size, so a larger request is refused rather than
    // truncated. The exception ends up as ResultNoClass in CreateInstance.
    if (block == nullptr || block->Allocator == nullptr || size > UINT32_MAX)
        throw std::bad_alloc();
    void* memory = block->Allocator->Alloc(uint32_t(size));
    if (memory == nullptr)
        throw std::bad_alloc();
    std::memset(memory, 0, size);
    ++LiveObjects;
    return memory;
}

void TDXClass::operator delete(void* memory) {
    TInstanceBlock* block = Module().CurrentBlock;
    if (memory == nullptr || block == nullptr)
        return;
    block->Allocator->Free(memory);
    --LiveObjects;
}

// The block is captured here, and later calls use this copy, because the module's current block
// moves on with the next instance.
TDXClass::TDXClass() : Block(Module().CurrentBlock) {}

TDXClass::~TDXClass() = default;

void TDXClass::Create() {
    Result = TDXRef<TDXValue>(new TDXValue());
}

void TDXClass::Destroy() {
    // Allocator and address are both fetched before the destructor runs: Block is a member and is
    // gone afterwards. The cast to void* yields the start of the complete object, the address
    // Alloc returned, which can differ from this in a class with several bases.
    IHostAllocator* allocator = Block->Allocator;
    void* memory = dynamic_cast<void*>(this);
    this->~TDXClass();
    allocator->Free(memory);
    --LiveObjects;
}

void* TDXClass::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IXtraBase>(this, id);
    return found != nullptr ? found : TDXObject::FindInterface(id);
}

TResult XTRA_CALL TDXClass::Attach(IMoaUnknown* host, uint32_t, uint32_t) {
    // The host object is held for this call only; nothing of it is stored.
    const TDXRef<IMoaUnknown> held(host);
    return ResultOk;
}

TResult XTRA_CALL TDXClass::Detach(uint32_t) {
    return ResultOk;
}

uint32_t TDXClass::HostRelease() {
    TInstanceBlock* block = Block;
    // The block itself owns one reference, so a count of 2 means the host is giving up its last
    // one. Then the mirror becomes 1, the block's reference is dropped too, the final Release
    // takes the count to 0, and the block is freed. With a count of 3 the mirror becomes 2 and
    // both object and block stay.
    const int32_t before = RefCount();
    block->RefCountMirror = before - 1;
    // Once the host has destroyed the instance through its callback, the block is the host's
    // to free.
    const bool lastHostReference = before - 1 == 1 && block->Instance != nullptr;
    if (lastHostReference)
        std::exchange(block->Instance, nullptr)->Release();
    // Read before the release, which may destroy this object; from there on only local variables
    // are used.
    IHostAllocator* allocator = block->Allocator;
    const uint32_t result = TDXObject::Release();
    if (lastHostReference)
        allocator->Free(block);
    return result;
}

TDXRef<IHostCallback> TDXClass::GetCallback() const {
    return TDXRef<IHostCallback>(Block->Callback);
}

TDXRef<IMoaMmValue> TDXClass::GetValueInterface() const {
    return DXQuery<IMoaMmValue>(Block->Callback);
}

uint32_t TDXClass::ColorToRGB(int32_t color) const {
    // Values from 256 up are direct colors and keep their low 24 bits. Anything lower, negatives
    // included, is looked up by the host as an index. Red 0x12, green 0x34, blue 0x56 give
    // 0x563412, with red in the lowest byte. Without the host interface the record stays zeroed
    // and the result is 0.
    if (color >= 256)
        return uint32_t(color) & 0xFFFFFF;
    TMoaColorRecord record{};
    if (auto utilities = DXQuery<IHostMmUtilities>(Block->Callback))
        utilities->IndexToColor(color, &record);
    return uint32_t(record.Red) | uint32_t(record.Green) << 8 | uint32_t(record.Blue) << 16;
}

TDXRef<IDXDictionary> TDXClass::GetRegistryDictionary() {
    // Only a successful lookup is kept; after a miss the next call searches the host's registry
    // again.
    if (!RegistryDictionary)
        RegistryDictionary = FindRegistryDictionary(
            Block->Callback, ClassRegistry().RegistrationClassID, IID_IXtraRegister);
    return RegistryDictionary;
}

HWND TDXClass::GetHostWindow() const {
    uint32_t flags = 0;
    HWND window = nullptr;
    if (auto utilities = DXQuery<IHostUtilities>(Block->Callback))
        utilities->GetWindowInfo(&flags, &window);
    return window;
}

void TDXClass::EnterHost() {
    // One field holds the token, so brackets on the same instance must not nest: call LeaveHost
    // before entering again.
    if (auto utilities = DXQuery<IHostUtilities>(Block->Callback))
        utilities->EnterHost(&HostBracket);
}

void TDXClass::LeaveHost() {
    if (auto utilities = DXQuery<IHostUtilities>(Block->Callback))
        utilities->LeaveHost(HostBracket);
    HostBracket = 0;
}

void TDXClass::PrintMessage(std::string_view text) const {
    // A string_view need not end in a null character, so the text is copied to get a C string.
    if (auto utilities = DXQuery<IHostMmUtilities>(Block->Callback))
        utilities->PrintMessage(std::string(text).c_str());
}

TDXRef<IDXArgList> TDXClass::NewArgList() const {
    return TDXRef<IDXArgList>(new TDXArgList());
}

TDXRef<IDXValue> TDXClass::NewValue() const {
    return TDXRef<IDXValue>(new TDXValue());
}

TDXRef<IDXMovie> TDXClass::GetMovie() {
    // Dropped first, so a failed query leaves no earlier movie behind. Each successful call wraps
    // the currently active movie anew, so results of two calls are different objects.
    Movie.Reset();
    auto access = DXQuery<IHostMovieAccess>(Block->Callback);
    TDXRef<IMoaDrMovie> active;
    if (!access || access->GetActiveMovie(active.Put()) != ResultOk || !active)
        return {};
    Movie = TDXRef<IDXMovie>(new TDXMovie(*this, active.Get()));
    return Movie;
}

TDXRef<IDXSymbolManager> TDXClass::NewSymbolManager() const {
    auto values = GetValueInterface();
    if (!values)
        return {};
    return TDXRef<IDXSymbolManager>(new TDXSymbolManager(values.Get()));
}

// Memory from here goes back through HostFree, which uses the same block's allocator.
void* TDXClass::HostAlloc(uint32_t size) const {
    return Block->Allocator->Alloc(size);
}

void TDXClass::HostFree(void* memory) const {
    Block->Allocator->Free(memory);
}

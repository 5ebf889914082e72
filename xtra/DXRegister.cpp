/*
 * Describes the module's classes to the host and runs its start and stop objects. Register goes
 * through the class registry twice, first for the registration classes and then for the rest,
 * where RegisterClass picks entries and keys by kind. TEntryWriter remembers the first failure, so
 * a chain of writes needs one check at its end. Start and Stop share the table from StartTable:
 * Start puts a second instance of the class there and Stop looks it up by class ID, so a Start
 * must have succeeded before.
 */
#include "xtra/DXRegister.h"

#include "platform/Modules.h"
#include "platform/Resources.h"
#include "xtra/DXAsset.h"
#include "xtra/DXPropertyPage.h"

#include <string_view>

namespace {

// The "assetCaps" bits of each Caps bit; bit 5 is not announced.
constexpr std::array<uint32_t, 7> CapsBits = {0x2, 0x1, 0x8, 0x30, 0x200, 0, 0x100};

// Writes typed keys into one registry entry; the first failure code stays and ends the writes.
class TEntryWriter {
public:
    TEntryWriter(IHostRegistrar* registrar, uint32_t context, const TGUID& classId,
                 const TGUID& interfaceId) {
        Result = registrar->CreateEntry(context, &classId, &interfaceId, Entry.Put());
        // Put dereferences Entry whenever Result is ResultOk, so success without an entry has to
        // count as failure.
        if (Result == ResultOk && !Entry)
            Result = ResultFailed;
    }

    TEntryWriter& Text(const char* key, const std::string& text) {
        return Put(kMoaDictType_CString, text.c_str(), 0, key);
    }
    TEntryWriter& Integer(const char* key, int32_t value, int32_t size = sizeof(int32_t)) {
        return Put(kMoaDictType_Integer, &value, size, key);
    }
    TEntryWriter& Word(const char* key, uint32_t value) {
        return Put(kMoaDictType_Bytes, &value, sizeof value, key);
    }
    TEntryWriter& Boolean(const char* key, bool value) {
        const uint8_t byte = value ? 0xFF : 0;
        return Put(kMoaDictType_Boolean, &byte, 1, key);
    }
    // The bitmap resource's bytes; no key when the module has no such resource.
    TEntryWriter& Icon(const char* key, const std::string& name) {
        const HMODULE module = ThisModule();
        const HRSRC resource = FindResourceA(module, name.c_str(), RT_BITMAP);
        const HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
        const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
        // A missing bitmap is no failure: Result stays as it was and later keys are still written.
        if (bytes == nullptr)
            return *this;
        return Put(kMoaDictType_Bytes, bytes, int32_t(SizeofResource(module, resource)), key);
    }

    TResult Result = ResultOk;

private:
    TEntryWriter& Put(int32_t type, const void* data, int32_t size, const char* key) {
        if (Result == ResultOk)
            Result = Entry->Put(type, data, size, key);
        return *this;
    }

    TDXRef<IMoaDict> Entry;
};

TDXAssetInfo AssetInfoOf(const TDXClassType& type) {
    TDXAssetInfo info;
    // Set before the class is asked, so a class that leaves the flag alone is announced with true.
    info.SafeForShockwave = true;
    type.GetAssetInfo(info);
    return info;
}

// The asset keys from "symbolString" to "assetCaps" for an actor type.
void WriteAssetHead(TEntryWriter& entry, const TDXAssetInfo& info, int32_t actorType,
                    bool transition) {
    entry.Text("symbolString", info.Symbol)
        .Text("displayNameString", info.DisplayName)
        .Text("displayCategoryString", info.DisplayCategory)
        .Integer("actorType", actorType)
        .Word("assetCaps", DXAssetCapsWord(info.Caps, transition));
}

void WriteAssetTail(TEntryWriter& entry, const TDXAssetInfo& info) {
    const bool named = !info.IconName.empty();
    // An icon name of Clock looks for the bitmaps Clock and Clock_BW. The library's icons are used
    // only when no name is given, not when a named bitmap is missing.
    entry.Icon("colorIcon", named ? info.IconName : "DXLIB_ICON")
        .Icon("BWIcon", named ? info.IconName + "_BW" : "DXLIB_ICON_BW")
        .Boolean("safeForShockwave", info.SafeForShockwave);
}

// Writes the entries for one class, chosen by its kind, and returns the first failure code. Kinds
// that need no entry here answer ResultOk, so Register carries on to the next class.
TResult RegisterClass(TDXRegister& self, IHostRegistrar* registrar, uint32_t context,
                      const TDXClassType& type, const TGUID& id) {
    switch (type.Kind) {
    case TDXClassKind::Initializer: {
        const TResult started = TEntryWriter(registrar, context, id, IID_IXtraInitStart).Result;
        if (started != ResultOk)
            return started;
        return TEntryWriter(registrar, context, id, IID_IXtraInitStop).Result;
    }
    case TDXClassKind::PropertyPage: {
        TDXPropertyPageInfo page;
        type.GetPageInfo(page);
        TDXAssetInfo asset;
        asset.SafeForShockwave = true;
        if (page.AssetClass != nullptr)
            page.AssetClass->GetAssetInfo(asset);
        TEntryWriter entry(registrar, context, id, IID_IXtraPropertyPage);
        return entry.Text("VDLPath", "member\n" + asset.Symbol).Result;
    }
    case TDXClassKind::TransitionAsset: {
        const TDXAssetInfo asset = AssetInfoOf(type);
        TDXTransitionInfo transition;
        type.GetTransitionInfo(transition);
        // With A and B set and C zero this gives 0x1 | 0x4 = 0x5.
        const uint32_t caps = (transition.A != 0 ? 0x1 : 0) | (transition.B != 0 ? 0x4 : 0) |
                              (transition.C != 0 ? 0x2 : 0);
        TEntryWriter entry(registrar, context, id, IID_IXtraAsset);
        WriteAssetHead(entry, asset, 2, true);
        entry.Word("transitionCaps", caps)
            .Integer("transitionDefaultChunkSize", transition.DefaultChunkSize, 0)
            .Integer("transitionDefaultArea", transition.A != 0 && transition.D != 0 ? 1 : 0, 0)
            .Integer("transitionDefaultDuration", transition.DefaultDuration, 0);
        WriteAssetTail(entry, asset);
        return entry.Result;
    }
    case TDXClassKind::Asset: {
        const TDXAssetInfo asset = AssetInfoOf(type);
        TEntryWriter entry(registrar, context, id, IID_IXtraAsset);
        WriteAssetHead(entry, asset, 1, false);
        WriteAssetTail(entry, asset);
        return entry.Result;
    }
    case TDXClassKind::Script: {
        TDXScriptInfo script;
        script.SafeForShockwave = true;
        // The function table is attached before DefineFunctions runs, so the class can fill it
        // there. It may be null, which the next step allows for.
        script.Functions = type.NewFunctionTable();
        type.DefineFunctions(script);
        std::string table =
            script.Functions ? script.Functions->BuildMsgTable(script.XtraName) : std::string();
        // The table built from the declared functions wins; the class's own MsgTable text is used
        // only when that one is empty or there is no function table.
        if (table.empty())
            table = script.MsgTable;
        TEntryWriter entry(registrar, context, id, IID_IXtraScript);
        return entry.Text("msgTable", table)
            .Boolean("safeForShockwave", script.SafeForShockwave)
            .Result;
    }
    case TDXClassKind::Tool: {
        TDXToolInfo tool;
        type.GetToolInfo(tool);
        TEntryWriter entry(registrar, context, id, IID_IXtraTool);
        entry.Text("displayNameString", tool.DisplayName)
            .Text("displayCategoryString", tool.DisplayCategory)
            .Integer("alwaysEnabled", 0);
        // Checked before the marker is written, so a tool whose entry failed leaves no marker in
        // the dictionary.
        if (entry.Result != ResultOk)
            return entry.Result;
        // The marker's own result does not count.
        if (const auto dictionary = self.GetRegistryDictionary())
            dictionary->WriteInteger("DXRC_" + tool.DisplayName, 0);
        return ResultOk;
    }
    // Registration classes already got their entry in Register's first pass; the other kinds here
    // get none.
    case TDXClassKind::Plain:
    case TDXClassKind::Register:
    case TDXClassKind::Transition:
    case TDXClassKind::Sprite:
        break;
    }
    return ResultOk;
}

} // namespace

// Caps 0x4B has bits 0, 1, 3 and 6 set, which gives 0x2 | 0x1 | 0x30 | 0x100 = 0x133. For a
// transition the loop stops after bit 3 and the result is 0x33. Bit 7 has no place in the table
// and is ignored.
uint32_t DXAssetCapsWord(uint8_t caps, bool transition) {
    uint32_t word = 0;
    for (size_t bit = 0; bit < (transition ? 4 : CapsBits.size()); ++bit) {
        if ((caps & (1u << bit)) != 0)
            word |= CapsBits[bit];
    }
    return word;
}

// Class code that raises anyway declines the registration: no exception reaches the host.
TResult XTRA_CALL TDXRegister::Register(IHostRegistrar* registrar, uint32_t context) try {
    if (registrar == nullptr)
        return ResultFailed;
    const TClassRegistry& registry = ClassRegistry();
    for (int32_t index = 0; index < registry.Count; ++index) {
        if (registry.Classes[size_t(index)]->Kind != TDXClassKind::Register)
            continue;
        const TResult result =
            TEntryWriter(registrar, context, registry.ClassIDs[size_t(index)], IID_IXtraRegister)
                .Result;
        if (result != ResultOk)
            return result;
    }
    for (int32_t index = 0; index < registry.Count; ++index) {
        const TResult result =
            RegisterClass(*this, registrar, context, *registry.Classes[size_t(index)],
                          registry.ClassIDs[size_t(index)]);
        if (result != ResultOk)
            return result;
    }
    // Reached only when no class failed, so AfterRegister can rely on the entries being written.
    return AfterRegister() ? ResultOk : ResultFailed;
} catch (...) {
    return ResultFailed;
}

void* TDXRegister::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IXtraRegister>(this, id);
    return found != nullptr ? found : TDXClass::FindInterface(id);
}

// ---------------------------------------------------------------------------------------------
// TDXInitializer

TDXStartTable& StartTable() {
    // A function-local static is built at the first call, so Start and Stop reach the same table
    // from whatever instance they run on.
    static TDXStartTable table;
    return table;
}

// Runs on one instance but initializes another: it asks the callback for a second object of its
// own class ID and keeps that in the table. A slot is taken only after the object has answered
// IDXInitializer, so a failed start uses none.
TResult XTRA_CALL TDXInitializer::Start() try {
    TDXStartTable& table = StartTable();
    const TInstanceBlock* block = InstanceBlock();
    if (table.Count >= TDXStartTable::Capacity || block->ClassID == nullptr)
        return ResultFailed;
    const TGUID id = *block->ClassID;
    TDXRef<IMoaUnknown> started;
    if (block->Callback->CreateInstance(&id, &IID_IXtraInitStart, started.PutVoid()) != ResultOk)
        return ResultFailed;
    auto initializer = DXQuery<IDXInitializer>(started.Get());
    if (!initializer)
        return ResultFailed;
    TDXStartTable::TEntry& entry = table.Entries[size_t(table.Count++)];
    // The entry holds its own reference, which keeps the object alive after the local references
    // go at the end of this method.
    entry.Initializer = initializer;
    entry.ClassID = id;
    initializer->CallInitialize();
    return ResultOk;
} catch (...) {
    return ResultFailed;
}

TResult XTRA_CALL TDXInitializer::Stop() try {
    TDXStartTable& table = StartTable();
    const TGUID* id = InstanceBlock()->ClassID;
    // A null class ID skips the loop and fails. Entries emptied by an earlier stop are passed
    // over, so two started instances of a class are stopped in the order they were started.
    for (int32_t index = 0; id != nullptr && index < table.Count; ++index) {
        TDXStartTable::TEntry& entry = table.Entries[size_t(index)];
        if (!entry.Initializer || !(entry.ClassID == *id))
            continue;
        // The entry is cleared first: the object may be gone once it is released.
        const TDXRef<IDXInitializer> initializer = std::move(entry.Initializer);
        entry.ClassID = NullGUID;
        initializer->CallFinalize();
        return ResultOk;
    }
    return ResultFailed;
} catch (...) {
    return ResultFailed;
}

// Exceptions end here, so a start whose Initialize throws still answers ResultOk and keeps its
// entry.
void XTRA_CALL TDXInitializer::CallInitialize() {
    try {
        Initialize();
    } catch (...) {
    }
}

// A Finalize that throws is ignored, so Stop still answers ResultOk and drops its reference.
void XTRA_CALL TDXInitializer::CallFinalize() {
    try {
        Finalize();
    } catch (...) {
    }
}

// Start queries its new instance for IDXInitializer, and this list is what answers it.
void* TDXInitializer::FindInterface(const TGUID& id) {
    void* found = FindListedInterface<IDXInitializer, IXtraInitStop, IXtraInitStart>(this, id);
    return found != nullptr ? found : TDXClass::FindInterface(id);
}

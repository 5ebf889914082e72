/*
 * Answers the host's questions about the module: which classes and interfaces it offers, how an
 * instance is made and dropped, which interface an instance has, and whether the module may
 * unload. Class data comes from the registry, so classes must be registered before the host asks.
 * DllGetClassForm hands out the two callbacks that do the instance work, and DllGetInterface then
 * serves the instance held by the block.
 */
#include "xtra/DXEntryPoints.h"

#include "xtra/DXClasses.h"

#include <span>

namespace {

// The interfaces a class of each kind offers besides IXtraBase, in class-list order.
std::span<const TGUID> KindInterfaces(TDXClassKind kind) {
    // The arrays are static because the returned span only points at them and is read after this
    // function ends.
    static constexpr TGUID Register[] = {IID_IXtraRegister};
    static constexpr TGUID Initializer[] = {IID_IXtraInitStart, IID_IXtraInitStop};
    static constexpr TGUID Script[] = {IID_IXtraScript};
    static constexpr TGUID Tool[] = {IID_IXtraTool};
    static constexpr TGUID PropertyPage[] = {IID_IXtraPropertyPage};
    static constexpr TGUID Asset[] = {IID_IXtraAsset};
    static constexpr TGUID Transition[] = {IID_IXtraTransition};
    static constexpr TGUID Sprite[] = {IID_IXtraSpriteActor};
    switch (kind) {
    case TDXClassKind::Register:
        return Register;
    case TDXClassKind::Initializer:
        return Initializer;
    case TDXClassKind::Script:
        return Script;
    case TDXClassKind::Tool:
        return Tool;
    case TDXClassKind::PropertyPage:
        return PropertyPage;
    case TDXClassKind::TransitionAsset:
    case TDXClassKind::Asset:
        return Asset;
    case TDXClassKind::Transition:
        return Transition;
    case TDXClassKind::Sprite:
        return Sprite;
    // An empty span leaves a plain class with its IXtraBase entry alone in the class list.
    case TDXClassKind::Plain:
        break;
    }
    return {};
}

// The host calls this through a plain function pointer, so whatever a class constructor raises
// ends here as a failed creation.
TResult XTRA_CALL CreateInstanceCallback(TInstanceBlock* block) {
    try {
        return CreateInstance(block);
    } catch (...) {
        return ResultNoClass;
    }
}

// There is no result to carry a failure, so an exception during destruction is dropped.
void XTRA_CALL DestroyInstanceCallback(TInstanceBlock* block) {
    try {
        DestroyInstance(block);
    } catch (...) {
    }
}

} // namespace

XTRA_EXPORT TResult XTRA_CALL DllGetClassInfo(IHostAllocator* allocator, TClassInfoEntry** list) {
    if (list == nullptr)
        return ResultFailed;
    *list = nullptr;
    if (allocator == nullptr)
        return ResultFailed;
    // Three entries suffice because the largest kind, an initializer, has IXtraBase plus two
    // interfaces; a kind with more needs a larger factor. One initializer and one script class get
    // room for 7 entries and use 3 + 2 + 1 = 6.
    const TClassRegistry& registry = ClassRegistry();
    // Room for three entries per class and the terminator.
    const uint32_t size =
        uint32_t(registry.Count) * 3 * sizeof(TClassInfoEntry) + sizeof(TClassInfoEntry);
    auto* entries = static_cast<TClassInfoEntry*>(allocator->Alloc(size));
    if (entries == nullptr)
        return ResultFailed;
    TClassInfoEntry* next = entries;
    auto write = [&next](const TGUID& classId, const TGUID& interfaceId) {
        *next++ = {classId, 1, interfaceId, 1};
    };
    for (int32_t index = 0; index < registry.Count; ++index) {
        const TGUID& classId = registry.ClassIDs[size_t(index)];
        write(classId, IID_IXtraBase);
        for (const TGUID& interfaceId : KindInterfaces(registry.Classes[size_t(index)]->Kind))
            write(classId, interfaceId);
    }
    // Null IDs mark the end of the list; with no class registered this is the only entry.
    next->ClassID = NullGUID;
    next->InterfaceID = NullGUID;
    *list = entries;
    return ResultOk;
}

XTRA_EXPORT TResult XTRA_CALL DllGetClassForm(const TGUID* classId, uint32_t* blockSize,
                                              TCreateInstanceProc* create,
                                              TDestroyInstanceProc* destroy) {
    // The lookup demands an index, but only whether the class exists matters here. An unknown ID
    // leaves all three outputs untouched.
    int32_t index = -1;
    if (classId == nullptr || FindClassByID(*classId, index) == nullptr)
        return ResultNoClass;
    // Each output is optional, so the host can ask for just one. The block size is the same for
    // every class.
    if (blockSize != nullptr)
        *blockSize = sizeof(TInstanceBlock);
    if (create != nullptr)
        *create = &CreateInstanceCallback;
    if (destroy != nullptr)
        *destroy = &DestroyInstanceCallback;
    return ResultOk;
}

XTRA_EXPORT TResult XTRA_CALL DllGetInterface(TInstanceBlock* block, uint32_t,
                                              const TGUID* interfaceId, void** object) {
    if (block == nullptr || block->Instance == nullptr)
        return ResultNoInterface;
    // Every failure of the query is reported as the one code ResultNoInterface.
    return block->Instance->QueryInterface(interfaceId, object) == ResultOk ? ResultOk
                                                                            : ResultNoInterface;
}

XTRA_EXPORT TResult XTRA_CALL DllGetClassObject(const void*, const void*, void**) {
    return ResultNoClass;
}

// Unloading while an instance lives would leave the host with pointers into code that is gone.
XTRA_EXPORT TResult XTRA_CALL DllCanUnloadNow() {
    return LiveObjectCount() == 0 ? ResultOk : ResultInUse;
}

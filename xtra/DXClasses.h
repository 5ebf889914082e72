#pragma once

// The class registry, the instance life cycle and the base of every class the host can
// instantiate. The entry points (DXEntryPoints.h) reach the registry only through this header.

#include "xtra/DXObject.h"
#include "xtra/DXValues.h"

#include <array>
#include <cstddef>
#include <string>

// The kind of a class: which framework base it derives from. A transition asset is also an
// asset.
enum class TDXClassKind : uint8_t {
    Plain,
    Register,
    Initializer,
    Script,
    Tool,
    PropertyPage,
    TransitionAsset,
    Transition,
    Asset,
    Sprite,
};

constexpr bool IsAssetKind(TDXClassKind kind) {
    return kind == TDXClassKind::Asset || kind == TDXClassKind::TransitionAsset;
}

// Given to a class's InitializeClass.
struct TDXInitializeClassInfo {
    TDXRef<IDXSymbolManager> SymbolManager;
    // Over the module's registration dictionary; may be empty.
    TDXRef<IDXDictionary> Dictionary;
    HWND HostWindow = nullptr;
};

// Given to a script class's DefineFunctions.
struct TDXScriptInfo {
    bool SafeForShockwave = false;
    std::string MsgTable;
    std::string XtraName;
    TDXRef<IDXScriptFunctions> Functions;
};

struct TDXAssetInfo;
struct IDXMovie;
class TDXHandlerTable;
struct TDXPropertyPageInfo;
struct TDXToolInfo;
struct TDXTransitionInfo;
class TDXClass;

// The class reference of a registered class: its factory, instance size, kind and class
// operations (called on the class, before or without an instance). Made by TDXClassOf.
class TDXClassType {
public:
    constexpr TDXClassType(TDXClassKind kind, size_t instanceSize)
        : Kind(kind), InstanceSize(instanceSize) {}

    // Allocates from the current block and constructs; the new object holds no reference.
    virtual TDXClass* NewInstance() const = 0;
    virtual void InitializeClass(const TDXInitializeClassInfo& info) const;
    // A new, empty function table for a script class (a TDXScriptFunctions unless the class
    // makes its own); empty for other kinds.
    virtual TDXRef<IDXScriptFunctions> NewFunctionTable() const;
    virtual void DefineFunctions(TDXScriptInfo& info) const;
    virtual void GetAssetInfo(TDXAssetInfo& info) const;
    virtual void GetTransitionInfo(TDXTransitionInfo& info) const;
    virtual void GetPageInfo(TDXPropertyPageInfo& info) const;
    virtual void GetToolInfo(TDXToolInfo& info) const;
    // The class's named handlers (xtra/DXHandlers.h); null when it has none.
    virtual const TDXHandlerTable* NamedHandlers() const;
    // A sprite class's capability set; empty for other kinds.
    virtual void GetSpriteCaps(uint8_t& caps) const;

    const TDXClassKind Kind;
    const size_t InstanceSize;

protected:
    ~TDXClassType() = default;
};

// The descriptor of class T. T's class operations are its static functions of the same names;
// a class without one inherits its parent's, or the empty default.
template <class T>
class TDXClassOf final : public TDXClassType {
public:
    constexpr TDXClassOf() : TDXClassType(T::Kind, sizeof(T)) {}

    TDXClass* NewInstance() const override { return new T(); }
    void InitializeClass(const TDXInitializeClassInfo& info) const override {
        if constexpr (requires { T::InitializeClass(info); })
            T::InitializeClass(info);
    }
    TDXRef<IDXScriptFunctions> NewFunctionTable() const override {
        if constexpr (requires { T::NewFunctionTable(); })
            return T::NewFunctionTable();
        else
            return TDXClassType::NewFunctionTable();
    }
    void DefineFunctions(TDXScriptInfo& info) const override {
        if constexpr (requires { T::DefineFunctions(info); })
            T::DefineFunctions(info);
    }
    void GetAssetInfo(TDXAssetInfo& info) const override {
        if constexpr (requires { T::GetAssetInfo(info); })
            T::GetAssetInfo(info);
    }
    void GetTransitionInfo(TDXTransitionInfo& info) const override {
        if constexpr (requires { T::GetTransitionInfo(info); })
            T::GetTransitionInfo(info);
    }
    void GetPageInfo(TDXPropertyPageInfo& info) const override {
        if constexpr (requires { T::GetPageInfo(info); })
            T::GetPageInfo(info);
    }
    void GetToolInfo(TDXToolInfo& info) const override {
        if constexpr (requires { T::GetToolInfo(info); })
            T::GetToolInfo(info);
    }
    void GetSpriteCaps(uint8_t& caps) const override {
        if constexpr (requires { T::GetSpriteCaps(caps); })
            T::GetSpriteCaps(caps);
    }
    const TDXHandlerTable* NamedHandlers() const override {
        if constexpr (requires { T::NamedHandlers(); })
            return &T::NamedHandlers();
        else
            return nullptr;
    }

    static const TDXClassOf Instance;
};

template <class T>
constinit const TDXClassOf<T> TDXClassOf<T>::Instance{};

// ---------------------------------------------------------------------------------------------
// The registry

inline constexpr int32_t ClassRegistryCapacity = 50;

struct TClassRegistry {
    std::array<const TDXClassType*, ClassRegistryCapacity> Classes{};
    std::array<TGUID, ClassRegistryCapacity> ClassIDs{};
    std::array<uint8_t, ClassRegistryCapacity> FirstUse{};
    std::array<TDXRef<IDXScriptFunctions>, ClassRegistryCapacity> ScriptFunctionTables;
    int32_t Count = 0;
    // The ID of the last registered class that derives from TDXRegister.
    TGUID RegistrationClassID{};
};

// Created with the module's first registration, emptied when the module unloads.
TClassRegistry& ClassRegistry();

// Appends the class; no duplicate check. False, with nothing changed, when the registry is full.
bool RegisterXtraClass(const TDXClassType& type, const TGUID& id);

template <class T>
bool RegisterXtraClass(const TGUID& id) {
    return RegisterXtraClass(TDXClassOf<T>::Instance, id);
}

// Registers T while the module loads, at namespace scope of the unit that defines it.
template <class T>
class TDXClassRegistration {
public:
    explicit TDXClassRegistration(const TGUID& id) : Registered(RegisterXtraClass<T>(id)) {}
    const bool Registered;
};

// The first entry with this ID, and its index; null and -1 when none has it.
const TDXClassType* FindClassByID(const TGUID& id, int32_t& index);
// The ID of the first entry for exactly this class; all zero when none.
TGUID FindClassID(const TDXClassType& type);

// The module file's full path, read when the module loads.
const std::string& ModulePath();
// True when the host runs in authoring mode (known after the first instance creation).
bool IsAuthoring();
// Number of framework instances currently allocated.
int32_t LiveObjectCount();
// The host symbols of "width", "height" and "frame" (known after the first creation).
TMoaMmSymbol SymWidth();
TMoaMmSymbol SymHeight();
TMoaMmSymbol SymFrame();

// The module-wide latch that lets sprites become active: set once a sprite is activated
// outside the player's first frame, or gets a frame event; cleared when the module unloads.
bool ActivationLatch();
void SetActivationLatch();

// The module's unload step: releases the function tables and cached references and empties
// the registry, returning the module to its state before any registration.
void UnloadClassRegistry();

// ---------------------------------------------------------------------------------------------
// Instances

// Builds the instance for the class ID the block points to.
TResult CreateInstance(TInstanceBlock* block);
// Releases the block's instance reference.
void DestroyInstance(TInstanceBlock* block);

// A host-facing interface: release follows the instance block rule of TDXClass.
template <class Owner, class Interface>
using TDXHostInterface = TDXInterface<Owner, Interface, true>;

// IXtraAux of assets, sprites and script classes: three operations that do nothing.
template <class Owner>
class TDXAuxOps : public TDXHostInterface<Owner, IXtraAux> {
public:
    TResult XTRA_CALL GetAuxFlags(int32_t* flags) final {
        if (flags != nullptr)
            *flags = 0;
        return ResultOk;
    }
    TResult XTRA_CALL AuxNotify(int32_t) final { return ResultOk; }
    TResult XTRA_CALL AuxReset(int32_t) final { return ResultOk; }
};

// Base of every class that the host can instantiate. Memory comes from the current block's
// host allocator and goes back through the instance's own block.
class TDXClass : public TDXObject, public TDXHostInterface<TDXClass, IXtraBase> {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::Plain;

    static void* operator new(size_t size);
    // Only reached when a constructor fails; regular destruction goes through Destroy.
    static void operator delete(void* memory);

    TResult XTRA_CALL Attach(IMoaUnknown* host, uint32_t reserved1, uint32_t reserved2) override;
    TResult XTRA_CALL Detach(uint32_t reserved) override;

    // The release of the host-facing interfaces: mirrors the count into the block and, when
    // only the block's reference would remain, drops it and frees the block.
    uint32_t HostRelease();

    // The host's block of this instance; valid while the instance lives.
    TInstanceBlock* InstanceBlock() const { return Block; }
    // The registered class this instance was made for.
    const TDXClassType& ClassType() const { return *Type; }
    IDXValue* ResultValue() const { return Result.Get(); }
    // The same value as the framework object the property and call paths fill.
    TDXValue& ResultObject() const { return *Result; }

    // Host services
    TDXRef<IHostCallback> GetCallback() const;
    TDXRef<IMoaMmValue> GetValueInterface() const;
    // A value of 256 or more is RGB (low 24 bits); a smaller one a palette index.
    uint32_t ColorToRGB(int32_t color) const;
    TDXRef<IDXDictionary> GetRegistryDictionary();
    HWND GetHostWindow() const;
    void EnterHost();
    void LeaveHost();
    void PrintMessage(std::string_view text) const;
    TDXRef<IDXArgList> NewArgList() const;
    TDXRef<IDXValue> NewValue() const;
    TDXRef<IDXSymbolManager> NewSymbolManager() const;
    // The host's active movie, wrapped anew on every call and kept; empty when the host gives
    // none.
    TDXRef<IDXMovie> GetMovie();
    // The wrapper the last GetMovie made (casts use it); no reference added: valid until the
    // next GetMovie or the end of the instance.
    IDXMovie* KeptMovie() const { return Movie.Get(); }
    void* HostAlloc(uint32_t size) const;
    void HostFree(void* memory) const;

    // The kind's step before the virtual constructor runs.
    virtual void PrepareInstance() {}
    // The virtual constructor; overrides call the inherited one first.
    virtual void Create();

protected:
    TDXClass();
    ~TDXClass() override;

    void* FindInterface(const TGUID& id) override;
    void Destroy() override;

private:
    friend TResult CreateInstance(TInstanceBlock* block);

    TInstanceBlock* Block;
    const TDXClassType* Type = nullptr;
    TDXRef<TDXValue> Result;
    TDXRef<IDXDictionary> RegistryDictionary;
    TDXRef<IDXMovie> Movie;
    uint32_t HostBracket = 0;
};

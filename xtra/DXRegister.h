#pragma once

// Registration: the module's registration class describes every registered class into the
// host's registry, one entry per class and interface with typed keys. Also the base of
// module-level start and stop objects.

#include "xtra/DXClasses.h"

#include <array>
#include <string>

// What a tool class tells about itself.
struct TDXToolInfo {
    std::string DisplayName;
    std::string DisplayCategory;
};

// What a transition asset class tells about its transition. Zeroed before it is asked.
struct TDXTransitionInfo {
    // Not read by registration.
    int32_t Reserved = 0;
    // "transitionCaps" 0x1; with D, the default area is the changing area.
    uint8_t A = 0;
    // "transitionCaps" 0x4.
    uint8_t B = 0;
    // "transitionCaps" 0x2.
    uint8_t C = 0;
    int32_t DefaultDuration = 0;
    int32_t DefaultChunkSize = 0;
    uint8_t D = 0;
};
static_assert(offsetof(TDXTransitionInfo, A) == 4 && offsetof(TDXTransitionInfo, C) == 6);
static_assert(offsetof(TDXTransitionInfo, DefaultDuration) == 8);
static_assert(offsetof(TDXTransitionInfo, DefaultChunkSize) == 12);
static_assert(offsetof(TDXTransitionInfo, D) == 16 && sizeof(TDXTransitionInfo) == 20);

// The 32-bit "assetCaps" word announced for an asset's Caps: every mapped bit, or for a
// transition asset bits 0 to 3 only.
uint32_t DXAssetCapsWord(uint8_t caps, bool transition);

class TDXRegister : public TDXClass, public TDXHostInterface<TDXRegister, IXtraRegister> {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::Register;

    // Describes every class in the registry; a failure code of the host ends it at once with
    // that code, and the entries and keys written so far stay.
    TResult XTRA_CALL Register(IHostRegistrar* registrar, uint32_t context) override;

    // Runs after every class is described; false declines the registration.
    virtual bool AfterRegister() { return true; }

protected:
    void* FindInterface(const TGUID& id) override;
};

// Module-level start and stop. The host's start call makes a second instance of the same
// class, which is kept in the start table and initialized; the stop call finalizes and
// releases the first kept instance of the class.
class TDXInitializer : public TDXClass,
                       public TDXHostInterface<TDXInitializer, IDXInitializer>,
                       public TDXHostInterface<TDXInitializer, IXtraInitStop>,
                       public TDXHostInterface<TDXInitializer, IXtraInitStart> {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::Initializer;

    // ResultFailed when no instance could be made or the start table is full.
    TResult XTRA_CALL Start() override;
    // ResultFailed when no started instance of the class is in the table.
    TResult XTRA_CALL Stop() override;
    void XTRA_CALL CallInitialize() override;
    void XTRA_CALL CallFinalize() override;

    virtual void Initialize() {}
    virtual void Finalize() {}

protected:
    void* FindInterface(const TGUID& id) override;
};

// The started initializer objects, module-wide.
struct TDXStartTable {
    static constexpr int32_t Capacity = 20;
    struct TEntry {
        TDXRef<IDXInitializer> Initializer;
        TGUID ClassID{};
    };
    std::array<TEntry, Capacity> Entries;
    int32_t Count = 0;
};

TDXStartTable& StartTable();

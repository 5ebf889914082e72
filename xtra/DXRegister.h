#pragma once

// The module's registration class: it describes the registered classes into the host's
// registry.

#include "xtra/DXClasses.h"

class TDXRegister : public TDXClass, public TDXHostInterface<TDXRegister, IXtraRegister> {
public:
    static constexpr TDXClassKind Kind = TDXClassKind::Register;

    TResult XTRA_CALL Register(IHostRegistrar* registrar, uint32_t context) override;

    // Runs after every class is described; false declines the registration.
    virtual bool AfterRegister() { return true; }

protected:
    void* FindInterface(const TGUID& id) override;
};

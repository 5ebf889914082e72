#include "xtra/DXRegister.h"

// No exception may reach the host: one raised by class code declines the registration.
TResult XTRA_CALL TDXRegister::Register(IHostRegistrar* registrar, uint32_t context) try {
    if (registrar == nullptr)
        return ResultFailed;
    const TClassRegistry& registry = ClassRegistry();
    for (int32_t index = 0; index < registry.Count; ++index) {
        if (registry.Classes[size_t(index)]->Kind != TDXClassKind::Register)
            continue;
        TDXRef<IMoaDict> entry;
        const TResult result = registrar->CreateEntry(context, &registry.ClassIDs[size_t(index)],
                                                      &IID_IXtraRegister, entry.Put());
        if (result != ResultOk)
            return result;
    }
    return AfterRegister() ? ResultOk : ResultFailed;
} catch (...) {
    return ResultFailed;
}

void* TDXRegister::FindInterface(const TGUID& id) {
    void* found = DXFindInterface<IXtraRegister>(this, id);
    return found != nullptr ? found : TDXClass::FindInterface(id);
}

/*
 * Keeps the shared reference count and answers interface queries: a new object starts at zero
 * references, so its first AddRef claims it and the Release that returns to zero destroys it.
 */
#include "xtra/DXObject.h"

TResult XTRA_CALL TDXObject::QueryInterface(const TGUID* id, void** object) {
    return AnswerQuery(*this, id, object,
                       [this](const TGUID& wanted) { return FindInterface(wanted); });
}

uint32_t XTRA_CALL TDXObject::AddRef() {
    return uint32_t(Count.fetch_add(1) + 1);
}

uint32_t XTRA_CALL TDXObject::Release() {
    const int32_t left = Count.fetch_sub(1) - 1;
    if (left == 0)
        Destroy();
    return uint32_t(left);
}

void* TDXObject::FindInterface(const TGUID& id) {
    return id == IMoaUnknown::ID ? static_cast<IMoaUnknown*>(this) : nullptr;
}

void TDXObject::Destroy() {
    delete this;
}

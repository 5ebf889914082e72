#pragma once

// The module's exported entry points. They are the only symbols the module exports; no
// exception leaves them.

#include "xtra/DXInt.h"

#define XTRA_EXPORT extern "C" __attribute__((visibility("default")))

// The class list, allocated from the host's allocator (the host frees it).
XTRA_EXPORT TResult XTRA_CALL DllGetClassInfo(IHostAllocator* allocator, TClassInfoEntry** list);
XTRA_EXPORT TResult XTRA_CALL DllGetClassForm(const TGUID* classId, uint32_t* blockSize,
                                              TCreateInstanceProc* create,
                                              TDestroyInstanceProc* destroy);
XTRA_EXPORT TResult XTRA_CALL DllGetInterface(TInstanceBlock* block, uint32_t reserved,
                                              const TGUID* interfaceId, void** object);
XTRA_EXPORT TResult XTRA_CALL DllGetClassObject(const void* classId, const void* interfaceId,
                                                void** object);
XTRA_EXPORT TResult XTRA_CALL DllCanUnloadNow();

#pragma once

// The framework linked into this program, added to a host by its entry points as the module
// "framework", with the classes the caller registered.

#include "host/Host.h"
#include "xtra/DXEntryPoints.h"

inline const TModuleEntryPoints FrameworkEntryPoints{
    &DllGetClassInfo, &DllGetClassForm, &DllGetInterface, &DllGetClassObject, &DllCanUnloadNow};

inline THostModule& AddFrameworkModule(THost& host) {
    return host.AddModule("framework", FrameworkEntryPoints);
}

#include "platform/Mci.h"

#include "platform/Modules.h"

#include <tlhelp32.h>
#include <vector>

namespace platform {

void CloseAllMciDevices() {
    mciSendStringA("close all", nullptr, 0, nullptr);
}

namespace {

constexpr char WaveAudioDriver[] = "mciwave.dll";
constexpr int ThreadStartAddressClass = 9;
// Long enough for a device to close its input; a thread that plays on for another device
// does not hold the caller longer.
constexpr DWORD WorkerWaitLimit = 2000;

using TQueryThread = LONG(WINAPI*)(HANDLE thread, int infoClass, void* info, ULONG size,
                                   ULONG* written);

struct TThreadHandles {
    std::vector<HANDLE> FHandles;
    ~TThreadHandles() {
        for (HANDLE handle : FHandles) {
            CloseHandle(handle);
        }
    }
};

// The other threads of this process that started in the wave-audio driver's code.
void FindDriverThreads(HMODULE driver, TThreadHandles& found) {
    const auto query = reinterpret_cast<TQueryThread>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (query == nullptr || snapshot == INVALID_HANDLE_VALUE) {
        return;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId() ||
            entry.th32ThreadID == GetCurrentThreadId()) {
            continue;
        }
        const HANDLE thread =
            OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (thread == nullptr) {
            continue;
        }
        void* start = nullptr;
        if (query(thread, ThreadStartAddressClass, &start, sizeof start, nullptr) == 0 &&
            ModuleFromAddress(start) == driver) {
            found.FHandles.push_back(thread);
        } else {
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
}

} // namespace

// The wave-audio driver records and plays in a thread of its own, and STOP returns as soon as
// that thread has marked the device stopped: the thread then still hands the last buffers to
// the file, closes the input and writes into the device's data. A SAVE or CLOSE sent meanwhile
// races with it (the file misses its end; the closed device's freed data is written, and the
// driver may be unloaded under the thread). So after STOP the caller waits for those threads.
void WaitForWaveAudioThreads() {
    const HMODULE driver = GetModuleHandleA(WaveAudioDriver);
    if (driver == nullptr) {
        return;
    }
    TThreadHandles threads;
    FindDriverThreads(driver, threads);
    if (!threads.FHandles.empty()) {
        WaitForMultipleObjects(static_cast<DWORD>(threads.FHandles.size()), threads.FHandles.data(),
                               TRUE, WorkerWaitLimit);
    }
}

} // namespace platform

#include "platform/Mci.h"

#include "platform/Modules.h"

#include <algorithm>
#include <tlhelp32.h>
#include <vector>

namespace platform {

void CloseAllMciDevices() {
    mciSendStringA("close all", nullptr, 0, nullptr);
}

namespace {

constexpr char WaveAudioDriver[] = "mciwave.dll";
constexpr int ThreadStartAddressClass = 9;
// Long enough for a device to close its input.
constexpr DWORD WorkerWaitLimit = 2000;

using TQueryThread = LONG(WINAPI*)(HANDLE thread, int infoClass, void* info, ULONG size,
                                   ULONG* written);

// `thread` started in the wave-audio driver's code; false when that cannot be told.
bool StartedInDriver(HANDLE thread) {
    static const auto query = reinterpret_cast<TQueryThread>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
    const HMODULE driver = GetModuleHandleA(WaveAudioDriver);
    void* start = nullptr;
    return query != nullptr && driver != nullptr &&
           query(thread, ThreadStartAddressClass, &start, sizeof start, nullptr) == 0 &&
           ModuleFromAddress(start) == driver;
}

// The other threads of this process that started in the wave-audio driver's code.
std::vector<uint32_t> DriverThreads() {
    std::vector<uint32_t> found;
    if (GetModuleHandleA(WaveAudioDriver) == nullptr) {
        return found;
    }
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return found;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId() ||
            entry.th32ThreadID == GetCurrentThreadId()) {
            continue;
        }
        if (const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID)) {
            if (StartedInDriver(thread)) {
                found.push_back(entry.th32ThreadID);
            }
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
    return found;
}

struct TThreadHandles {
    std::vector<HANDLE> Handles;
    ~TThreadHandles() {
        for (HANDLE handle : Handles) {
            CloseHandle(handle);
        }
    }
};

} // namespace

MCIERROR TWaveAudioThreads::Note(const std::function<MCIERROR()>& send) {
    const std::vector<uint32_t> before = DriverThreads();
    const MCIERROR result = send();
    for (const uint32_t thread : DriverThreads()) {
        if (std::ranges::find(before, thread) == before.end() &&
            std::ranges::find(Threads, thread) == Threads.end()) {
            Threads.push_back(thread);
        }
    }
    return result;
}

// STOP returns as soon as the driver's thread has marked the device stopped: the thread then
// still hands the last buffers to the file, closes the input and writes into the device's data.
// A SAVE or CLOSE sent meanwhile races with it (the file misses its end; the closed device's
// freed data is written, and the driver may be unloaded under the thread).
void TWaveAudioThreads::Wait() {
    TThreadHandles threads;
    for (const uint32_t id : Threads) {
        // An ended thread's number may have passed to another thread since.
        const HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, id);
        if (thread == nullptr) {
            continue;
        }
        if (!StartedInDriver(thread)) {
            CloseHandle(thread);
            continue;
        }
        threads.Handles.push_back(thread);
        if (threads.Handles.size() == MAXIMUM_WAIT_OBJECTS) {
            break;
        }
    }
    Threads.clear();
    if (!threads.Handles.empty()) {
        WaitForMultipleObjects(static_cast<DWORD>(threads.Handles.size()), threads.Handles.data(),
                               TRUE, WorkerWaitLimit);
    }
}

} // namespace platform

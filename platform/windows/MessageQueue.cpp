#include "platform/MessageQueue.h"

#include "platform/Clock.h"
#include "platform/Modules.h"

#include <mmsystem.h>
#include <new>
#include <optional>

namespace {

constexpr const char* WindowClassName = "QuillonMessageWindow";

struct TWindowData {
    TWndProc Procedure;
    void* Data;
};

TWindowData* DataOf(HWND window) {
    return reinterpret_cast<TWindowData*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// The procedures see what the program sends: timers, the multimedia notifications and the
// application's own messages. The window's life cycle is the system's.
bool ForProcedure(UINT message) {
    return message == WM_TIMER || message >= MM_JOY1MOVE;
}

LRESULT CALLBACK Forward(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (TWindowData* data = DataOf(window); data != nullptr && ForProcedure(message)) {
        return LRESULT(data->Procedure(window, message, wParam, lParam));
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Registered on first use and withdrawn when the module unloads: the system keeps a module's
// classes past its unloading, so a module loaded again would find its name taken.
class TWindowClass {
public:
    TWindowClass() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = Forward;
        windowClass.hInstance = ThisModule();
        windowClass.lpszClassName = WindowClassName;
        Atom = RegisterClassA(&windowClass);
    }
    ~TWindowClass() {
        if (Atom != 0) {
            UnregisterClassA(WindowClassName, ThisModule());
        }
    }
    TWindowClass(const TWindowClass&) = delete;
    TWindowClass& operator=(const TWindowClass&) = delete;

    bool Registered() const { return Atom != 0; }

private:
    ATOM Atom = 0;
};

bool WindowClassRegistered() {
    static const TWindowClass windowClass;
    return windowClass.Registered();
}

// A quit request is handed back to the queue once the rest has run, for the program's own
// loop: a wait inside a call must neither swallow it nor stop the timers it waits for (the
// system hands it out before them, whatever the filter).
int Dispatch() {
    int count = 0;
    std::optional<WPARAM> quit;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = message.wParam;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
        ++count;
    }
    if (quit) {
        PostQuitMessage(int(*quit));
    }
    return count;
}

} // namespace

HWND CreateMessageWindow(TWndProc procedure, void* data) {
    if (!WindowClassRegistered()) {
        return nullptr;
    }
    auto* windowData = new (std::nothrow) TWindowData{procedure, data};
    if (windowData == nullptr) {
        return nullptr;
    }
    HWND window = CreateWindowExA(0, WindowClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  ThisModule(), windowData);
    if (window == nullptr) {
        delete windowData;
    }
    return window;
}

bool DestroyMessageWindow(HWND window) {
    TWindowData* data = IsWindow(window) ? DataOf(window) : nullptr;
    const bool destroyed = DestroyWindow(window) != 0;
    if (destroyed) {
        delete data;
    }
    return destroyed;
}

void* GetWindowData(HWND window) {
    const TWindowData* data = DataOf(window);
    return data != nullptr ? data->Data : nullptr;
}

namespace platform {

int DispatchPendingMessages() {
    return Dispatch();
}

int ProcessMessages() {
    const int count = Dispatch();
    if (count == 0) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        return Dispatch();
    }
    return count;
}

int ProcessMessagesUntil(int64_t deadline) {
    int count = Dispatch();
    for (int64_t now = ClockNow(); now < deadline; now = ClockNow()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(deadline - now), QS_ALLINPUT);
        count += Dispatch();
    }
    return count;
}

} // namespace platform

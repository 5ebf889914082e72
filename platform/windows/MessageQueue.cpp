#include "platform/MessageQueue.h"

#include "platform/Clock.h"
#include "platform/Modules.h"

#include <algorithm>
#include <mmsystem.h>
#include <new>
#include <optional>

namespace {

constexpr const char* WindowClassName = "QuillonMessageWindow";
constexpr DWORD IdleWait = 10;
constexpr DWORD QuitPendingPause = 10;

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
// system hands it out before them, whatever the filter). `quitPending` tells whether one was.
int Dispatch(bool& quitPending) {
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
    quitPending = quit.has_value();
    return count;
}

// Until a message arrives, at most `milliseconds`. A quit request handed back ends the
// system's wait at once, so then the wait is a short pause instead of a busy loop.
void WaitForMessages(DWORD milliseconds, bool quitPending) {
    if (quitPending) {
        Sleep(std::min<DWORD>(milliseconds, QuitPendingPause));
    } else {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
    }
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
    bool quitPending = false;
    return Dispatch(quitPending);
}

int ProcessMessages() {
    bool quitPending = false;
    const int count = Dispatch(quitPending);
    if (count == 0) {
        WaitForMessages(IdleWait, quitPending);
        return Dispatch(quitPending);
    }
    return count;
}

int ProcessMessagesUntil(int64_t deadline) {
    bool quitPending = false;
    int count = Dispatch(quitPending);
    for (int64_t now = ClockNow(); now < deadline; now = ClockNow()) {
        WaitForMessages(DWORD(std::min<int64_t>(deadline - now, INFINITE - 1)), quitPending);
        count += Dispatch(quitPending);
    }
    return count;
}

} // namespace platform

#include "platform/MessageQueue.h"

#include "platform/Clock.h"
#include "platform/Modules.h"

#include <new>

namespace {

constexpr const char* WindowClassName = "QuillonMessageWindow";

struct TWindowData {
    TWndProc Procedure;
    void* Data;
};

TWindowData* DataOf(HWND window) {
    return reinterpret_cast<TWindowData*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// The window class is registered for the module that holds this code, so that a program and
// each module it loads have one of their own.
LRESULT CALLBACK Forward(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (TWindowData* data = DataOf(window); data != nullptr && message != WM_NCCREATE) {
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

int Dispatch() {
    int count = 0;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(int(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
        ++count;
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

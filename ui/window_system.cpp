#include "ui/window_system.h"

namespace {

// The last message a loop of this thread took from the queue, while the
// filter is installed.
bool watchingQueue = false;
MSG lastQueued = {};

// Retrievals that leave the message queued are filtered too: whatever the
// caller does with what it peeked, it gets no foreign pointer.
LRESULT CALLBACK DropPostedNotify(int code, WPARAM removal, LPARAM lParam)
{
    if (code == HC_ACTION) {
        MSG *message = reinterpret_cast<MSG *>(lParam);
        if (message->message == WM_NOTIFY) {
            message->message = WM_NULL;
            message->wParam = 0;
            message->lParam = 0;
        }
        if (removal == PM_REMOVE)
            lastQueued = *message;
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

// A button's click completes on the release of the mouse button or of the
// key, or on a key that clicks it; the pointer passing over it completes none.
bool CompletesClick(UINT message)
{
    return message == WM_LBUTTONUP || (message >= WM_KEYFIRST && message <= WM_KEYLAST);
}

const int kBaseDpiFallback = 96;

} // namespace

WNDPROC ReplaceWindowProc(HWND window, WNDPROC procedure)
{
    LONG_PTR previous = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    return reinterpret_cast<WNDPROC>(previous);
}

WNDPROC ReplaceWideWindowProc(HWND window, WNDPROC procedure)
{
    LONG_PTR previous = SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    return reinterpret_cast<WNDPROC>(previous);
}

HHOOK InstallPostedNotifyFilter()
{
    lastQueued = MSG{};
    HHOOK filter = SetWindowsHookExW(WH_GETMESSAGE, DropPostedNotify, nullptr, GetCurrentThreadId());
    watchingQueue = filter != nullptr;
    return filter;
}

void RemovePostedNotifyFilter(HHOOK filter)
{
    if (filter)
        UnhookWindowsHookEx(filter);
    watchingQueue = false;
}

DWORD InputTime(HWND window, UINT message)
{
    if (!watchingQueue)
        return static_cast<DWORD>(GetMessageTime());
    bool queued = lastQueued.hwnd == window &&
                  (message ? lastQueued.message == message : CompletesClick(lastQueued.message));
    return queued ? lastQueued.time : GetTickCount();
}

bool WorkAreaAt(POINT point, RECT &area)
{
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoA(monitor, &info))
        return false;
    area = info.rcWork;
    return true;
}

// LOGPIXELSY of the screen, not GetDpiForSystem: that one needs Windows 10.
int ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        return kBaseDpiFallback;
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kBaseDpiFallback;
}

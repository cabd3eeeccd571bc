#include "ui/window_system.h"

namespace {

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
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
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
    return SetWindowsHookExW(WH_GETMESSAGE, DropPostedNotify, nullptr, GetCurrentThreadId());
}

void RemovePostedNotifyFilter(HHOOK filter)
{
    if (filter)
        UnhookWindowsHookEx(filter);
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

#include "ui/window_system.h"

namespace {
const int kBaseDpiFallback = 96;
}

WNDPROC ReplaceWindowProc(HWND window, WNDPROC procedure)
{
    LONG_PTR previous = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    return reinterpret_cast<WNDPROC>(previous);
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

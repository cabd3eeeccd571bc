#include "ui/window_system.h"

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

#pragma once

#include <windows.h>

// Subclasses a window; returns the procedure it had. Pointer-sized, so the
// same call is right on 64-bit Windows.
WNDPROC ReplaceWindowProc(HWND window, WNDPROC procedure);

// The system DPI, as the screen reports it to a program that declares itself
// aware of it (96 to one that does not). Read once, at start-up.
int ScreenDpi();

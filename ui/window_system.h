#pragma once

#include <windows.h>

// Subclasses a window; returns the procedure it had. Pointer-sized, so the
// same call is right on 64-bit Windows.
WNDPROC ReplaceWindowProc(HWND window, WNDPROC procedure);

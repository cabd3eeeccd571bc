#pragma once

#include <windows.h>

// Subclasses a window; returns the procedure it had. Pointer-sized, so the
// same call is right on 64-bit Windows.
WNDPROC ReplaceWindowProc(HWND window, WNDPROC procedure);

// The same, with a procedure that takes the messages in their wide form, so a
// typed letter of any script passes through it whole.
WNDPROC ReplaceWideWindowProc(HWND window, WNDPROC procedure);

#pragma once

// The one place that pulls in the window system and the common controls, so
// every file sees the same narrow-character declarations.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>

// Subclasses a window; returns the procedure it had. Pointer-sized, so the
// same call is right on 64-bit Windows.
WNDPROC ReplaceWindowProc(HWND window, WNDPROC procedure);

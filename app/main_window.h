#pragma once

#include <windows.h>

extern const char kMainWindowClass[];

// Registers the main window's class; false when the system refuses it.
bool RegisterMainWindowClass(HINSTANCE instance);

// Creates the main window at its start size (client area from ShellLayout),
// fitted into the work area of the monitor it opens on; its children and the
// first table come from WM_CREATE inside this call.
HWND CreateMainWindow(HINSTANCE instance);

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

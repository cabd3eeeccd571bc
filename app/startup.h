#pragma once

#include <windows.h>

// Everything before the first showing: the layout at the screen's scale, the
// filter of foreign messages, the class and the main window with its children
// and first refresh. Null when the class or the window cannot be made.
HWND CreateProgramWindow(HINSTANCE instance);

// The whole program after the entry point: returns the process exit code.
int RunProgram(HINSTANCE instance, int showCommand);

// Dispatches until the quit message; returns its code.
int RunMessageLoop();

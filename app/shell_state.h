#pragma once

#include "app/layout.h"

#include <windows.h>

// Program-wide window state, all zero at start, touched only on the UI thread.
// The main window's own handle is deliberately not kept: nothing needs it.
struct ShellStateRecord {
    HINSTANCE instance;
    HWND tabStrip;
    HWND page;
    HWND listView;
    HWND button;
    WNDPROC previousTabStripProc;
    ShellLayout layout;
    // While the main window is minimised nobody sees the list: the refresh
    // timer takes no snapshot.
    bool minimised;
};

extern ShellStateRecord ShellState;

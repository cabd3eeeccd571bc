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
    WNDPROC previousListProc;
    WNDPROC previousButtonProc;
    ShellLayout layout;
    // The child that had the keyboard when the main window was last
    // deactivated; null before that.
    HWND focusWhenInactive;
    // Set and cleared by the processes page alone, told by the main window
    // when it is minimised and shown again.
    bool pageResting;
    // Set when the main window is destroyed, with the handles above cleared:
    // a refresh running then (one in the failure box's loop) touches nothing.
    bool windowsGone;
    // Installed at start-up for the UI thread: see InstallPostedNotifyFilter.
    HHOOK postedNotifyFilter;
};

extern ShellStateRecord ShellState;

#pragma once

#include <windows.h>

// Subclasses a window; returns the procedure it had. Pointer-sized, so the
// same call is right on 64-bit Windows.
WNDPROC ReplaceWindowProc(HWND window, WNDPROC procedure);

// The same, with a procedure that takes the messages in their wide form, so a
// typed letter of any script passes through it whole.
WNDPROC ReplaceWideWindowProc(HWND window, WNDPROC procedure);

// Controls send their notifications; a WM_NOTIFY found in the queue was posted
// by another program, and its pointer is into that program's memory. The
// filter hands every loop of this thread that retrieves one (the program's
// own, a message box's, the window system's move and size loop) a WM_NULL
// instead. Null when the system refuses the hook.
HHOOK InstallPostedNotifyFilter();
void RemovePostedNotifyFilter(HHOOK filter);

// The work area (the screen less the taskbar and docked bars) of the monitor
// that holds the point, or of the nearest one, in screen coordinates; false
// when the system cannot tell.
bool WorkAreaAt(POINT point, RECT &area);

// When the input a window is handling was made: its message time where it
// came from the queue to that window as that message (0: one that completes
// a button's click, a release or a key, never the pointer's moves); the time
// now where it was sent (an automation client's BM_CLICK, a test's
// SendMessage), whose GetMessageTime belongs to whatever came from the queue
// last. GetMessageTime while the filter above is not installed.
DWORD InputTime(HWND window, UINT message);

// The system DPI, as the screen reports it to a program that declares itself
// aware of it (96 to one that does not). Read once, at start-up.
int ScreenDpi();

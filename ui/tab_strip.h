#pragma once

#include <windows.h>

// Creates the tab strip in the main window, with its four tabs and font, and
// subclasses it so the button's command reaches TabStripProc.
void CreateTabStrip(HWND mainWindow);

LRESULT CALLBACK TabStripProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

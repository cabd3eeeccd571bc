#pragma once

#include "ui/window_system.h"

// Creates the page (dialog 101) on the tab strip, the "End Process" button
// and the virtual process list. Needs the tab strip.
void CreateProcessesPage();

INT_PTR CALLBACK ProcessesPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

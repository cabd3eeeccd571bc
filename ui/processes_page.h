#pragma once

#include <windows.h>

// The page's refresh timer: identifier and period.
const UINT_PTR kRefreshTimerId = 1000;
const UINT kRefreshPeriodMs = 1000;

// Creates the page (dialog 101) on the tab strip, the "End Process" button
// and the virtual process list. Needs the tab strip.
void CreateProcessesPage();

INT_PTR CALLBACK ProcessesPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

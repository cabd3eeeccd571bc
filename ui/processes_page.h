#pragma once

#include <windows.h>

// The page's refresh timer: identifier and period.
const UINT_PTR kRefreshTimerId = 1000;
const UINT kRefreshPeriodMs = 1000;

// Creates the page (dialog 101) on the tab strip, the "End Process" button
// and the virtual process list. Needs the tab strip.
void CreateProcessesPage();

// While the main window is minimised nobody sees the list: the page stops its
// timer and takes no snapshot. Woken, it rebuilds the list at once, before its
// first paint, and starts the timer again. Both may be called in any state.
void RestProcessesPage();
void WakeProcessesPage();

// The refresh timer's callback: the page's timer calls it once a period.
void CALLBACK RefreshTimerProc(HWND window, UINT message, UINT_PTR timer, DWORD time);

INT_PTR CALLBACK ProcessesPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

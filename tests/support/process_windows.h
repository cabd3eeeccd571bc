#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The process's top-level windows, of the given class only unless it is null.
std::vector<HWND> ProcessWindows(DWORD processId, const char *className);
// Its windows with all their children.
int CountProcessWindows(DWORD processId);

// The first top-level window of the given class that belongs to the process,
// waiting for it to appear; null when none comes in time.
HWND WaitForProcessWindow(DWORD processId, const char *className, DWORD timeoutMs);

// Full path of the first loaded module of that name in another (32-bit) process.
std::string ModulePathIn(DWORD processId, const char *moduleName);

// The process list in the program's main window (tab strip, page, list), or
// null while it is not there yet.
HWND ProgramListView(HWND mainWindow);

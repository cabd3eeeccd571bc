#pragma once

#include <windows.h>

// The whole program after the entry point: returns the process exit code.
int RunProgram(HINSTANCE instance, int showCommand);

// Dispatches until the quit message; returns its code.
int RunMessageLoop();

#pragma once

#include <windows.h>

// The message box is the program's one visible report of a failure. It runs a
// modal loop that goes on dispatching the thread's messages, timer ticks
// included, so code that opens it must expect to be re-entered. Tests swap in
// a box of their own that runs nested events and then closes.
struct FailureBoxServices {
    decltype(&::MessageBoxA) messageBox;
};

extern FailureBoxServices FailureBoxCalls;

FailureBoxServices RealFailureBoxServices();

// Shows text as both text and caption, with OK, no owner; returns when dismissed.
void ShowFailureBox(const char *text);

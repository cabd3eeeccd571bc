#pragma once

#include <windows.h>

#include <functional>

// Dispatches this thread's messages for the given time.
void PumpMessages(DWORD milliseconds);

// Dispatches messages until the condition holds or the time runs out.
bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs);

#pragma once

#include <windows.h>

#include <functional>

// Dispatches this thread's messages for the given time.
void PumpMessages(DWORD milliseconds);

// Dispatches messages until the condition holds or the time runs out.
bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs);

// The pointer moves over the middle of a window: the move is posted, and taken
// from the queue and dispatched alone, so it is the last message the thread
// took from its queue.
void TakePointerMoveOver(HWND window);

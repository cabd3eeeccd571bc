#pragma once

#include "process/process_identity.h"

#include <windows.h>

#include <vector>

class ProcessTableRecord;

// What the list drew before a refresh last moved the rows in view. A mouse
// press made during a refresh, or during End Process's pause, is dispatched
// after the rows moved: it was aimed at these.
struct DrawnRows {
    bool any = false;
    DWORD replacedAt = 0;              // when the repaint that replaced them ended
    DWORD replacedBefore = 0;          // the same, for the move before that one
    std::vector<ProcessIdentity> rows; // from the top row in view down
};

// After a refresh that moved rows in view: paints them at once, so the user
// sees where the processes are now, and keeps what was drawn before.
void ShowMovedRows(HWND list, ProcessTableRecord &table, int topBefore);

// Aims a mouse press at the process that was drawn under the pointer when it
// was made (time, from the press's message; point, in the list's client
// coordinates, as the message has it): moves the point onto that process's
// row now. False when that row is not in view, or nothing was drawn there:
// then the press reaches nothing.
bool AimPressAtDrawnRow(HWND list, const ProcessTableRecord &table, LONG time, LPARAM &point);

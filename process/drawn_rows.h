// What the list drew before a refresh last moved the rows in view, and the
// aiming of presses at it. Calls the table and the list view's messages.
#pragma once

#include "process/process_identity.h"
#include "process/process_table.h"

#include <windows.h>

#include <vector>

// A mouse press made during a refresh, or during End Process's pause, is
// dispatched after the rows moved: it was aimed at these.
struct DrawnRows {
    bool any = false;
    DWORD replacedAt = 0;              // when the repaint that replaced them ended
    DWORD replacedBefore = 0;          // the same, for the move before that one
    std::vector<ProcessIdentity> rows; // from the top row in view down
};

// Whether one tick count comes before another; tick counts wrap after 49 days.
inline bool TickEarlier(DWORD time, DWORD than)
{
    return static_cast<LONG>(time - than) < 0;
}

// After a refresh that moved rows in view: paints them at once, so the user
// sees where the processes are now, and keeps in drawn what was drawn before.
void ShowMovedRows(HWND list, const ProcessTableRecord &table, int topBefore, DrawnRows &drawn);

// Aims a mouse press at the process that was drawn under the pointer when it
// was made (time, from the press's message; point, in the list's client
// coordinates, as the message has it): moves the point onto that process's
// row now. False when that row is not in view, or nothing was drawn there:
// then the press reaches nothing.
bool AimPressAtDrawnRow(HWND list, const ProcessTableRecord &table, const DrawnRows &drawn, LONG time,
                        LPARAM &point);

// The row under a point in the list's client coordinates, -1 for none; and
// the point moved onto a row, its x kept.
int ListRowAtPoint(HWND list, LPARAM point);
LPARAM PointOnListRow(HWND list, int row, LPARAM point);

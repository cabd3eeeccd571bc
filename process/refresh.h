#pragma once

#include <windows.h>

// Rebuilds ProcessTable from a fresh snapshot and tells the process list the
// count, keeping its selection on the processes it was on.
void RefreshProcessTable();

// The list tells its parent of every change of an item's state, the user's
// clicks among them: changedStates holds the LVIS_ states that changed.
void NoteListItemChanged(UINT changedStates);

// Around a press or key that the list handles. On the way it may change the
// states more than once (a click on a highlighted row first takes the
// highlight off every row): over rows that show nothing, only what the input
// changed in all counts.
void BeginListInput(HWND list);
void EndListInput(HWND list);

#pragma once

#include <windows.h>

// Rebuilds ProcessTable from a fresh snapshot and tells the process list the
// count, keeping its selection on the processes it was on.
void RefreshProcessTable();

// The list tells its parent of every change of an item's state, the user's
// clicks among them: changedStates holds the LVIS_ states that changed.
void NoteListItemChanged(UINT changedStates);

// The refresh: one walk of a fresh snapshot into the table, its failure box,
// and the highlight's points around it. Calls the table, the highlight, the
// process services and the failure box.
#pragma once

#include <windows.h>

// Rebuilds ProcessTable from a fresh snapshot and tells the process list the
// count, keeping its selection on the processes it was on.
void RefreshProcessTable();

// Back to start-up: the table, the highlight and the refresh's own state.
void ResetProcessMonitor();

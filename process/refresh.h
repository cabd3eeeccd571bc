#pragma once

// Rebuilds ProcessTable from a fresh snapshot and tells the process list the
// count, keeping its selection on the processes it was on.
void RefreshProcessTable();

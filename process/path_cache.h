#pragma once

#include "process/process_services.h"

// A process's executable does not change while it runs, so its path is read
// once, when its cell is first painted, and kept until the process leaves.

// The path to show for a row, or null when it cannot be read.
const char *CachedProcessPath(const PROCESSENTRY32 &row);

// True when the row's path was tried before this refresh and could not be
// read; a repaint would try it again.
bool IsProcessPathUnread(const PROCESSENTRY32 &row);

// True when some process's path could not be read when last tried.
bool AnyProcessPathUnread();

// Called after each refresh: drops what was read for identifiers that left
// the table (or now name another program), so a reused identifier never shows
// an old path.
void ForgetPathsOfGoneProcesses();

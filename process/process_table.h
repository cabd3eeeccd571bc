#pragma once

#include "process/process_services.h"

#include <list>

// The rows of the process list, in snapshot order, one per process identifier.
extern std::list<PROCESSENTRY32> ProcessTable;

// Rebuilds ProcessTable from a fresh snapshot and tells the list view the count.
void RefreshProcessTable();

// The row at a list position, or null past the end.
PROCESSENTRY32 *FindProcessRow(int row);

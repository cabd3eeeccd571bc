#pragma once

#include "process/process_table.h"

#include <windows.h>

// Tells the list how many rows the table has and repaints only what the last
// rebuild changed.
void PublishTableToList(HWND list, const ProcessTableRecord &table);

// Publishing the table to the list: its count, the repaint of what changed
// and of paths read at last. Calls the table and the list view's messages.
#pragma once

#include "process/process_table.h"

#include <windows.h>

// What a publication did to the rows in view.
struct PublishedRows {
    int topBefore = 0;        // the top row in view before it
    bool movedInView = false; // a row in view shows another process now, or none
};

// Tells the list how many rows the table has and repaints only what the last
// rebuild changed.
PublishedRows PublishTableToList(HWND list, const ProcessTableRecord &table);
// The refresh's try of the paths not read yet of the rows in view: repaints
// the rows whose path is found.
void RetryUnreadPathsInView(HWND list, ProcessTableRecord &table);

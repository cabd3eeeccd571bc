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
// Tries once more the paths not read yet of the rows in view, and repaints the
// rows whose path is found: the refresh's try, or, before the list paints,
// the try of rows that came into view since and were not tried in it.
enum class PathTries { kRefresh, kComingIntoView };
void RetryUnreadPathsInView(HWND list, ProcessTableRecord &table, PathTries tries);

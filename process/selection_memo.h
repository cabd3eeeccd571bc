// The highlight as data: by row, as the list keeps it, and by process, as a
// refresh carries it. Calls nothing.
#pragma once

#include "process/process_identity.h"

#include <vector>

// The highlight as the list keeps it: by row position.
struct ListSelection {
    std::vector<int> selectedRows; // ascending, as the list gives them
    int focusedRow = -1;
    int markRow = -1; // where Shift ranges start
};

// A refresh can move a process to another row, so the highlight is carried
// across by process: each highlighted row with the process it showed, and the
// focus and the anchor of Shift ranges likewise.
struct SelectionMemo {
    struct Entry {
        int row;
        ProcessIdentity process;
    };
    std::vector<Entry> selected; // by ascending row
    bool focusTracked = false;
    Entry focused = {-1, ProcessIdentity()};
    bool markTracked = false;
    Entry mark = {-1, ProcessIdentity()};

    bool empty() const { return selected.empty() && !focusTracked && !markTracked; }
};

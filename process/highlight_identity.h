#pragma once

#include <windows.h>

// Called after the user may have changed the list's highlight: a notice of
// changed item states, or a press or key the list has handled. A row that the
// user highlights stands for the process that is there when the highlight
// lands on it, which may be a newcomer under the identifier, parent and name
// of the one listed: the creation time of each newly highlighted row is read
// again at once. The rows are compared with the ones known before, since a
// list may select a Shift range without a notice for its rows (Wine's does,
// for a list whose rows the program keeps).
void NoteRowsHighlighted(HWND list);

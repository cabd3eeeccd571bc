#pragma once

#include <windows.h>
#include <commctrl.h>

// Answers the list's notice of changed item states (LVN_ITEMCHANGED,
// LVN_ODSTATECHANGED). A row that the user highlights stands for the process
// that is there when the highlight lands on it, which may be a newcomer under
// the identifier, parent and name of the one listed: the creation time of each
// newly selected row is read again at once.
void NoteRowsHighlighted(const NMHDR *change);

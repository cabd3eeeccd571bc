#pragma once

#include <windows.h>
#include <commctrl.h>

// Answers the list's notice of changed item states (LVN_ITEMCHANGED,
// LVN_ODSTATECHANGED). A row that the user highlights stands for the process
// that is there when the highlight lands on it, which may be a newcomer under
// the identifier, parent and name of the one listed: the creation time of each
// newly selected row is read again at once. A highlight given by a press or
// key made before the last walk (its message time, madeAt) was aimed at the
// rows drawn before: they keep the processes the user saw.
void NoteRowsHighlighted(const NMHDR *change, DWORD madeAt);

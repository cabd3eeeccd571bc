#pragma once

#include <windows.h>
#include <commctrl.h>

// Every list-view message the program sends, each written once. Each call
// takes the list's handle; a null handle answers as an empty list would, since
// a message to no window answers 0, which would name the first row.

int GetListItemCount(HWND list);
void SetListItemCount(HWND list, int count, DWORD flags);
void RedrawListItems(HWND list, int first, int last);
// Repaints the list's rows from this one down, and the blank space below the
// last; a row at or past the count too, which LVM_REDRAWITEMS refuses.
void InvalidateListFromRow(HWND list, int row);
// Draws the list's frame (its scroll bars) and its header again.
void RedrawListFrame(HWND list);

// The next item after the given one (-1: from the start) with the given
// LVNI_ flags, or -1; only forward searches, so an answer always lies past
// the given item, and every walk ends.
int GetNextListItem(HWND list, int after, UINT flags);
// Item -1 means every item.
void SetListItemState(HWND list, int item, UINT state, UINT mask);
// The anchor of Shift ranges; -1: none.
int GetListSelectionMark(HWND list);
void SetListSelectionMark(HWND list, int item);

int GetListTopIndex(HWND list);
// The row's rectangle across all columns, in the list's client coordinates.
bool GetListRowRect(HWND list, int row, RECT &rect);
// Scrolls so that the row is the top one, as far as the rows below allow.
void ScrollListToTop(HWND list, int row);
int GetListCountPerPage(HWND list);

#pragma once

#include <windows.h>
#include <commctrl.h>

// Every list-view message the program sends, each written once. Each call
// takes the list's handle; a null handle answers as an empty list would, since
// a message to no window answers 0, which would name the first row.

int GetListItemCount(HWND list);
void SetListItemCount(HWND list, int count, DWORD flags);
void RedrawListItems(HWND list, int first, int last);

// The next item after the given one (-1: from the start) with the given
// LVNI_ flags, or -1; only forward searches, so an answer always lies past
// the given item, and every walk ends.
int GetNextListItem(HWND list, int after, UINT flags);
// Item -1 means every item.
void SetListItemState(HWND list, int item, UINT state, UINT mask);
void SetListSelectionMark(HWND list, int item);

int GetListTopIndex(HWND list);
// Scrolls so that the row is the top one, as far as the rows below allow.
void ScrollListToTop(HWND list, int row);
int GetListCountPerPage(HWND list);

// The keyboard and the list: where the keyboard goes back to, and the key
// that ends a process. The Tab key moves nothing here, so a control that kept
// the keyboard after a click (the button, the tab strip) would leave the user
// typing into nothing: the list takes it back.
#pragma once

#include <windows.h>

// Gives the keyboard to the list, while the main window is the active one;
// an inactive window is not brought forward by it.
void ReturnKeyboardToList();

// Subclasses the "End Process" button so that a press on it, released on it
// or beside it, leaves the keyboard on the list.
void KeepKeyboardOffButton(HWND button);

// Delete on the list (its WM_KEYDOWN's lParam): does what a click on "End
// Process" does, once a press; the key's auto-repeat ends nothing more.
LRESULT OnListDeleteKey(HWND list, LPARAM lParam);

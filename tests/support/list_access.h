#pragma once

#include "tests/support/process_snapshot.h"

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

// Reading and driving a list view in this process as any client would, through
// its messages.

std::string ListCellText(HWND list, int row, int column, int bufferSize = 1024);
// The same cell as a Unicode client reads it.
std::wstring ListCellTextW(HWND list, int row, int column);
int ListItemCount(HWND list);
// The row whose "PID" cell shows the identifier, -1 when none does.
int ListRowShowing(HWND list, DWORD processId);
// Every row as (PID, parent, image name).
std::vector<SnapshotRow> ListRows(HWND list);

// Selects exactly these rows; the first also takes the focus, as a click would.
void SelectListRows(HWND list, const std::vector<int> &rows);
std::vector<int> SelectedListRows(HWND list);
int FocusedListRow(HWND list);

// The anchor of Shift ranges, -1 when there is none.
int ListSelectionMark(HWND list);

// Modifier keys held while a key or a click is given.
enum HeldKeys : unsigned { kNoKeys = 0, kShift = 1, kControl = 2 };

// Posts a key press to the list as a keyboard gives it, with the modifiers
// held in this thread's key state, and dispatches it through a message loop.
void PressListKey(HWND list, UINT virtualKey, unsigned held = kNoKeys);
// While one lives, the user holds the left button down, still, at a point of
// the window (client coordinates): the mouse moves the window system makes of
// its own for the window, as windows change under the pointer, say the button
// is down and the pointer there, as the user's hardware would. A move that
// says it is up ends a press in Wine's list, as a release would; and the
// pointer of the display may be another program's, a test's running beside.
class HeldButton {
public:
    HeldButton(HWND window, LPARAM at);
    ~HeldButton();
    HeldButton(const HeldButton &) = delete;
    HeldButton &operator=(const HeldButton &) = delete;

private:
    HHOOK hook_;
};

// Posts a left click at the middle of the row's first cell, with the
// modifiers held, to be dispatched by whatever loop runs next.
void PostListClick(HWND list, int row, unsigned held = kNoKeys);
// The same click, dispatched at once.
void ClickListRow(HWND list, int row, unsigned held = kNoKeys);

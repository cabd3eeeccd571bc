// The user's highlight, in one home: the processes that the list's highlight,
// focus and mark stand for, and every piece of state about them. Calls the
// table, the selection tracking, the list publication, the drawn rows and the
// list view's messages.
#pragma once

#include "process/process_identity.h"
#include "process/selection_memo.h"

#include <windows.h>

// --- The refresh calls these, in this order. ---------------------------------

// What a refresh carries through its walk: the highlight as the list showed it
// and the processes it stood for.
struct HeldHighlight {
    ListSelection shown;
    SelectionMemo selection;
    unsigned placementsBefore = 0;
    bool firstAny = false; // the first highlighted row stood for a process
    ProcessIdentity first;
};

// Before the walk, with the table as the last refresh left it. A walk that
// cannot be taken, or that fails partway, ends with nothing more.
HeldHighlight HoldHighlightForWalk(HWND list);
// After a walk that placed rows in the table: the highlighted processes are
// identified again, the table is published, and the highlight goes back onto
// the processes it stood for.
void PlaceHighlightOnRows(HWND list, HeldHighlight &held);
// After a walk that got no rows: the table is published, and the highlight,
// on rows that show nothing, is carried on until a refresh can place it.
void CarryHighlightOverNoRows(HWND list, const HeldHighlight &held);
// After a walk that could not start, once its failure box has closed: a
// refresh nested in the box may have placed the highlight already.
void SettleHighlightAfterFailureBox(HWND list, HeldHighlight &held);

// --- The page's notifications and the list's subclass. -----------------------

// A notice of changed item states: changedStates holds the LVIS_ states.
void NoteListItemChanged(HWND list, UINT changedStates);
// Around a press or key that the list handles. On the way it may change the
// states more than once (a click on a highlighted row first takes the
// highlight off every row): only what the input changed in all counts.
void BeginListInput(HWND list);
void EndListInput(HWND list);
// Aims a mouse button's message at the process drawn under the pointer when
// it was made (see AimPressAtDrawnRow), and a left release after rows moved
// at the process its press landed on: false when it reaches nothing.
bool AimPressAtWhatWasDrawn(HWND list, UINT message, WPARAM keys, LONG time, LPARAM &point);

// --- End Process. ------------------------------------------------------------

// The process that the first highlighted row stood for when the input was
// made (inputTime, a tick count: the click's or the key's message time):
// false for none. An input made before a refresh that changed it was aimed
// at what was drawn then.
bool FirstHighlightedProcess(HWND list, DWORD inputTime, ProcessIdentity &process);

// Before the list paints: rows that came into view since the last refresh
// are read once each until the next one, as the refresh reads the rows in
// view: the creation time of a row not highlighted, and an unread path;
// those that change are repainted with them.
void PrepareRowsComingIntoView(HWND list);
// True when the row has been read as the rows in view are since the last
// refresh: in view at the refresh, or come into view since.
bool RowReadSinceRefresh(int row);

// Back to start-up: nothing highlighted, nothing carried, nothing drawn.
void ResetHighlight();

// The user's highlight and the processes it stands for (see highlight.h).
// Calls the table, the selection tracking, the list publication, the drawn
// rows and the list view's messages.
#include "process/highlight.h"

#include "process/drawn_rows.h"
#include "process/list_publication.h"
#include "process/process_table.h"
#include "process/selection_tracking.h"
#include "ui/list_view.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

struct HighlightRecord {
    // While refreshes get no rows, the list's highlight stands on rows that
    // show nothing: the processes it stood for are carried here until a
    // refresh can place them again, or the user changes the highlight.
    SelectionMemo carriedSelection;
    // Counts the refreshes that placed the selection on their rows, so a
    // refresh that opened the failure box can tell one ran inside it.
    unsigned selectionPlacements = 0;
    // The list's state changes now come from the refresh itself.
    bool publishing = false;
    // A press or key the list is handling, and its highlight before it, while
    // the rows show nothing.
    struct ListInput {
        int depth = 0;
        bool overBlankRows = false;
        ListSelection before;
    } listInput;
    // What the list drew before the last refresh that moved rows in view.
    DrawnRows drawnBeforeMove;
    // By position, the rows whose creation time was read again since the last
    // refresh, in view then or since.
    std::vector<bool> rowsReadInView;
    // The rows the program last knew as highlighted, ascending: placed by the
    // refresh, or read after the user's last change. A row highlighted since
    // stands for the process there now.
    std::vector<int> rowsKnownSelected;
    // A plain press on a highlighted row, which the list completes at its
    // release by highlighting the pressed row alone, by position: a refresh
    // between them may have moved the pressed process to another row.
    struct Press {
        bool pending = false;
        int row = -1;
        ProcessIdentity process;
        bool completesAtRelease = false;
        DWORD drawnAt = 0; // drawnBeforeMove.replacedAt at the press
        bool owed = false; // the program completes the click on owedRow
        int owedRow = -1;
        // Released while the rows show nothing: the click the list completes
        // there stands for the pressed process, which was drawn.
        bool carriedAtRelease = false;
    } press;
    // The process the first highlighted row stood for before the last refresh
    // that changed it, and when that refresh ended: End Process pressed before
    // then was aimed at it. Kept for the refresh before that one too.
    unsigned firstChanges = 0;
    bool firstBeforeAny = false;
    ProcessIdentity firstBefore;
    DWORD firstChangedAt = 0;
    DWORD firstChangedBefore = 0;
};

HighlightRecord Highlight;

bool AtOrBefore(DWORD time, DWORD than)
{
    return !TickEarlier(than, time);
}

// The tick of a change that input is aimed by. Input queued before it carries
// this tick or an earlier one; waiting for the next tick (a few milliseconds
// at most, and only when the first highlighted process changes) gives all
// input made after it a later one, so that a tie never counts either way.
DWORD TickOfChange()
{
    DWORD now = GetTickCount();
    while (GetTickCount() == now)
        Sleep(1);
    return now;
}

// The processes the list's highlight stands for before this refresh. With no
// rows since the last refresh it stands where the processes were, unless the
// user has changed it since (the list's notifications tell).
SelectionMemo SelectionBefore(const ProcessTableRecord &table, const ListSelection &shown)
{
    return table.empty() ? Highlight.carriedSelection : RememberSelection(table, shown);
}

// A newcomer can take a highlighted process's identifier with the same parent
// and name; only the creation time tells them apart. Asked for the
// highlighted rows alone: one query each, not one for every row. One whose
// time cannot be read now keeps it, but not a path that is no longer its.
void ReidentifyHighlighted(ProcessTableRecord &table, const SelectionMemo &memo)
{
    for (const SelectionMemo::Entry &entry : memo.selected) {
        int row = table.PositionOf(entry.process.processId);
        ListedProcess listed = table.ListedAt(row);
        if (listed.row && entry.process.Resembles(listed))
            table.Reidentify(row, ProcessTableRecord::Unreadable::kKeepKnownShowingIdentifiersPath);
    }
}

// A row not highlighted whose identifier passed to a newcomer of the same
// parent and name shows the same record, and would keep the path of the
// process before it: the rows in view have their creation time read again
// too, one query each, and a newcomer's row takes its time and reads its path
// afresh; one whose time cannot be read now, but whose identifier reads another
// path than the one read for its process, shows no path. The highlighted rows
// were read just before, by their own rules. The focus and the mark stay on
// their row's process as it is now.
void ReidentifyRowsInView(HWND list, ProcessTableRecord &table, SelectionMemo &memo)
{
    std::vector<bool> &read = Highlight.rowsReadInView;
    read.assign(table.size(), false);
    if (!list)
        return;
    int top = GetListTopIndex(list);
    // The page's last row may show in part below the whole ones.
    int bottom = std::min(top + GetListCountPerPage(list), static_cast<int>(table.size()) - 1);
    for (int row = std::max(top, 0); row <= bottom; ++row)
        read[static_cast<size_t>(row)] = true;
    auto follow = [&table](bool tracked, SelectionMemo::Entry &entry, const ProcessIdentity &was, int row) {
        if (tracked && entry.process.IsSameAs(was))
            entry.process = ProcessIdentity::Of(table.ListedAt(row));
    };
    for (int row = top; row <= bottom; ++row) {
        ListedProcess listed = table.ListedAt(row);
        ProcessIdentity was = ProcessIdentity::Of(listed);
        bool highlighted = std::any_of(memo.selected.begin(), memo.selected.end(),
                                       [&was](const SelectionMemo::Entry &entry) {
                                           return entry.process.processId == was.processId;
                                       });
        if (highlighted || !table.Reidentify(row, ProcessTableRecord::Unreadable::kKeepKnownWhilePathHolds))
            continue;
        follow(memo.focusTracked, memo.focused, was, row);
        follow(memo.markTracked, memo.mark, was, row);
    }
}

// A process the highlight, the focus or the mark stood on whose creation time
// cannot be read just now keeps the one known, as a highlighted row does: after
// rows that showed nothing, every row is read afresh.
void KeepKnownTimes(ProcessTableRecord &table, const SelectionMemo &memo)
{
    auto keep = [&table](const SelectionMemo::Entry &entry) {
        if (entry.process.created == kUnknownCreationTime)
            return;
        int row = table.PositionOf(entry.process.processId);
        ListedProcess listed = table.ListedAt(row);
        if (listed.row && listed.created == kUnknownCreationTime && entry.process.Resembles(listed))
            table.KeepKnownTime(row, entry.process.created);
    };
    for (const SelectionMemo::Entry &entry : memo.selected)
        keep(entry);
    if (memo.focusTracked)
        keep(memo.focused);
    if (memo.markTracked)
        keep(memo.mark);
}

// A list that loses its rows drops their highlight, and says so as if the
// user had changed it.
PublishedRows PublishOwnChange(HWND list, const ProcessTableRecord &table)
{
    Highlight.publishing = true;
    PublishedRows published = PublishTableToList(list, table);
    Highlight.publishing = false;
    std::vector<int> &known = Highlight.rowsKnownSelected;
    known.erase(std::lower_bound(known.begin(), known.end(), static_cast<int>(table.size())), known.end());
    return published;
}

// Rows that moved under the pointer are painted where they are now before any
// input is dispatched; a press made before that reaches what was drawn.
void ShowWherePublishedRowsAre(HWND list, const ProcessTableRecord &table, const PublishedRows &published)
{
    if (published.movedInView)
        ShowMovedRows(list, table, published.topBefore, Highlight.drawnBeforeMove);
}

// The highlight the refresh puts back is its own change, not the user's: the
// processes it stands on were identified just before.
void PlaceSelection(HWND list, const ProcessTableRecord &table, const SelectionMemo &selection,
                    const ListSelection &shown)
{
    Highlight.publishing = true;
    Highlight.rowsKnownSelected = RestoreSelection(list, table, selection, shown);
    Highlight.publishing = false;
}

// The user changed the highlight while its rows show nothing: whatever it
// stands on now, it stands for no process, even if it comes back to where it
// was. The focus moved alone leaves the highlight as it was, and stands for
// no process itself.
void NoteCarriedSelectionChanged(UINT changedStates)
{
    const ProcessTableRecord &table = ProcessTable;
    if (!table.empty() || Highlight.publishing || Highlight.listInput.overBlankRows)
        return;
    if (changedStates & LVIS_SELECTED)
        Highlight.carriedSelection = SelectionMemo();
    else if (changedStates & LVIS_FOCUSED)
        Highlight.carriedSelection.focusTracked = false;
}

// After the user may have changed the list's highlight: a row that the user
// highlights stands for the process that is there when the highlight lands on
// it, which may be a newcomer under the identifier, parent and name of the one
// listed: the creation time of each newly highlighted row is read again at
// once. The rows are compared with the ones known before, since a list may
// select a Shift range without a notice for its rows (Wine's does, for a list
// whose rows the program keeps).
void NoteRowsHighlighted(HWND list)
{
    ProcessTableRecord &table = ProcessTable;
    // The refresh places the highlight itself on processes it has just
    // identified; and rows that show nothing stand for no process. Within a
    // press or key the list may take the highlight off every row and put it
    // back: what the input changed is read once it is handled.
    if (!list || Highlight.publishing || table.empty() || Highlight.listInput.depth > 0)
        return;
    std::vector<int> shown = ReadListSelection(list).selectedRows;
    std::vector<int> &known = Highlight.rowsKnownSelected;
    std::vector<int> newly;
    std::set_difference(shown.begin(), shown.end(), known.begin(), known.end(), std::back_inserter(newly));
    known.swap(shown);
    // The list may have painted them already, as it scrolled to the focus.
    for (int row : newly) {
        if (table.Reidentify(row, ProcessTableRecord::Unreadable::kForget, ProcessTableRecord::ReadAt::kSinceRefresh))
            RedrawListItems(list, row, row);
    }
}

bool FirstHighlightedNow(HWND list, ProcessIdentity &process)
{
    const ProcessTableRecord &table = ProcessTable;
    int row = GetNextListItem(list, -1, LVNI_SELECTED);
    if (row < 0)
        return false;
    if (!table.empty()) {
        ListedProcess listed = table.ListedAt(row);
        if (!listed.row)
            return false;
        process = ProcessIdentity::Of(listed);
        return true;
    }
    // While refreshes get no rows and the user has not changed the highlight,
    // it stands for the processes carried from the last table that had rows.
    for (const SelectionMemo::Entry &entry : Highlight.carriedSelection.selected) {
        if (entry.row == row) {
            process = entry.process;
            return true;
        }
    }
    return false;
}

// A refresh that changed the process the first highlighted row stands for:
// what End Process pressed before its end was aimed at is kept.
void NoteFirstHighlighted(HWND list, const HeldHighlight &held)
{
    ProcessIdentity now;
    bool any = FirstHighlightedNow(list, now);
    if (any == held.firstAny && (!any || now.IsSameAs(held.first)))
        return;
    Highlight.firstBeforeAny = held.firstAny;
    Highlight.firstBefore = held.first;
    Highlight.firstChangedBefore = Highlight.firstChangedAt;
    Highlight.firstChangedAt = TickOfChange();
    ++Highlight.firstChanges;
}

} // namespace

HeldHighlight HoldHighlightForWalk(HWND list)
{
    HeldHighlight held;
    held.shown = ReadListSelection(list);
    held.selection = SelectionBefore(ProcessTable, held.shown);
    // Carried through the walk: a refresh nested in the failure box finds the
    // table empty and takes the highlight from here.
    Highlight.carriedSelection = held.selection;
    held.placementsBefore = Highlight.selectionPlacements;
    held.firstAny = FirstHighlightedNow(list, held.first);
    return held;
}

void PlaceHighlightOnRows(HWND list, HeldHighlight &held)
{
    ProcessTableRecord &table = ProcessTable;
    KeepKnownTimes(table, held.selection);
    ReidentifyHighlighted(table, held.selection);
    ReidentifyRowsInView(list, table, held.selection);
    int countBefore = GetListItemCount(list);
    PublishedRows published = PublishOwnChange(list, table);
    // A new count may drop highlighted rows past it: then the list's highlight
    // is no longer the one read. (A refresh that showed the box has returned
    // by now: its table is empty, or a refresh nested in the box placed the
    // highlight.)
    if (GetListItemCount(list) != countBefore)
        held.shown = ReadListSelection(list);
    PlaceSelection(list, table, held.selection, held.shown);
    ShowWherePublishedRowsAre(list, table, published);
    ++Highlight.selectionPlacements;
    Highlight.carriedSelection = SelectionMemo();
    NoteFirstHighlighted(list, held);
}

void CarryHighlightOverNoRows(HWND list, const HeldHighlight &held)
{
    const ProcessTableRecord &table = ProcessTable;
    ShowWherePublishedRowsAre(list, table, PublishOwnChange(list, table));
    Highlight.carriedSelection = held.selection;
    NoteFirstHighlighted(list, held);
}

void SettleHighlightAfterFailureBox(HWND list, HeldHighlight &held)
{
    const ProcessTableRecord &table = ProcessTable;
    // A refresh nested in the box placed the highlight on its rows, and what
    // the user highlighted after that stands: nothing older goes on top.
    if (Highlight.selectionPlacements != held.placementsBefore && !table.empty()) {
        ShowWherePublishedRowsAre(list, table, PublishOwnChange(list, table));
        NoteFirstHighlighted(list, held);
        return;
    }
    // Refreshes nested in the box carried the highlight on, and the user may
    // have changed it meanwhile, onto rows that show nothing.
    held.selection = Highlight.carriedSelection;
    if (table.empty())
        CarryHighlightOverNoRows(list, held);
    else
        PlaceHighlightOnRows(list, held);
}

void NoteListItemChanged(HWND list, UINT changedStates)
{
    NoteCarriedSelectionChanged(changedStates);
    NoteRowsHighlighted(list);
}

void BeginListInput(HWND list)
{
    HighlightRecord::ListInput &input = Highlight.listInput;
    // A press's own loop may dispatch another input to the list.
    if (input.depth++ > 0)
        return;
    input.overBlankRows = ProcessTable.empty();
    if (input.overBlankRows)
        input.before = ReadListSelection(list);
}

void EndListInput(HWND list)
{
    HighlightRecord::ListInput &input = Highlight.listInput;
    if (--input.depth > 0)
        return NoteRowsHighlighted(list);
    bool overBlankRows = input.overBlankRows;
    input.overBlankRows = false;
    // A refresh that ran meanwhile and got rows placed the highlight itself.
    if (overBlankRows && ProcessTable.empty()) {
        ListSelection after = ReadListSelection(list);
        UINT changed = 0;
        if (after.selectedRows != input.before.selectedRows)
            changed |= LVIS_SELECTED;
        if (after.focusedRow != input.before.focusedRow)
            changed |= LVIS_FOCUSED;
        NoteCarriedSelectionChanged(changed);
    }
    // A click on a highlighted row whose process moved between the press and
    // the release: that process alone, or none where it has gone.
    HighlightRecord::Press &press = Highlight.press;
    if (press.owed) {
        press.owed = false;
        if (press.owedRow < 0) {
            SetListItemState(list, -1, 0, LVIS_SELECTED);
        } else {
            // The pressed process was highlighted and stays so, found by its
            // identity: its row is no new landing, to be read again (a time
            // that fails just then would lose the process the user pressed).
            Highlight.publishing = true;
            SetListItemState(list, -1, 0, LVIS_SELECTED);
            SetListItemState(list, press.owedRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            SetListSelectionMark(list, press.owedRow);
            Highlight.publishing = false;
            Highlight.rowsKnownSelected = {press.owedRow};
        }
    }
    // A click completed on rows that show nothing, pressed on a process
    // drawn there: the highlight stands for that process alone.
    if (press.carriedAtRelease) {
        press.carriedAtRelease = false;
        ListSelection after = ReadListSelection(list);
        if (ProcessTable.empty() && after.selectedRows == std::vector<int>{press.row}) {
            SelectionMemo::Entry pressed{press.row, press.process};
            SelectionMemo carried;
            carried.selected.push_back(pressed);
            carried.focusTracked = after.focusedRow == press.row;
            carried.focused = pressed;
            carried.markTracked = after.markRow == press.row;
            carried.mark = pressed;
            Highlight.carriedSelection = carried;
        }
    }
    // A Shift range may have been selected without a notice.
    NoteRowsHighlighted(list);
}

bool AimPressAtWhatWasDrawn(HWND list, UINT message, WPARAM keys, LONG time, LPARAM &point)
{
    const ProcessTableRecord &table = ProcessTable;
    const DrawnRows &drawn = Highlight.drawnBeforeMove;
    bool aimed = AimPressAtDrawnRow(list, table, drawn, time, point);
    HighlightRecord::Press &press = Highlight.press;
    if (message == WM_LBUTTONDOWN) {
        press = HighlightRecord::Press();
        int row = aimed ? ListRowAtPoint(list, point) : -1;
        ListedProcess listed = table.ListedAt(row);
        if (listed.row) {
            press.pending = true;
            press.row = row;
            press.process = ProcessIdentity::Of(listed);
            press.completesAtRelease =
                !(keys & (MK_CONTROL | MK_SHIFT)) && GetNextListItem(list, row - 1, LVNI_SELECTED) == row;
            press.drawnAt = drawn.replacedAt;
        }
    } else if (message == WM_LBUTTONUP && press.pending) {
        press.pending = false;
        press.carriedAtRelease = press.completesAtRelease && table.empty();
        // Rows moved since the press: the release goes where the pressed
        // process is now. The list completes a click only on the row it
        // pressed, by position; on another, the program completes it.
        if (aimed && drawn.replacedAt != press.drawnAt) {
            int now = table.PositionOfProcess(press.process);
            if (now == press.row) {
                point = PointOnListRow(list, now, point);
            } else {
                point = MAKELPARAM(static_cast<short>(LOWORD(point)), -1);
                press.owed = press.completesAtRelease;
                press.owedRow = now;
            }
        }
    }
    return aimed;
}

bool FirstHighlightedProcess(HWND list, DWORD inputTime, ProcessIdentity &process)
{
    // Made before the last refresh that changed the first highlighted process:
    // aimed at the one drawn then; before the change before that, at nothing
    // kept.
    if (Highlight.firstChanges > 0 && AtOrBefore(inputTime, Highlight.firstChangedAt)) {
        if ((Highlight.firstChanges > 1 && AtOrBefore(inputTime, Highlight.firstChangedBefore)) ||
            !Highlight.firstBeforeAny)
            return false;
        process = Highlight.firstBefore;
        return true;
    }
    return FirstHighlightedNow(list, process);
}

void PrepareRowsComingIntoView(HWND list)
{
    ProcessTableRecord &table = ProcessTable;
    std::vector<bool> &read = Highlight.rowsReadInView;
    // Rows that show nothing stand for no process; and the last refresh's
    // rows are the table's until the next one places its own.
    if (!list || table.empty() || read.size() != table.size())
        return;
    int top = GetListTopIndex(list);
    // The page's last row may show in part below the whole ones.
    int bottom = std::min(top + GetListCountPerPage(list), static_cast<int>(table.size()) - 1);
    for (int row = std::max(top, 0); row <= bottom; ++row) {
        if (read[static_cast<size_t>(row)])
            continue;
        read[static_cast<size_t>(row)] = true;
        // A highlighted row was read by the highlight's own rules.
        if (GetNextListItem(list, row - 1, LVNI_SELECTED) != row &&
            table.Reidentify(row, ProcessTableRecord::Unreadable::kKeepKnownWhilePathHolds,
                             ProcessTableRecord::ReadAt::kSinceRefresh))
            RedrawListItems(list, row, row);
        else if (table.paths().Retry(table.ListedAt(row)))
            RedrawListItems(list, row, row);
    }
}

bool RowReadSinceRefresh(int row)
{
    const std::vector<bool> &read = Highlight.rowsReadInView;
    return row >= 0 && static_cast<size_t>(row) < read.size() && read[static_cast<size_t>(row)];
}

void ResetHighlight()
{
    Highlight = HighlightRecord();
}

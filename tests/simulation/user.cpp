// The user, and what reaches the window from outside: what a person does to
// the real window through its own input messages (clicks, keys, letters,
// End Process, sizes), ticks of the program's own timer through the real
// message loop, and other clients' requests. It learns from the list's answer
// to each input which processes the user meant, as they were drawn; checks
// that follow one action at once (what End Process ended, where a find or a
// typed letter went, what a cell request wrote) are made here.

#include "tests/simulation/simulation_world.h"

#include "app/shell_state.h"
#include "app/startup.h"
#include "tests/support/list_access.h"
#include "tests/support/message_pump.h"
#include "ui/processes_page.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <sstream>

namespace simulation {

namespace {

const UINT kGuardMs = 2500;
bool guardFired = false;

void CALLBACK GuardTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    guardFired = true;
    PostQuitMessage(0);
}

// A modal loop inside the list (a click's drag detection) may take the quit
// that ends a run of the real loop: it is posted again until the loop ends.
bool quitWanted = false;
const UINT kQuitAgainMs = 20;

void CALLBACK QuitAgainProc(HWND, UINT, UINT_PTR, DWORD)
{
    if (quitWanted)
        PostQuitMessage(0);
}

int RunProgramLoop()
{
    UINT_PTR again = SetTimer(nullptr, 0, kQuitAgainMs, QuitAgainProc);
    int code = RunMessageLoop();
    KillTimer(nullptr, again);
    quitWanted = false;
    return code;
}

// A thread's key state as a held modifier leaves it.
void HoldKeys(bool shift, bool control)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    keys[VK_LSHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = control ? 0x80 : 0;
    keys[VK_LCONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
}

std::string Rows(const std::vector<int> &rows)
{
    std::string text = "{";
    for (int r : rows)
        text += " " + std::to_string(r);
    return text + " }";
}

// Clicks posted while the program is busy reach the list in whichever loop
// looks next, often the very loop whose refresh they were posted in: the
// highlight they changed is the one the list had when the first arrived.
HHOOK clickArrivals = nullptr;
bool clickArrived = false;
std::vector<int> rowsBeforeClicks;

LRESULT CALLBACK NoteClickArrival(int code, WPARAM removal, LPARAM message)
{
    const MSG *arriving = reinterpret_cast<const MSG *>(message);
    if (code == HC_ACTION && removal == PM_REMOVE && !clickArrived && arriving->message == WM_LBUTTONDOWN &&
        arriving->hwnd == ShellState.listView) {
        clickArrived = true;
        rowsBeforeClicks = SelectedListRows(arriving->hwnd);
    }
    return CallNextHookEx(nullptr, code, removal, message);
}

void StopNotingClickArrivals()
{
    if (clickArrivals)
        UnhookWindowsHookEx(clickArrivals);
    clickArrivals = nullptr;
    clickArrived = false;
}

// Until the tick count moves on: what happens next is later by the clock the
// program reads a message's time from.
void UntilTheTickMoves()
{
    DWORD now = GetTickCount();
    while (GetTickCount() == now)
        Sleep(1);
}

bool WholeCharacters(const char *text, size_t length)
{
    return length == 0 ||
           MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), nullptr, 0) > 0;
}

} // namespace

void WantQuit()
{
    quitWanted = true;
    PostQuitMessage(0);
}

// Dispatches what is queued as the program's own loop does; inside the box,
// as the box's modal loop does, which passes a quit on to the loop outside.
void Simulation::RunRealLoop()
{
    if (depth_ > 1 || boxesOpen_ > 0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return;
    }
    quitWanted = true;
    PostQuitMessage(0);
    NoteLoopEnd(RunProgramLoop());
}

// Once the window has closed, the quit it posts and the simulation's own
// come as one: the loop that ends then is the program's last.
void Simulation::NoteLoopEnd(int code)
{
    if (windowClosed_ && !programEnded_) {
        programEnded_ = true;
        exitCode_ = code;
    } else if (code != 0) {
        Fail("(i) the message loop ended with " + std::to_string(code));
    }
}

// A tick of the program's own timer: WM_TIMER from the thread's queue,
// dispatched by the real loop. The period is a second, so a tick due now
// comes as the timer gives it, and one not due yet as a copy of its message.
void Simulation::Tick(bool nested)
{
    HWND page = ShellState.page;
    if (minimised_) {
        MSG message;
        if (PeekMessageW(&message, page, WM_TIMER, WM_TIMER, PM_REMOVE) && message.wParam == kRefreshTimerId)
            Fail("(f) the refresh timer ticked while minimised");
        return;
    }
    bool due = (GetQueueStatus(QS_TIMER) & QS_TIMER) != 0;
    // Due or not, the tick refreshes once: whether it was due is the clock's.
    Log("timer tick", due ? ", due" : "");
    busyClicks_ = !nested && random_.Percent(20);
    if (nested) {
        // Inside the box of a refresh that a tick being waited for started:
        // that tick has refreshed, whatever the nested ones do.
        PostMessageW(page, WM_TIMER, kRefreshTimerId, reinterpret_cast<LPARAM>(RefreshTimerProc));
        ++ticksPosted_;
        RunRealLoop();
        busyClicks_ = false;
        return;
    }
    tickRefreshed_ = false;
    if (!due) {
        PostMessageW(page, WM_TIMER, kRefreshTimerId, reinterpret_cast<LPARAM>(RefreshTimerProc));
        ++ticksPosted_;
        RunRealLoop();
    } else {
        awaitingTick_ = true;
        guardFired = false;
        UINT_PTR guard = SetTimer(nullptr, 0, kGuardMs, GuardTimerProc);
        int code = RunProgramLoop();
        KillTimer(nullptr, guard);
        awaitingTick_ = false;
        NoteLoopEnd(code);
        if (tickRefreshed_)
            realTickSeen_ = true;
        else if (failure_.empty() && !windowClosed_)
            Fail("(f) no refresh within " + std::to_string(kGuardMs) +
                 " ms of a due tick: the refresh timer is not armed, or not routed to the refresh");
    }
    busyClicks_ = false;
    DispatchPostedClicks();
}

// A tick not due yet, as a copy of the timer's message, through the real loop.
void Simulation::PostTick()
{
    Log("timer tick");
    PostMessageW(ShellState.page, WM_TIMER, kRefreshTimerId, reinterpret_cast<LPARAM>(RefreshTimerProc));
    ++ticksPosted_;
    RunRealLoop();
}

// The real timer ticks by the clock, and a loaded machine gives more ticks in
// any loop that looks (the failure box's, a press's drag detection): only the
// ticks the seed asks for reach the program. The refresh timer's message is
// let through while a real tick is awaited, for the copies posted, and while
// minimised, where any tick at all is a fault to see.
LRESULT CALLBACK Simulation::HoldRealTicks(int code, WPARAM removal, LPARAM message)
{
    MSG *arriving = reinterpret_cast<MSG *>(message);
    Simulation *run = active;
    if (code == HC_ACTION && removal == PM_REMOVE && run && arriving->message == WM_TIMER &&
        arriving->wParam == kRefreshTimerId && arriving->hwnd == ShellState.page) {
        if (run->ticksPosted_ > 0)
            --run->ticksPosted_;
        else if (!run->awaitingTick_ && !run->minimised_)
            arriving->message = WM_NULL;
    }
    return CallNextHookEx(nullptr, code, removal, message);
}

// The end of a run waits for a tick of the real timer if none came yet.
void Simulation::WaitForRealTick()
{
    if (realTickSeen_ || minimised_ || windowClosed_ || !failure_.empty())
        return;
    realTickSeen_ = true;
    Log("waiting for the refresh timer");
    awaitingTick_ = true;
    guardFired = false;
    UINT_PTR guard = SetTimer(nullptr, 0, kGuardMs, GuardTimerProc);
    NoteLoopEnd(RunProgramLoop());
    KillTimer(nullptr, guard);
    awaitingTick_ = false;
    if (!tickRefreshed_ && failure_.empty() && !windowClosed_)
        Fail("(f) no tick of the refresh timer within " + std::to_string(kGuardMs) +
             " ms while shown: it is not armed, or not routed to the refresh");
    tickRefreshed_ = false;
}

// A click as the mouse gives it: the button goes down on the row and comes up.
void Simulation::ClickRow(int row, WPARAM keys)
{
    HWND list = ShellState.listView;
    RECT item = {};
    item.left = LVIR_BOUNDS;
    POINT at = {8, 0};
    if (row >= 0 && SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item))) {
        at.y = (item.top + item.bottom) / 2;
    } else {
        RECT client = {};
        GetClientRect(list, &client);
        at.y = client.bottom - 2;
    }
    HoldKeys((keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0);
    LPARAM position = MAKELPARAM(at.x, at.y);
    // Posted, as input is queued: each carries the time it was made.
    pointerOnButton_ = false;
    PostMessageA(list, WM_LBUTTONDOWN, keys | MK_LBUTTON, position);
    PostMessageA(list, WM_LBUTTONUP, keys, position);
    MSG message;
    while (PeekMessageA(&message, list, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE))
        DispatchMessageA(&message);
    HoldKeys(false, false);
}

void Simulation::PressKey(UINT key, bool shift, bool control)
{
    HoldKeys(shift, control);
    HWND list = ShellState.listView;
    PostMessageA(list, WM_KEYDOWN, key, 1);
    PostMessageA(list, WM_KEYUP, key, 0xC0000001);
    MSG message;
    while (PeekMessageA(&message, list, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
        DispatchMessageA(&message);
    HoldKeys(false, false);
}

// After the user's input: the list's answer says which rows the user took,
// and a row the user newly highlights stands for the process there now. On
// rows that show nothing, a change of the selected rows makes the highlight
// stand for nothing, and a focus moved onto another row leaves the focus on
// no process the user could name. A mark that the input did not put, left on
// its row, stays on the process it stood for, listed or not: the row may stand
// for another process now (a newcomer the highlight stayed on, not yet told
// apart), and the user never put the mark on that one.
void Simulation::LearnUserSelection(const std::vector<int> &before, int markBefore)
{
    HWND list = ShellState.listView;
    std::vector<int> selected = SelectedListRows(list);
    int focused = FocusedListRow(list);
    int mark = static_cast<int>(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0));
    if (table_.empty()) {
        LearnBlankSelection(selected != before, focused, mark);
        return;
    }
    std::set<int> highlighted;
    int count = static_cast<int>(table_.size());
    for (int r : selected) {
        if (r >= count)
            continue;
        if (!std::binary_search(before.begin(), before.end(), r)) {
            // Read again as the highlight lands: what cannot be read then
            // leaves the process the row stands for unknown.
            int now = ProcessUnder(r);
            table_[r].timeKnown = TimeKnownOnHighlight(r, now);
            table_[r].process = now;
            untellable_.erase(now); // highlighted by the user, as what it is
            table_[r].failedReads = table_[r].timeKnown ? 0 : 1;
            table_[r].keptUnread = false;
        }
        highlighted.insert(table_[r].process);
    }
    highlighted_ = highlighted;
    focusProcess_ = focused >= 0 && focused < count ? table_[focused].process : -1;
    bool markLeft = markBefore != kMarkPut && mark == markBefore && markProcess_ >= 0;
    if (!markLeft)
        markProcess_ = mark >= 0 && mark < count ? table_[mark].process : -1;
}

// A row the user sees, picked at random among the whole rows in view; -1
// when none shows.
int Simulation::PickRowInView()
{
    HWND list = ShellState.listView;
    if (minimised_ || listCount_ == 0)
        return -1;
    int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    int perPage = std::max(1, static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0)));
    int inView = std::min(perPage, listCount_ - top);
    if (inView <= 0)
        return -1;
    return top + random_.Below(inView);
}

void Simulation::Highlight()
{
    HWND list = ShellState.listView;
    int row = PickRowInView();
    if (row < 0)
        return;
    int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    int perPage = std::max(1, static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0)));
    int inView = std::min(perPage, listCount_ - top);
    // Now and then the row below those in full view, shown only in part.
    bool partly = top + inView < listCount_ && random_.Percent(10);
    if (partly)
        row = top + inView;
    std::vector<int> before = SelectedListRows(list);
    // Where the list has the mark, for an input that leaves it alone.
    int markNow = static_cast<int>(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0));
    int markBefore = kMarkPut;
    int kind = random_.Below(100);
    if (partly && kind < 66)
        Meet("a click on the partly shown row below the view");
    std::string what;
    if (kind < 40) {
        what = "clicks row " + std::to_string(row);
        ClickRow(row, 0);
    } else if (kind < 52) {
        what = "Ctrl+clicks row " + std::to_string(row);
        ClickRow(row, MK_CONTROL);
    } else if (kind < 66) {
        what = "Shift+clicks row " + std::to_string(row);
        ClickRow(row, MK_SHIFT);
        markBefore = markNow;
    } else if (kind < 74) {
        bool down = random_.Percent(50);
        what = down ? "presses Down" : "presses Up";
        PressKey(down ? VK_DOWN : VK_UP, false, false);
    } else if (kind < 88) {
        bool down = random_.Percent(50);
        what = down ? "presses Shift+Down" : "presses Shift+Up";
        PressKey(down ? VK_DOWN : VK_UP, true, false);
        markBefore = markNow;
    } else if (kind < 94) {
        bool down = random_.Percent(50);
        what = down ? "presses Ctrl+Down, moving the focus only" : "presses Ctrl+Up, moving the focus only";
        PressKey(down ? VK_DOWN : VK_UP, false, true);
        markBefore = markNow;
    } else if (kind < 97) {
        if (random_.Percent(40))
            row = top + inView - 1; // the last in view, perhaps partly shown
        what = "double-clicks row " + std::to_string(row);
        Meet(row + 1 == listCount_ || row + 1 == top + perPage ? "a double-click on the last row in view"
                                                               : "a double-click on a row");
        DoubleClickRow(row);
    } else {
        what = "clicks below the rows";
        ClickRow(-1, 0);
        markBefore = markNow;
    }
    viewMovedByUser_ = true; // the list brings a newly focused row into view
    LearnUserSelection(before, markBefore);
    Log("user " + what + ": highlighted " + Rows(SelectedListRows(list)) + ", focus " +
        std::to_string(FocusedListRow(list)));
}

// A click the user makes while the program is busy (refreshing, or pausing
// after End Process): posted now, dispatched once the program looks again.
void Simulation::PostClickWhileBusy(const char *during)
{
    HWND list = ShellState.listView;
    busyClicks_ = false;
    int asked = busyClickRow_;
    busyClickRow_ = -1;
    if (!IsWindow(list))
        return;
    int row = asked >= 0 && !minimised_ && asked < listCount_ ? asked : PickRowInView();
    if (row < 0)
        return;
    RECT item = {};
    item.left = LVIR_BOUNDS;
    if (!SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)))
        return;
    // A row shown only in part is pressed where it shows.
    RECT client = {};
    GetClientRect(list, &client);
    int bottom = std::min(item.bottom, client.bottom);
    if (bottom - item.top < 2)
        return;
    // The row stands for the process there now under what it shows, as for
    // any click the user makes.
    int process = row < static_cast<int>(table_.size()) ? ProcessUnder(row) : -1;
    bool known = false;
    if (process >= 0 && listCount_ == static_cast<int>(table_.size())) {
        const RowModel &model = table_[static_cast<size_t>(row)];
        const SimProcess &p = processes_[process];
        known = model.record == process && model.process == process && model.timeKnown && p.alive && !p.ending;
    }
    if (postedClicks_.empty())
        clickArrived = false;
    if (!clickArrivals)
        clickArrivals = SetWindowsHookExA(WH_GETMESSAGE, NoteClickArrival, nullptr, GetCurrentThreadId());
    LPARAM position = MAKELPARAM(8, (item.top + bottom) / 2);
    pointerOnButton_ = false;
    PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, position);
    PostMessageA(list, WM_LBUTTONUP, 0, position);
    postedClicks_.push_back(PostedClick{row, process, snapshotsTaken_, walks_, blankings_, known});
    Meet(std::string("a click on a row ") + during);
    Log("user clicks row " + std::to_string(row) + " while the program is busy" +
        (process >= 0 ? ", where " + Describe(process) + " is drawn" : std::string()));
}

// The posted clicks reach the list; each takes the process drawn under the
// pointer when the user pressed, or nothing.
void Simulation::DispatchPostedClicks()
{
    if (postedClicks_.empty() || !failure_.empty() || windowClosed_)
        return StopNotingClickArrivals();
    std::vector<int> before = SelectedListRows(ShellState.listView);
    RunRealLoop();
    if (clickArrived)
        before = rowsBeforeClicks;
    StopNotingClickArrivals();
    std::vector<PostedClick> clicks;
    clicks.swap(postedClicks_);
    if (!failure_.empty() || windowClosed_)
        return;
    const PostedClick &click = clicks.back();
    std::vector<int> selected = SelectedListRows(ShellState.listView);
    // A row the click newly highlights stands for the process there now.
    for (int r : selected) {
        if (r >= static_cast<int>(table_.size()) || std::binary_search(before.begin(), before.end(), r))
            continue;
        int now = ProcessUnder(r);
        table_[r].timeKnown = TimeKnownOnHighlight(r, now);
        table_[r].process = now;
        untellable_.erase(now); // highlighted by the user, as what it is
        table_[r].failedReads = table_[r].timeKnown ? 0 : 1;
        table_[r].keptUnread = false;
    }
    if (!table_.empty() && click.process >= 0) {
        for (int r : selected) {
            // A row highlighted already goes on standing for its process.
            if (std::binary_search(before.begin(), before.end(), r))
                continue;
            int p = r < static_cast<int>(table_.size()) ? table_[r].process : -1;
            if (p != click.process)
                return Fail("(b) a click on " + Describe(click.process) +
                            ", made while the program was busy, highlighted row " + std::to_string(r) + " (" +
                            (p >= 0 ? Describe(p) : std::string("nothing")) + ")");
        }
    }
    // A plain click on a process known by its time, which one refresh moved
    // meanwhile, reaches it where that refresh painted it, when it stands
    // there in full view and the refresh still knows it by its time
    // (kLetGoKeptTime). Rows blanked meanwhile (the refresh under way when
    // the user pressed got none) were a second repaint: what the user saw is
    // then two pictures back, and the click may land on nothing.
    if (clicks.size() == 1 && click.onKnownProcess && walks_ == click.walks + 1 &&
        snapshotsTaken_ - click.snapshots <= 1 && blankings_ == click.blankings && !table_.empty() &&
        listCount_ == static_cast<int>(table_.size())) {
        HWND list = ShellState.listView;
        int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
        int perPage = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
        int now = RowOfProcess(click.process);
        const SimProcess &p = processes_[click.process];
        if (now >= top && now < top + perPage && p.alive && !p.ending &&
            table_[static_cast<size_t>(now)].record == click.process && KnownToABusyClick(now) &&
            selected != std::vector<int>{now})
            return Fail("(b) a click on " + Describe(click.process) + " at row " + std::to_string(click.row) +
                        ", made while the program was busy, left rows " + Rows(selected) +
                        " highlighted, not row " + std::to_string(now) + " alone, where the refresh drew it");
    }
    std::set<int> highlighted;
    for (int r : selected) {
        if (r < static_cast<int>(table_.size()))
            highlighted.insert(table_[r].process);
    }
    if (table_.empty()) {
        LearnBlankSelection(selected != before, FocusedListRow(ShellState.listView),
                            static_cast<int>(SendMessageA(ShellState.listView, LVM_GETSELECTIONMARK, 0, 0)));
        return;
    }
    highlighted_ = highlighted;
    // A plain click that reached a row puts the focus and the mark there. A
    // row highlighted already, clicked where a newcomer under what it shows
    // was drawn, goes on standing for its process.
    int clicked = click.process >= 0 ? RowOfProcess(click.process) : -1;
    if (clicked < 0 && click.process >= 0 && selected.size() == 1 &&
        selected[0] < static_cast<int>(table_.size()) && std::binary_search(before.begin(), before.end(), selected[0]) &&
        ProcessUnder(selected[0]) == click.process)
        clicked = selected[0];
    if (clicked >= 0 && selected == std::vector<int>{clicked}) {
        focusProcess_ = markProcess_ = table_[static_cast<size_t>(clicked)].process;
    } else if (clicked >= 0 && FocusedListRow(ShellState.listView) == clicked) {
        // The press put the focus on the row it reached, but the list did not
        // complete the click (one of several highlighted rows, shown in part,
        // scrolled into view under the pointer before the release): the focus
        // is on the pressed process, and the mark, not put, stays on its own.
        focusProcess_ = table_[static_cast<size_t>(clicked)].process;
    } else if (click.process < 0) {
        // A click on a row that showed nothing, as one below the rows: the
        // list's focus and mark are where it leaves them.
        int count = static_cast<int>(table_.size());
        int focused = FocusedListRow(ShellState.listView);
        int mark = static_cast<int>(SendMessageA(ShellState.listView, LVM_GETSELECTIONMARK, 0, 0));
        focusProcess_ = focused >= 0 && focused < count ? table_[static_cast<size_t>(focused)].process : -1;
        markProcess_ = mark >= 0 && mark < count ? table_[static_cast<size_t>(mark)].process : -1;
    }
}

// On rows that show nothing: a change of the selected rows makes the
// highlight stand for nothing, and a focus or mark moved onto another row
// stands on that row, where the user put it, while the rows show nothing.
void Simulation::LearnBlankSelection(bool selectionChanged, int focused, int mark)
{
    const std::vector<RowModel> &rows = RowsAsShown();
    auto rowOf = [&](int process) {
        for (size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].process == process)
                return static_cast<int>(r);
        }
        return -1;
    };
    if (selectionChanged) {
        highlighted_.clear();
        blankSelection_ = SelectedListRows(ShellState.listView);
    }
    int focusRow = blankFocus_ >= 0 ? blankFocus_ : focusProcess_ >= 0 ? rowOf(focusProcess_) : -1;
    if (focused != focusRow || selectionChanged) {
        focusProcess_ = -1;
        blankFocus_ = focused;
    }
    int markRow = blankMark_ >= 0 ? blankMark_ : markProcess_ >= 0 ? rowOf(markProcess_) : -1;
    if (mark != markRow || selectionChanged) {
        markProcess_ = -1;
        blankMark_ = mark;
    }
}

void Simulation::PressEndProcess(EndBy by)
{
    if (minimised_)
        return;
    bool timeKnown = false;
    int target = FirstHighlighted(timeKnown);
    bool mustEnd = target >= 0 && Endable(target, timeKnown);
    const char *how = by == EndBy::kButton ? "user presses End Process"
                      : by == EndBy::kDelete ? "user presses Delete on the list"
                                             : "user holds Delete on the list";
    Log(how +
        (target >= 0 ? " on " + Describe(target) + (mustEnd ? ", which it can end" : ", which it may not end")
                     : std::string(" with nothing highlighted")));
    presses_.push_back(PressFrame());
    int refreshesBefore = snapshotsTaken_;
    bool topLevel = depth_ <= 1 && boxesOpen_ == 0;
    busyClicks_ = topLevel && random_.Percent(25);
    // A double-click: its second click comes during the pause.
    buttonClickedAgain_ = by == EndBy::kButton && topLevel && random_.Percent(highlighted_.size() > 1 ? 40 : 8);
    if (buttonClickedAgain_)
        Meet(highlighted_.size() > 1 ? "a double-click on End Process with two rows highlighted or more"
                                     : "a double-click on End Process");
    if (by == EndBy::kButton) {
        SendMessageA(ShellState.button, BM_CLICK, 0, 0);
        pointerOnButton_ = true;
    } else {
        if (by == EndBy::kDelete)
            Meet("Delete pressed on the list");
        else
            Meet(highlighted_.size() > 1 ? "Delete held on the list, two rows highlighted or more"
                                         : "Delete held on the list");
        HitDelete(by == EndBy::kHeldDelete ? 2 + random_.Below(4) : 0);
    }
    busyClicks_ = false;
    if (buttonClickedAgain_ || !postedButtonClicks_) {
        buttonClickedAgain_ = false;
    } else {
        // The second click, aimed at what was drawn when it was made, when the
        // first was handled: it ends nothing more.
        postedButtonClicks_ = false;
        RunRealLoop();
    }
    exitAboveInNextPause_ = -1;
    PressFrame press = presses_.back();
    presses_.pop_back();
    if (!failure_.empty() || windowClosed_)
        return;
    // (h) whatever it ended, End Process shows the list as it is after its
    // pause; minimised meanwhile, the page rebuilds it once shown again.
    if (!minimised_ && snapshotsTaken_ == refreshesBefore)
        return Fail("(h) End Process took no snapshot after its pause: the ended process stays listed until a tick");
    if (by == EndBy::kButton)
        CheckKeyboardOnList("after a click on End Process");
    if (!failure_.empty())
        return;
    for (int ended : press.ended) {
        if (ended != target)
            return Fail("(a) End Process ended " + Describe(ended) + ", not the highlighted " +
                        (target >= 0 ? Describe(target) : std::string("nothing")));
        if (!timeKnown)
            return Fail("(a) End Process ended " + Describe(ended) +
                        ", whose creation time was never read: it could not know the process");
    }
    if (mustEnd && press.ended.empty()) {
        const SimProcess &p = processes_[target];
        std::string history;
        if (p.timeFailsUntil > p.firstListed || p.openFailsUntil > p.firstListed)
            history = " (its creation time could not be read until refresh " +
                      std::to_string(std::max(p.timeFailsUntil, p.openFailsUntil)) + ", first listed in refresh " +
                      std::to_string(p.firstListed) + "; now " + std::to_string(snapshotsTaken_) + ")";
        if (p.name.size() >= kRecordNameBytes)
            history += " (its name takes " + std::to_string(p.name.size()) + " bytes)";
        return Fail("(a) End Process did not end the highlighted " + Describe(target) + ", which it could end" +
                    history + ReadHistory(target));
    }
    if (press.ended.size() > 1)
        return Fail("(a) End Process ended more than one process");
    if (topLevel)
        DispatchPostedClicks();
}

// Delete on the list, as the keyboard gives it; held, it repeats, each
// repeat coming once the program has handled the one before, and later by the
// clock: only the first press ends anything.
void Simulation::HitDelete(int repeats)
{
    HWND list = ShellState.listView;
    HoldKeys(false, false);
    MSG message;
    for (int i = 0; i <= repeats && failure_.empty() && !windowClosed_ && IsWindow(list); ++i) {
        if (i > 0)
            UntilTheTickMoves();
        PostMessageA(list, WM_KEYDOWN, VK_DELETE, i > 0 ? 0x40000001 : 1);
        while (PeekMessageA(&message, list, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
            DispatchMessageA(&message);
    }
    if (!IsWindow(list))
        return;
    PostMessageA(list, WM_KEYUP, VK_DELETE, static_cast<LPARAM>(0xC0000001));
    while (PeekMessageA(&message, list, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
        DispatchMessageA(&message);
}

// What the user does during End Process's pause. Once the user has clicked a
// row, a click on End Process is a press of its own: the second click of a
// double-click comes only before any such. Now and then a row is clicked
// after it, below the first highlighted row; it waits through the refreshes
// of both clicks, and a process above it exits during the second one's pause,
// so that both move it.
void Simulation::BusyDuringThePause()
{
    if (exitAboveInNextPause_ >= 0) {
        int clicked = exitAboveInNextPause_;
        exitAboveInNextPause_ = -1;
        std::vector<int> above;
        int row = RowOfProcess(clicked);
        for (int r = 0; r < row; ++r) {
            const RowModel &model = table_[static_cast<size_t>(r)];
            const SimProcess &p = processes_[model.process];
            if (model.record == model.process && p.alive && !p.lasting && !p.ending)
                above.push_back(model.process);
        }
        if (!above.empty()) {
            int gone = above[random_.Below(static_cast<int>(above.size()))];
            Log("exit " + Describe(gone));
            Exit(gone);
        }
    }
    if (buttonClickedAgain_ && postedClicks_.empty() && random_.Percent(35)) {
        ClickButtonAgain();
        bool timeKnown = false;
        int first = RowOfProcess(FirstHighlighted(timeKnown));
        HWND list = ShellState.listView;
        int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
        int perPage = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
        int from = std::max(top, first + 1);
        int to = std::min(top + perPage, listCount_);
        if (first < 0 || from >= to || minimised_)
            return;
        busyClickRow_ = from + random_.Below(to - from);
        PostClickWhileBusy("after the second click on End Process during the pause");
        if (!postedClicks_.empty())
            exitAboveInNextPause_ = postedClicks_.back().process;
        return;
    }
    if (busyClicks_)
        PostClickWhileBusy("during the pause after End Process");
    if (buttonClickedAgain_ && postedClicks_.empty())
        ClickButtonAgain();
}

// The second click of a double-click on End Process, made during the pause.
void Simulation::ClickButtonAgain()
{
    buttonClickedAgain_ = false;
    HWND button = ShellState.button;
    RECT client = {};
    GetClientRect(button, &client);
    LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
    PostMessageA(button, WM_LBUTTONDBLCLK, MK_LBUTTON, middle);
    PostMessageA(button, WM_LBUTTONUP, 0, middle);
    postedButtonClicks_ = true;
    Meet(highlighted_.size() > 1 ? "the second click on End Process during the pause, two rows highlighted or more"
                                 : "the second click on End Process during the pause, one row highlighted");
    Log("user clicks End Process again during the pause");
}

// A double-click on a row, as the mouse gives it: the list takes it as a click.
void Simulation::DoubleClickRow(int row)
{
    HWND list = ShellState.listView;
    RECT item = {};
    item.left = LVIR_BOUNDS;
    if (!SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)))
        return;
    LPARAM position = MAKELPARAM(8, (item.top + item.bottom) / 2);
    pointerOnButton_ = false;
    PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, position);
    PostMessageA(list, WM_LBUTTONUP, 0, position);
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, position);
    PostMessageA(list, WM_LBUTTONUP, 0, position);
    MSG message;
    while (PeekMessageA(&message, list, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE))
        DispatchMessageA(&message);
}

// A press on a row, then a refresh that moves the row (a process listed above
// it exits) and repaints, then the release: the press and its release are
// one click on the process the user pressed, highlighted or not.
void Simulation::PressThroughARefresh()
{
    HWND list = ShellState.listView;
    if (minimised_ || table_.empty() || listCount_ != static_cast<int>(table_.size()) || depth_ > 1 || boxesOpen_)
        return;
    int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    int perPage = std::max(1, static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0)));
    std::vector<int> selected = SelectedListRows(list);
    std::vector<int> plain, lit;
    for (int r = std::max(top, 1); r < std::min(top + perPage, listCount_); ++r) {
        const RowModel &row = table_[static_cast<size_t>(r)];
        const SimProcess &p = processes_[row.process];
        if (row.record != row.process || !row.timeKnown || !p.alive || p.ending)
            continue;
        (std::binary_search(selected.begin(), selected.end(), r) ? lit : plain).push_back(r);
    }
    bool onLit = !lit.empty() && (plain.empty() || random_.Percent(60));
    std::vector<int> &choices = onLit ? lit : plain;
    if (choices.empty())
        return;
    int row = choices[random_.Below(static_cast<int>(choices.size()))];
    int pressed = table_[static_cast<size_t>(row)].process;
    std::vector<int> above;
    for (int r = 0; r < row; ++r) {
        const SimProcess &p = processes_[table_[static_cast<size_t>(r)].process];
        if (p.alive && !p.lasting && !p.ending && table_[static_cast<size_t>(r)].record == table_[static_cast<size_t>(r)].process)
            above.push_back(table_[static_cast<size_t>(r)].process);
    }
    RECT item = {};
    item.left = LVIR_BOUNDS;
    if (above.empty() || !SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)))
        return;
    int gone = above[random_.Below(static_cast<int>(above.size()))];
    Log("exit " + Describe(gone));
    Exit(gone);
    std::string state = !onLit ? "a press on a plain row, released after a refresh moved it"
                        : selected.size() > 1 ? "a press on one of the highlighted rows, released after a refresh moved it"
                                              : "a press on the highlighted row, released after a refresh moved it";
    Meet(state);
    Log("user presses row " + std::to_string(row) + ", where " + Describe(pressed) + " is drawn");
    HoldKeys(false, false);
    LPARAM position = MAKELPARAM(8, (item.top + item.bottom) / 2);
    // The user holds the button down, and the pointer still, until the release.
    auto held = std::make_unique<HeldButton>(list, position);
    pointerOnButton_ = false;
    PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, position);
    MSG message;
    while (PeekMessageA(&message, list, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE))
        DispatchMessageA(&message);
    // The press alone may have highlighted the row; the user holds the
    // button, and does nothing else, until the release.
    LearnUserSelection(selected);
    buttonHeld_ = true;
    UntilTheTickMoves();
    Log("timer tick");
    PostMessageW(ShellState.page, WM_TIMER, kRefreshTimerId, reinterpret_cast<LPARAM>(RefreshTimerProc));
    ++ticksPosted_;
    RunRealLoop();
    buttonHeld_ = false;
    if (!failure_.empty() || windowClosed_)
        return;
    UpdateWindow(list);
    UntilTheTickMoves();
    PostMessageA(list, WM_LBUTTONUP, 0, position);
    while (PeekMessageA(&message, list, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE))
        DispatchMessageA(&message);
    held.reset();
    viewMovedByUser_ = true;
    std::vector<int> after = SelectedListRows(list);
    Log("user releases the button: highlighted " + Rows(after));
    // Rows that show nothing since still stand for what was drawn on them.
    int now = table_.empty() ? (row < listCount_ ? row : -1) : RowOfProcess(pressed);
    if (now >= 0 && after != std::vector<int>{now})
        return Fail("(b) a press on " + Describe(pressed) + " at row " + std::to_string(row) +
                    ", released after a refresh moved it to row " + std::to_string(now) + ", left rows " +
                    Rows(after) + " highlighted, not its row alone");
    if (now >= 0) {
        highlighted_ = {pressed};
        focusProcess_ = markProcess_ = pressed;
    } else if (!table_.empty()) {
        LearnUserSelection(selected);
    } // else the rows went: the highlight the press made is carried, as any is

}

// A process listed above the bottom rows in view exits, and while the refresh
// that drops it runs, the user clicks the last whole row in view or the one
// below it shown in part, as drawn before the move: the click reaches the
// process drawn there, which the refresh moved up.
void Simulation::ClickAsRowsMove()
{
    HWND list = ShellState.listView;
    if (minimised_ || table_.empty() || listCount_ != static_cast<int>(table_.size()) || depth_ > 1 || boxesOpen_)
        return;
    int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    int perPage = std::max(1, static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0)));
    int last = std::min(top + perPage, listCount_) - 1;
    bool partly = last + 1 < listCount_ && random_.Percent(70);
    int row = partly ? last + 1 : last;
    std::vector<int> above;
    for (int r = 0; r < row; ++r) {
        const RowModel &model = table_[static_cast<size_t>(r)];
        const SimProcess &p = processes_[model.process];
        if (model.record == model.process && p.alive && !p.lasting && !p.ending)
            above.push_back(model.process);
    }
    if (row < 0 || above.empty())
        return;
    int gone = above[random_.Below(static_cast<int>(above.size()))];
    Log("exit " + Describe(gone));
    Exit(gone);
    Meet(partly ? "a click on the partly shown row below the view while a refresh moves rows"
                : "a click on the last whole row in view while a refresh moves rows");
    busyClicks_ = true;
    busyClickRow_ = row;
    PostTick();
    busyClicks_ = false;
    busyClickRow_ = -1;
    viewMovedByUser_ = true;
    DispatchPostedClicks();
}

// The user switches to another window and back: the keyboard is where it was.
void Simulation::SwitchAwayAndBack()
{
    if (minimised_ || !IsWindow(window_))
        return;
    HWND had = GetFocus();
    if (had != ShellState.listView && had != ShellState.button)
        return;
    HWND other = CreateWindowExA(0, "STATIC", "another program", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    Log("user switches to another window and back");
    SetActiveWindow(other);
    SetActiveWindow(window_);
    DestroyWindow(other);
    SetActiveWindow(window_);
    CheckKeyboardOnList("after switching away and back");
}

// (l) while the main window is the active one, the keyboard is on the list:
// the button and the tab strip give it back, and activation returns it there,
// so letters the user types find rows. Read only, from the thread's own state.
void Simulation::CheckKeyboardOnList(const std::string &after)
{
    HWND list = ShellState.listView;
    if (minimised_ || windowClosed_ || !IsWindow(list) || GetActiveWindow() != window_)
        return;
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    HWND threadFocus = GetGUIThreadInfo(GetCurrentThreadId(), &info) ? info.hwndFocus : nullptr;
    HWND focus = GetFocus();
    Meet("the keyboard checked on the list " + after);
    if (focus == list && threadFocus == list)
        return;
    auto name = [&](HWND window) {
        return window == list                ? std::string("the list")
               : window == ShellState.button ? std::string("End Process")
               : window == ShellState.tabStrip ? std::string("the tab strip")
               : window == window_             ? std::string("the main window")
               : !window                       ? std::string("no window")
                                               : std::string("another window");
    };
    Fail("(l) " + after + ", the keyboard is on " + name(focus) + " (the thread's focus: " + name(threadFocus) +
         "), not on the list");
}

void Simulation::TypeLetter()
{
    HWND list = ShellState.listView;
    if (minimised_)
        return;
    // From anywhere: now and then from the last row, where the search wraps.
    if (listCount_ > 0 && !table_.empty() && random_.Percent(30)) {
        int last = std::min(listCount_, static_cast<int>(table_.size())) - 1;
        int row = random_.Percent(50) ? last : random_.Below(last + 1);
        std::vector<int> before = SelectedListRows(list);
        SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        ClickRow(row, 0);
        LearnUserSelection(before);
        Log("user clicks row " + std::to_string(row) + " first");
    }
    char letter = kLetters[random_.Below(static_cast<int>(sizeof kLetters) - 1)];
    // A letter typed soon after another extends the search: apart, each starts
    // one. The list reads the same tick count, which lags under load.
    while (lastLetterTick_ != 0 && GetTickCount() - lastLetterTick_ < kLetterGapMs)
        Sleep(20);
    int focus = FocusedListRow(list);
    std::vector<int> before = SelectedListRows(list);
    int found = -1;
    int count = static_cast<int>(table_.size());
    if (count > 0 && listCount_ > 0) {
        // The search starts after the focused row and wraps round.
        int start = focus < 0 || focus + 1 >= count ? 0 : focus + 1;
        for (int i = 0; i < count; ++i) {
            int r = (start + i) % count;
            const std::string &name = processes_[table_[r].record].name;
            if (!name.empty() && std::tolower(static_cast<unsigned char>(name[0])) ==
                                     std::tolower(static_cast<unsigned char>(letter))) {
                found = r;
                break;
            }
        }
    }
    Log(std::string("user types '") + letter + "'");
    DWORD since = GetTickCount() - lastLetterTick_;
    SendMessageA(list, WM_CHAR, static_cast<WPARAM>(letter), 1); // repeat count 1, as a key gives it
    lastLetterTick_ = GetTickCount();
    viewMovedByUser_ = true;
    std::vector<int> after = SelectedListRows(list);
    if (found < 0) {
        if (after != before)
            return Fail("(b) typing a letter no name starts with moved the highlight");
        LearnUserSelection(before);
        return;
    }
    if (found >= 0)
        Meet(found <= focus ? "typing that wraps past the last row" : "typing that finds a row below the focus");
    if (found >= 0 && found <= focus && focus > 0 && focus + 1 < count)
        Meet("typing that wraps from a focus between the first and the last row");
    if (after != std::vector<int>{found}) {
        return Fail("typing '" + std::string(1, letter) + "' highlighted " +
                    (after.empty() ? std::string("nothing") : "row " + std::to_string(after[0])) + ", not row " +
                    std::to_string(found) + " (" + Describe(table_[found].record) + "), the focus on row " +
                    std::to_string(focus) + ", " + std::to_string(since) + " ms after the last letter");
    }
    LearnUserSelection(before);
}

void Simulation::Scroll()
{
    HWND list = ShellState.listView;
    if (minimised_ || listCount_ == 0)
        return;
    int row = random_.Below(listCount_);
    Log("user scrolls to row " + std::to_string(row));
    SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    viewMovedByUser_ = true;
}
void Simulation::Resize()
{
    if (minimised_)
        return;
    int width = random_.Percent(5) ? random_.Below(60) : 160 + random_.Below(700);
    int height = random_.Percent(5) ? random_.Below(60) : 160 + random_.Below(560);
    Log("user resizes the window to " + std::to_string(width) + " by " + std::to_string(height));
    RECT outer = {0, 0, width, height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrA(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(window_, GWL_EXSTYLE)));
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    viewMovedByUser_ = true;
    if (CheckLayout(" after the resize"))
        Meet("a layout checked after a resize");
}

void Simulation::MinimiseOrRestore()
{
    if (!minimised_) {
        Log("user minimises the window");
        topBeforeMinimise_ = static_cast<int>(SendMessageA(ShellState.listView, LVM_GETTOPINDEX, 0, 0));
        fewestRowsSinceMinimise_ = listCount_;
        ShowWindow(window_, SW_MINIMIZE);
        minimised_ = true;
        return;
    }
    Log("user restores the window");
    minimised_ = false;
    // The window comes back under a pointer resting on End Process: the
    // button takes a move from the queue, made before the refresh the restore
    // makes. A click sent to the button later is made when it comes.
    if (pointerOnButton_) {
        TakePointerMoveOver(ShellState.button);
        Meet("the pointer resting on End Process as the window is restored");
    }
    bool movedBefore = viewMovedByUser_;
    viewMovedByUser_ = false;
    int snapshotsBefore = snapshotsTaken_;
    ShowWindow(window_, SW_RESTORE);
    // (e) what shows once restored was taken after the restore
    if (snapshotsTaken_ == snapshotsBefore && failure_.empty() && !windowClosed_)
        return Fail("(e) restored, the list shows rows taken before the restore");
    bool movedInside = viewMovedByUser_;
    viewMovedByUser_ = movedBefore || movedInside;
    if (!failure_.empty() || windowClosed_ || depth_ > 1 || movedInside)
        return;
    // (e) back where the user left it, unless that many rows are gone
    HWND list = ShellState.listView;
    int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    int perPage = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    if (topBeforeMinimise_ + perPage <= fewestRowsSinceMinimise_ && top != topBeforeMinimise_)
        Fail("(e) restored, the list shows row " + std::to_string(top) + " at the top, not row " +
             std::to_string(topBeforeMinimise_));
}

// Another client's find request, as a list view sends it to its parent: in
// either character set, any flags, from any start row.
void Simulation::FindRequest()
{
    HWND list = ShellState.listView;
    if (minimised_ || !IsWindow(list))
        return;
    static const UINT kFlags[] = {LVFI_STRING,  LVFI_PARTIAL, LVFI_STRING | LVFI_WRAP, LVFI_PARTIAL | LVFI_WRAP,
                                  LVFI_WRAP,    LVFI_PARAM,   LVFI_PARAM | LVFI_WRAP};
    UINT flags = kFlags[random_.Below(static_cast<int>(sizeof kFlags / sizeof kFlags[0]))];
    int count = static_cast<int>(table_.size());
    std::string text = "zz";
    if (count > 0 && random_.Percent(85)) {
        const std::string &name = processes_[table_[random_.Below(count)].record].name;
        std::wstring wide;
        int length = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
        wide.resize(static_cast<size_t>(std::max(length, 1)));
        MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, &wide[0], length);
        wide.resize(static_cast<size_t>(std::max(length - 1, 0)));
        if (flags & LVFI_PARTIAL)
            wide.resize(1 + random_.Below(static_cast<int>(std::min<size_t>(wide.size(), 6))));
        if (random_.Percent(30))
            CharUpperBuffW(&wide[0], static_cast<DWORD>(wide.size()));
        int bytes = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
        text.assign(static_cast<size_t>(std::max(bytes, 1)), '\0');
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &text[0], bytes, nullptr, nullptr);
        text.resize(static_cast<size_t>(std::max(bytes - 1, 0)));
    }
    int start = random_.Below(count + 3) - 1;
    bool narrow = random_.Percent(50);
    std::wstring wide;
    {
        int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
        wide.resize(static_cast<size_t>(std::max(length, 1)));
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
        wide.resize(static_cast<size_t>(std::max(length - 1, 0)));
    }
    // A search by item data has no text: what its pointer holds is no string.
    bool noText = (flags & LVFI_PARAM) && narrow && random_.Percent(50);
    std::vector<int> expected = ExpectedFind(flags, wide, start);
    std::ostringstream what;
    what << (narrow ? "LVN_ODFINDITEMA" : "LVN_ODFINDITEMW") << " flags 0x" << std::hex << flags << std::dec
         << " for [" << (noText ? std::string("no text") : text) << "] from row " << start;
    Log("a client asks the list: " + what.str());
    LRESULT found;
    UINT_PTR id = static_cast<UINT_PTR>(GetDlgCtrlID(list));
    if (narrow) {
        NMLVFINDITEMA find = {};
        find.hdr.hwndFrom = list;
        find.hdr.idFrom = id;
        find.hdr.code = LVN_ODFINDITEMA;
        find.iStart = start;
        find.lvfi.flags = flags;
        find.lvfi.psz = noText ? reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(0x20)) : text.c_str();
        find.lvfi.lParam = 0x1234;
        found = SendMessageA(ShellState.page, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&find));
    } else {
        NMLVFINDITEMW find = {};
        find.hdr.hwndFrom = list;
        find.hdr.idFrom = id;
        find.hdr.code = LVN_ODFINDITEMW;
        find.iStart = start;
        find.lvfi.flags = flags;
        find.lvfi.psz = wide.c_str();
        find.lvfi.lParam = 0x1234;
        found = SendMessageA(ShellState.page, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&find));
    }
    if (std::find(expected.begin(), expected.end(), static_cast<int>(found)) == expected.end())
        Fail("(j) " + what.str() + " answered row " + std::to_string(static_cast<int>(found)) + ", not row " +
             std::to_string(expected.front()));
}

// Another client reads cells through the list's own request, with buffers of
// the list's sizes and smaller: the text fits its buffer, whole characters.
void Simulation::ReadCellsAsAClient()
{
    HWND list = ShellState.listView;
    int count = std::min(static_cast<int>(table_.size()), listCount_);
    if (minimised_ || count == 0 || !IsWindow(list))
        return;
    static const int kSizes[] = {1, 2, 3, 4, 7, 16, 64, 260, 1024};
    const int kGuard = 16;
    int row = random_.Below(count);
    int column = random_.Below(kColumns);
    int size = kSizes[random_.Below(static_cast<int>(sizeof kSizes / sizeof kSizes[0]))];
    std::vector<char> buffer(static_cast<size_t>(size + kGuard), static_cast<char>(0xAB));
    buffer[0] = '\0'; // as the list hands it over: nothing written, nothing shown
    NMLVDISPINFOA request = {};
    request.hdr.hwndFrom = list;
    request.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
    request.hdr.code = LVN_GETDISPINFOA;
    request.item.mask = LVIF_TEXT;
    request.item.iItem = row;
    request.item.iSubItem = column;
    request.item.pszText = buffer.data();
    request.item.cchTextMax = size;
    Log("a client reads row " + std::to_string(row) + " column " + std::to_string(column) + " into " +
        std::to_string(size) + " bytes");
    SendMessageA(ShellState.page, WM_NOTIFY, request.hdr.idFrom, reinterpret_cast<LPARAM>(&request));
    std::string where = "row " + std::to_string(row) + " column " + std::to_string(column) + " into " +
                        std::to_string(size) + " bytes";
    for (int i = size; i < size + kGuard; ++i) {
        if (buffer[static_cast<size_t>(i)] != static_cast<char>(0xAB))
            return Fail("(k) the text of " + where + " passed its buffer: byte " + std::to_string(i) + " written");
    }
    std::string text;
    if (request.item.pszText == buffer.data()) {
        size_t length = strnlen(buffer.data(), static_cast<size_t>(size));
        if (length == static_cast<size_t>(size))
            return Fail("(k) the text of " + where + " has no terminator within its buffer");
        if (!WholeCharacters(buffer.data(), length))
            return Fail("(k) the text of " + where + " ends within a character");
        text.assign(buffer.data(), length);
        // Cut to fit: the start of what the cell shows.
        std::string full = ExpectedCell(row, column);
        bool fits = CellMayShow(row, column, text);
        bool start = length + 1 == static_cast<size_t>(size) || length + 4 >= static_cast<size_t>(size);
        // Of the paths the cell may show whole (see CellMayShow).
        const RowModel &model = table_[row];
        bool prefix = full.compare(0, length, text) == 0;
        for (int process : {model.record, model.process}) {
            const std::string &path = processes_[process].path;
            if (column == kPathColumn && PathMayStay(model, path) && path.compare(0, length, text) == 0)
                prefix = true;
        }
        if (!fits && !(start && prefix))
            return Fail("(k) " + where + " gave [" + text + "], not [" + full + "] or its start");
    } else if (request.item.pszText) {
        text = request.item.pszText;
        if (!CellMayShow(row, column, text))
            return Fail("(k) " + where + " pointed to [" + text + "], not [" + ExpectedCell(row, column) + "]");
    }
}

// In the box, while the rows show nothing: the user moves only the focus
// (Ctrl+arrow), which leaves the highlight as it was, and presses End Process.
void Simulation::MoveFocusThenPress()
{
    if (minimised_ || listCount_ == 0)
        return;
    std::vector<int> before = SelectedListRows(ShellState.listView);
    int markBefore = static_cast<int>(SendMessageA(ShellState.listView, LVM_GETSELECTIONMARK, 0, 0));
    bool down = random_.Percent(50);
    PressKey(down ? VK_DOWN : VK_UP, false, true);
    viewMovedByUser_ = true;
    LearnUserSelection(before, markBefore);
    Log(std::string("user presses ") + (down ? "Ctrl+Down" : "Ctrl+Up") + ", moving the focus only: highlighted " +
        Rows(SelectedListRows(ShellState.listView)) + ", focus " + std::to_string(FocusedListRow(ShellState.listView)));
    PressEndProcess();
}

// Nested in the failure box: the box has no owner, so the main window can be
// closed behind it.
void Simulation::CloseBehindTheBox()
{
    if (boxesOpen_ == 0 || windowClosed_)
        return;
    Log("user closes the main window behind the failure box");
    windowClosed_ = true;
    SendMessageA(window_, WM_CLOSE, 0, 0);
}

void Simulation::Step(bool nested)
{
    ++depth_;
    InterlockedIncrement(&progress_);
    int choice = random_.Below(100);
    if (nested) {
        if (choice < 30)
            Tick(true);
        else if (choice < 52)
            Highlight();
        else if (choice < 68)
            SystemEvent();
        else if (choice < 80)
            PressEndProcess();
        else if (choice < 84)
            Scroll();
        else if (choice < 89)
            MinimiseOrRestore();
        else if (choice < 92)
            FindRequest();
        else if (choice < 93)
            ReadCellsAsAClient();
        else if (choice < 97)
            MoveFocusThenPress();
        else
            CloseBehindTheBox();
    } else {
        if (choice < 24)
            Tick(false);
        else if (choice < 46)
            SystemEvent();
        else if (choice < 48)
            OtherProgramUnderHighlight();
        else if (choice < 50)
            ClickAsRowsMove();
        else if (choice < 66)
            Highlight();
        else if (choice < 75)
            PressEndProcess(!random_.Percent(highlighted_.size() > 1 ? 35 : 20)  ? EndBy::kButton
                            : random_.Percent(highlighted_.size() > 1 ? 70 : 20) ? EndBy::kHeldDelete
                                                                                 : EndBy::kDelete);
        else if (choice < 79)
            Scroll();
        else if (choice < 81)
            TypeLetter();
        else if (choice < 85)
            FindRequest();
        else if (choice < 88)
            ReadCellsAsAClient();
        else if (choice < 91)
            Resize();
        else if (choice < 94)
            MinimiseOrRestore();
        else if (choice < 97)
            PressThroughARefresh();
        else if (choice < 98)
            SwitchAwayAndBack();
        else
            clock_ += static_cast<CreationTime>(random_.Below(1000)) * kMillisecond;
    }
    --depth_;
}

} // namespace simulation

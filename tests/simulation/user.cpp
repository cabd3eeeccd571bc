// The user: what a person does to the real window (ticks of its timer
// included), through the window's own messages, and what the model learns
// from it (the processes highlighted). Checks that follow one action at once
// (what End Process ended, where a typed letter went) are made here.

#include "tests/simulation/simulation_world.h"

#include "app/shell_state.h"
#include "process/cell_text.h"
#include "tests/support/list_access.h"
#include "ui/processes_page.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace simulation {

void Simulation::Tick()
{
    if (!TimerArmed())
        return;
    Log("timer tick");
    RefreshTimerProc(ShellState.page, WM_TIMER, kRefreshTimerId, 0);
}

void Simulation::Highlight()
{
    HWND list = ShellState.listView;
    if (minimised_ || listCount_ == 0)
        return;
    std::vector<int> rows;
    int count = random_.Percent(10) ? 0 : 1 + (random_.Percent(30) ? random_.Below(3) : 0);
    for (int i = 0; i < count; ++i)
        rows.push_back(random_.Below(listCount_));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (!rows.empty() && random_.Percent(30))
        std::rotate(rows.begin(), rows.begin() + random_.Below(static_cast<int>(rows.size())), rows.end());
    SelectListRows(list, rows);
    viewMovedByUser_ = true; // the list brings a newly focused row into view
    std::ostringstream out;
    out << "user highlights rows {";
    for (int r : rows)
        out << " " << r;
    out << " }";
    Log(out.str());
    if (!table_.empty()) {
        highlighted_.clear();
        for (int r : rows) {
            if (r < static_cast<int>(table_.size()))
                highlighted_.insert(table_[r].process);
        }
    } else {
        // Rows that show nothing stand for no process: a click there, even one
        // that leaves the highlight where it was, leaves it standing for none.
        highlighted_.clear();
    }
}

void Simulation::PressEndProcess()
{
    if (minimised_)
        return;
    bool timeKnown = false;
    int target = FirstHighlighted(timeKnown);
    bool mustEnd = target >= 0 && Endable(target, timeKnown);
    Log("user presses End Process" + (target >= 0 ? " on " + Describe(target) : std::string(" with nothing highlighted")));
    presses_.push_back(PressFrame());
    SendMessageA(ShellState.button, BM_CLICK, 0, 0);
    PressFrame press = presses_.back();
    presses_.pop_back();
    if (!failure_.empty())
        return;
    for (int ended : press.ended) {
        if (ended != target)
            return Fail("(a) End Process ended " + Describe(ended) + ", not the highlighted " +
                        (target >= 0 ? Describe(target) : std::string("nothing")));
    }
    if (mustEnd && press.ended.empty())
        return Fail("(a) End Process did not end the highlighted " + Describe(target) + ", which it could end");
    if (press.ended.size() > 1)
        return Fail("(a) End Process ended more than one process");
}

void Simulation::TypeLetter()
{
    HWND list = ShellState.listView;
    if (minimised_)
        return;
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
        return;
    }
    if (after != std::vector<int>{found})
        return Fail("typing '" + std::string(1, letter) + "' highlighted " +
                    (after.empty() ? std::string("nothing") : "row " + std::to_string(after[0])) + ", not row " +
                    std::to_string(found) + " (" + Describe(table_[found].record) + "), the focus on row " +
                    std::to_string(focus) + ", " + std::to_string(since) + " ms after the last letter");
    highlighted_ = {table_[found].process};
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
    bool movedBefore = viewMovedByUser_;
    viewMovedByUser_ = false;
    ShowWindow(window_, SW_RESTORE);
    bool movedInside = viewMovedByUser_;
    viewMovedByUser_ = movedBefore || movedInside;
    if (!failure_.empty() || depth_ > 1 || movedInside)
        return;
    // (e) back where the user left it, unless that many rows are gone
    HWND list = ShellState.listView;
    int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    int perPage = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    if (topBeforeMinimise_ + perPage <= fewestRowsSinceMinimise_ && top != topBeforeMinimise_)
        Fail("(e) restored, the list shows row " + std::to_string(top) + " at the top, not row " +
             std::to_string(topBeforeMinimise_));
}

void Simulation::Step(bool nested)
{
    ++depth_;
    int choice = random_.Below(100);
    if (nested) {
        if (choice < 35)
            Tick();
        else if (choice < 60)
            Highlight();
        else if (choice < 78)
            SystemEvent();
        else if (choice < 90)
            PressEndProcess();
        else if (choice < 95)
            Scroll();
        else
            MinimiseOrRestore();
    } else {
        if (choice < 30)
            Tick();
        else if (choice < 55)
            SystemEvent();
        else if (choice < 71)
            Highlight();
        else if (choice < 80)
            PressEndProcess();
        else if (choice < 86)
            Scroll();
        else if (choice < 87)
            TypeLetter();
        else if (choice < 91)
            Resize();
        else if (choice < 95)
            MinimiseOrRestore();
        else
            clock_ += static_cast<CreationTime>(random_.Below(1000)) * kMillisecond;
    }
    --depth_;
}

} // namespace simulation

// The model: what a sound program shows and does for the system as it is,
// and the invariants checked against it after every step. It reads the
// program's windows and table as a client would and changes nothing.

#include "tests/simulation/simulation_world.h"

#include "app/shell_state.h"
#include "process/cell_text.h"
#include "process/process_table.h"
#include "tests/support/list_access.h"
#include "ui/processes_page.h"

#include <commctrl.h>

#include <sstream>

namespace simulation {

void Simulation::EmptyModelTable()
{
    table_.clear();
}

void Simulation::RebuildModelTable(const std::vector<std::pair<int, DWORD>> &records)
{
    std::vector<RowModel> previous;
    previous.swap(table_);
    std::set<DWORD> listed;
    for (const std::pair<int, DWORD> &record : records) {
        const SimProcess &p = processes_[record.first];
        if (!listed.insert(p.pid).second)
            continue; // one row per identifier, at the first record's place
        RowModel row{record.first, record.first, p.timeReadable};
        for (const RowModel &before : previous) {
            const SimProcess &shown = processes_[before.record];
            if (shown.pid == p.pid && shown.parent == p.parent && shown.name == p.name) {
                row.process = before.process;
                row.timeKnown = before.timeKnown;
                // A highlighted row is looked at again: a newcomer under its
                // identifier shows as what it is.
                if (row.timeKnown && highlighted_.count(row.process)) {
                    row.process = record.first;
                    row.timeKnown = p.timeReadable;
                }
            }
        }
        table_.push_back(row);
    }
    if (!table_.empty())
        lastRows_ = table_;
}

// The process that the first highlighted row stands for, -1 for none.
int Simulation::FirstHighlighted(bool &timeKnown) const
{
    timeKnown = false;
    if (listCount_ == 0)
        return -1;
    const std::vector<RowModel> &rows = table_.empty() ? lastRows_ : table_;
    for (size_t r = 0; r < rows.size() && static_cast<int>(r) < listCount_; ++r) {
        if (highlighted_.count(rows[r].process)) {
            timeKnown = rows[r].timeKnown;
            return rows[r].process;
        }
    }
    return -1;
}

bool Simulation::Endable(int process, bool timeKnown) const
{
    const SimProcess &p = processes_[process];
    return p.alive && p.terminable && timeKnown && p.imageReadable && !p.path.empty();
}

std::string Simulation::ExpectedPath(const RowModel &row) const
{
    const SimProcess &p = processes_[row.process];
    if (!p.alive || !(p.modulesReadable || p.imageReadable))
        return "";
    return p.path;
}

bool Simulation::TimerArmed() const
{
    // Stopping a timer that runs and starting it again changes nothing here:
    // the simulation delivers its ticks itself.
    if (!KillTimer(ShellState.page, kRefreshTimerId))
        return false;
    SetTimer(ShellState.page, kRefreshTimerId, kRefreshPeriodMs, RefreshTimerProc);
    return true;
}

void Simulation::CheckInvariants(const char *step)
{
    if (!failure_.empty())
        return;
    HWND list = ShellState.listView;
    std::string where = std::string(" after ") + step;

    // (d) every handle closed by the operation that opened it
    if (!handles_.empty())
        return Fail("(d) " + std::to_string(handles_.size()) + " handles left open" + where);
    if (ProcessTable.walkFailureShown || boxesOpen_ != 0)
        return Fail("a failure box is still marked open" + where);

    // (f) minimised: no timer; shown: the timer runs
    if (minimised_ && TimerArmed())
        return Fail("(f) a refresh timer is armed while minimised" + where);
    if (!minimised_ && !TimerArmed())
        return Fail("(f) no refresh timer while the window is shown" + where);

    // (c) the rows are the system's processes in snapshot order, one per
    // identifier, and every cell in view shows its process
    if (ListItemCount(list) != listCount_)
        return Fail("(c) the list has " + std::to_string(ListItemCount(list)) + " rows, the model " +
                    std::to_string(listCount_) + where);
    if (ProcessTable.size() != table_.size())
        return Fail("(c) the table has " + std::to_string(ProcessTable.size()) + " rows, the model " +
                    std::to_string(table_.size()) + where);
    for (size_t r = 0; r < table_.size(); ++r) {
        const PROCESSENTRY32 *row = ProcessTable.RowAt(static_cast<int>(r));
        const SimProcess &p = processes_[table_[r].record];
        if (row->th32ProcessID != p.pid || row->th32ParentProcessID != p.parent || p.name != row->szExeFile)
            return Fail("(c) row " + std::to_string(r) + " holds " + row->szExeFile + " " +
                        std::to_string(row->th32ProcessID) + ", the snapshot " + Describe(table_[r].record) + where);
    }
    int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    int perPage = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    for (int r = top; r <= top + perPage && r < listCount_; ++r) {
        std::string cells[kColumnCount];
        for (int c = 0; c < kColumnCount; ++c)
            cells[c] = ListCellText(list, r, c);
        std::string expected[kColumnCount];
        if (r < static_cast<int>(table_.size())) {
            const SimProcess &shown = processes_[table_[r].record];
            expected[kColumnImageName] = shown.name;
            expected[kColumnParentId] = std::to_string(shown.parent);
            expected[kColumnProcessId] = std::to_string(shown.pid);
            expected[kColumnPath] = ExpectedPath(table_[r]);
        }
        for (int c = 0; c < kColumnCount; ++c) {
            // A path that was read before its process went may still show.
            bool pathMayStay = c == kColumnPath && r < static_cast<int>(table_.size()) &&
                               cells[c] == processes_[table_[r].process].path;
            if (cells[c] != expected[c] && !pathMayStay)
                return Fail("(c) row " + std::to_string(r) + " column " + std::to_string(c) + " shows [" +
                            cells[c] + "], not [" + expected[c] + "]" + where);
        }
    }

    // (b) the highlight is on the processes the user highlighted, while listed
    if (!table_.empty()) {
        std::vector<int> expected;
        for (size_t r = 0; r < table_.size(); ++r) {
            if (highlighted_.count(table_[r].process))
                expected.push_back(static_cast<int>(r));
        }
        std::vector<int> actual = SelectedListRows(list);
        if (actual != expected) {
            std::ostringstream out;
            out << "(b) highlighted rows {";
            for (int r : actual)
                out << " " << r;
            out << " }, the user's {";
            for (int r : expected)
                out << " " << r;
            out << " }" << where;
            return Fail(out.str());
        }
    }
}

} // namespace simulation

// The model: what a sound program shows and does for the system as it is,
// and the invariants checked against it after every step. It reads the
// program's windows as a client would (and the table's size and records, for
// rows out of view), the pixels the list has drawn, and changes nothing the
// program holds.

#include "tests/simulation/simulation_world.h"

#include "app/shell_state.h"
#include "process/cell_text.h"
#include "process/process_table.h"
#include "tests/support/list_access.h"
#include "ui/processes_page.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace simulation {

// The rows kept for a highlight carried over the empty table are the ones as
// the user last knew them: a row the user highlighted since the walk stands
// for the process the user took there.
void Simulation::EmptyModelTable()
{
    if (!table_.empty())
        lastRows_ = table_;
    table_.clear();
}

// The rows of a complete walk. A row keeps the process it stood for while it
// shows the same identifier, parent and name; a sound program asks again for
// what it could not read, and looks again at the rows the user highlighted,
// so there a newcomer shows as what it is. A time that cannot be read just
// now leaves what was known.
void Simulation::RebuildModelTable(const std::vector<std::pair<int, DWORD>> &records)
{
    std::vector<RowModel> previous;
    previous.swap(table_);
    std::set<DWORD> listed;
    for (const std::pair<int, DWORD> &record : records) {
        const SimProcess &p = processes_[record.first];
        if (!listed.insert(p.pid).second)
            continue; // one row per identifier, at the first record's place
        bool readable = TimeReadableNow(record.first);
        RowModel row{record.first, record.first, readable, readable ? 0 : 1};
        // After rows that showed nothing, a process the user highlighted may
        // have been replaced by one that shows the same. One whose time was
        // never known is what its row turns out to be; one whose time was
        // known cannot be told from a newcomer whose time cannot be read, and
        // the highlight may stay.
        if (previous.empty()) {
            for (int h : std::set<int>(highlighted_)) {
                const SimProcess &was = processes_[h];
                if (h == record.first || was.pid != p.pid || was.parent != p.parent || was.name != p.name)
                    continue;
                bool neverKnown = false;
                for (const RowModel &last : lastRows_)
                    neverKnown = neverKnown || (last.process == h && !last.timeKnown);
                if (neverKnown) {
                    highlighted_.erase(h);
                    highlighted_.insert(record.first);
                    if (focusProcess_ == h)
                        focusProcess_ = record.first;
                    if (markProcess_ == h)
                        markProcess_ = record.first;
                } else if (!readable) {
                    highlighted_.insert(record.first);
                    mayDrop_.insert(record.first);
                }
            }
        }
        for (const RowModel &before : previous) {
            const SimProcess &shown = processes_[before.record];
            if (shown.pid != p.pid || shown.parent != p.parent || shown.name != p.name)
                continue;
            row.process = before.process;
            row.timeKnown = before.timeKnown;
            row.failedReads = before.failedReads;
            bool askAgain = !before.timeKnown && before.failedReads < static_cast<int>(ProcessTableRecord::kIdentityTries);
            bool lookAgain = askAgain || highlighted_.count(before.process);
            if (lookAgain && TimeReadableNow(record.first)) {
                // A process never identified is the one the row turns out to
                // be: nothing else can tell, and what the user put on it stays.
                if (!before.timeKnown && before.process != record.first) {
                    if (highlighted_.erase(before.process))
                        highlighted_.insert(record.first);
                    if (focusProcess_ == before.process)
                        focusProcess_ = record.first;
                    if (markProcess_ == before.process)
                        markProcess_ = record.first;
                }
                row.process = record.first;
                row.timeKnown = true;
                row.failedReads = 0;
            } else {
                if (askAgain)
                    ++row.failedReads;
                if (highlighted_.count(before.process))
                    mayDrop_.insert(before.process);
            }
        }
        table_.push_back(row);
    }
    if (!table_.empty())
        lastRows_ = table_;
}

int Simulation::RowOfProcess(int process) const
{
    for (size_t r = 0; r < table_.size(); ++r) {
        if (table_[r].process == process)
            return static_cast<int>(r);
    }
    return -1;
}

// The process a row stands for once the user highlights it: the one that is
// there now under what the row shows, or the one it stood for, gone.
int Simulation::ProcessUnder(int row) const
{
    const SimProcess &shown = processes_[table_[row].record];
    int now = LiveAt(shown.pid);
    if (now >= 0 && processes_[now].parent == shown.parent && processes_[now].name == shown.name)
        return now;
    return table_[row].process;
}

// Whether a sound program knows the time of the process a row stands for once
// the user highlights it: read then, and, where the time differs from the one
// known, the process told to be of the row's program by its image or path.
// A long name, read whole with the time, tells it by itself.
bool Simulation::TimeKnownOnHighlight(int row, int process) const
{
    const RowModel &model = table_[row];
    const SimProcess &p = processes_[process];
    // What the program could read of a process just now to tell its program:
    // its image, or its module list, whose first module may not come.
    auto tellable = [this](int process) {
        const SimProcess &q = processes_[process];
        return TimeReadableNow(process) && PathReadableNow(process) && (q.imageReadable || q.lastModuleReadGave);
    };
    // Gone, its identifier another program's that can be told as such: the
    // row stays as it was.
    int holder = LiveAt(p.pid);
    if (!p.alive && holder >= 0 && processes_[holder].name != p.name && tellable(holder) &&
        p.name.size() < MAX_PATH - 4)
        return model.timeKnown;
    if (!TimeReadableNow(process))
        return false;
    bool sameAsKnown = model.timeKnown && model.process == process;
    // A row never identified is identified then, as a refresh would.
    return sameAsKnown || !model.timeKnown || p.name.size() >= MAX_PATH - 4 || tellable(process);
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

// What lets End Process prove the process is the one listed: its creation
// time, known and readable now, and its image's name.
bool Simulation::IdentityCheckable(int process) const
{
    const SimProcess &p = processes_[process];
    return TimeReadableNow(process) && p.imageReadable && PathReadableNow(process);
}

bool Simulation::Endable(int process, bool timeKnown) const
{
    const SimProcess &p = processes_[process];
    return p.alive && !p.ending && p.terminable && !p.terminateFails && timeKnown && IdentityCheckable(process);
}

// The path a sound program must show for the row; empty when it may show
// nothing as well (a path that failed to read, a process replaced unseen).
std::string Simulation::ExpectedPath(const RowModel &row) const
{
    const SimProcess &p = processes_[row.process];
    if (!p.alive || p.pid == 0 || p.path.empty())
        return "";
    return p.path;
}

bool Simulation::CellMayShow(int row, int column, const std::string &text) const
{
    if (column == kColumnImageName && text != ExpectedCell(row, column)) {
        // The record holds only the start of a long name; the whole one is
        // the image's, which no program reads where opening the process or
        // reading its image fails or has failed since it was listed.
        const SimProcess &shown = processes_[table_[row].record];
        bool imageFailed = !shown.imageReadable || shown.path.empty() || shown.openFailsUntil > shown.firstListed ||
                           shown.pathFailsUntil > shown.firstListed;
        const size_t held = sizeof(PROCESSENTRY32{}.szExeFile);
        return imageFailed && shown.name.size() >= held && text.size() + 4 >= held &&
               shown.name.compare(0, text.size(), text) == 0;
    }
    if (column != kColumnPath)
        return text == ExpectedCell(row, column);
    const RowModel &model = table_[row];
    const SimProcess &p = processes_[model.process];
    std::string path = ExpectedPath(model);
    if (text == path)
        return true;
    // Strict only where nothing could have failed: the image name readable
    // throughout, and the row standing for the process its record shows.
    bool strict = !path.empty() && model.process == model.record && p.imageReadable && p.timeReadable &&
                  p.pathFailsUntil <= p.firstListed && p.openFailsUntil <= p.firstListed &&
                  p.timeFailsUntil <= p.firstListed;
    if (!strict && text.empty())
        return true;
    // A path read before its process went, or of the process first listed
    // under a row replaced unseen, may stay. Where no creation time is known
    // nothing tells the processes that held the identifier apart.
    if (text == processes_[model.record].path || (!p.alive && text == p.path))
        return true;
    if (!model.timeKnown) {
        for (const SimProcess &other : processes_) {
            if (other.pid == p.pid && text == other.path)
                return true;
        }
    }
    return false;
}

std::string Simulation::ExpectedCell(int row, int column) const
{
    const SimProcess &shown = processes_[table_[row].record];
    switch (column) {
    case kColumnImageName:
        return shown.name;
    case kColumnParentId:
        return std::to_string(shown.parent);
    case kColumnProcessId:
        return std::to_string(shown.pid);
    default:
        return ExpectedPath(table_[row]);
    }
}

namespace {

std::wstring Wide(const std::string &text)
{
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length) - 1);
    return wide;
}

bool SameText(const std::wstring &a, const std::wstring &b)
{
    return a.size() == b.size() &&
           CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

} // namespace

// A find request as a list view answers it: by item data, nothing here; a
// string search (whole, or the start of a name) from the start row on, past
// the last row only when it wraps.
int Simulation::ExpectedFind(UINT flags, const std::wstring &text, int start) const
{
    if (flags & LVFI_PARAM)
        return -1;
    int count = static_cast<int>(table_.size());
    if (count == 0 || listCount_ == 0)
        return -1;
    bool partial = (flags & LVFI_PARTIAL) != 0;
    bool wrap = (flags & LVFI_WRAP) != 0;
    if (start >= count && !wrap)
        return -1;
    if (start < 0 || start >= count)
        start = 0;
    int rows = wrap ? count : count - start;
    for (int i = 0; i < rows; ++i) {
        int row = (start + i) % count;
        // The name as the program may show it: the start of a long one where
        // its whole name could not be read.
        const std::string &whole = processes_[table_[row].record].name;
        const char *held = ProcessTable.NameAt(row);
        std::wstring name = Wide(held && CellMayShow(row, kColumnImageName, held) ? std::string(held) : whole);
        if (partial ? name.size() >= text.size() && SameText(name.substr(0, text.size()), text) : SameText(name, text))
            return row;
    }
    return -1;
}

namespace {

// The list's client area as it is drawn now.
std::vector<uint32_t> Capture(HWND window, int &width, int &height)
{
    RECT client = {};
    GetClientRect(window, &client);
    width = client.right;
    height = client.bottom;
    std::vector<uint32_t> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
        GdiFlush();
        const uint32_t *p = static_cast<const uint32_t *>(bits);
        pixels.assign(p, p + static_cast<size_t>(width) * static_cast<size_t>(height));
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(window, dc);
    return pixels;
}

} // namespace

// What the list draws is what it would draw afresh: once the program has
// refreshed and its paints are done, a full repaint changes no pixel.
void Simulation::CheckDrawing(const std::string &where)
{
    HWND list = ShellState.listView;
    if (!IsWindow(list) || !IsWindowVisible(list))
        return;
    UpdateWindow(list);
    int width = 0, height = 0;
    std::vector<uint32_t> drawn = Capture(list, width, height);
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
    int width2 = 0, height2 = 0;
    std::vector<uint32_t> fresh = Capture(list, width2, height2);
    if (drawn.empty() || drawn.size() != fresh.size())
        return;
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i] == fresh[i])
            continue;
        int y = static_cast<int>(i / static_cast<size_t>(width));
        int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
        RECT item = {};
        item.left = LVIR_BOUNDS;
        int row = -1;
        if (SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(top), reinterpret_cast<LPARAM>(&item)) &&
            item.bottom > item.top)
            row = top + (y - item.top) / (item.bottom - item.top);
        return Fail("(c) the list shows stale pixels at y " + std::to_string(y) + " (row " + std::to_string(row) +
                    " of " + std::to_string(listCount_) + ", the top row " + std::to_string(top) +
                    "): what it drew is not what it draws afresh" + where);
    }
}

void Simulation::CheckInvariants(const char *step)
{
    if (!failure_.empty() || windowClosed_)
        return;
    HWND list = ShellState.listView;
    std::string where = std::string(" after ") + step;

    // (d) every handle of every kind closed by the operation that opened it
    if (!handles_.empty()) {
        int counts[static_cast<int>(HandleKind::kKinds)] = {};
        for (const auto &h : handles_)
            ++counts[static_cast<int>(h.second.kind)];
        std::string open;
        for (int k = 0; k < static_cast<int>(HandleKind::kKinds); ++k) {
            if (counts[k])
                open += " " + std::to_string(counts[k]) + " " + kHandleKindNames[k];
        }
        return Fail("(d) left open:" + open + where);
    }
    // (g) a walk that could not start shows the failure box
    if (boxOwed_ && depth_ == 0)
        return Fail("(g) a walk that could not start showed no failure box" + where);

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
        // The record's array may hold only the start of a long name.
        size_t held = strnlen(row->szExeFile, sizeof row->szExeFile);
        if (row->th32ProcessID != p.pid || row->th32ParentProcessID != p.parent ||
            p.name.compare(0, held, row->szExeFile, held) != 0)
            return Fail("(c) row " + std::to_string(r) + " holds " + std::string(row->szExeFile, held) + " " +
                        std::to_string(row->th32ProcessID) + ", the snapshot " + Describe(table_[r].record) + where);
    }
    int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    int perPage = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    for (int r = top; r <= top + perPage && r < listCount_; ++r) {
        for (int c = 0; c < kColumnCount; ++c) {
            std::string cell = ListCellText(list, r, c);
            std::string expected = r < static_cast<int>(table_.size()) ? ExpectedCell(r, c) : std::string();
            bool fine = r < static_cast<int>(table_.size()) ? CellMayShow(r, c, cell) : cell.empty();
            if (!fine)
                return Fail("(c) row " + std::to_string(r) + " column " + std::to_string(c) + " shows [" + cell +
                            "], not [" + expected + "]" + where);
        }
    }

    // (b) the highlight is on the processes the user highlighted, while
    // listed; the focus and the selection mark stay on their processes
    if (!table_.empty()) {
        std::vector<int> expected;
        for (size_t r = 0; r < table_.size(); ++r) {
            if (highlighted_.count(table_[r].process))
                expected.push_back(static_cast<int>(r));
        }
        std::vector<int> actual = SelectedListRows(list);
        for (int p : mayDrop_) {
            int r = RowOfProcess(p);
            if (r >= 0 && !std::binary_search(actual.begin(), actual.end(), r)) {
                expected.erase(std::remove(expected.begin(), expected.end(), r), expected.end());
                highlighted_.erase(p);
            }
        }
        // The focus and the mark on such a process may go with its highlight.
        int focusedNow = FocusedListRow(list);
        if (mayDrop_.count(focusProcess_) && focusedNow != RowOfProcess(focusProcess_))
            focusProcess_ = -1;
        int markNow = static_cast<int>(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0));
        if (mayDrop_.count(markProcess_) && markNow != RowOfProcess(markProcess_))
            markProcess_ = -1;
        mayDrop_.clear();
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
        int focusRow = focusProcess_ >= 0 ? RowOfProcess(focusProcess_) : -1;
        int focused = FocusedListRow(list);
        if (focusRow >= 0 && focused != focusRow)
            return Fail("(b) the focus is on row " + std::to_string(focused) + ", not on row " +
                        std::to_string(focusRow) + " of " + Describe(focusProcess_) + where);
        int markRow = markProcess_ >= 0 ? RowOfProcess(markProcess_) : -1;
        int mark = static_cast<int>(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0));
        if (markRow >= 0 && mark != markRow)
            return Fail("(b) the selection mark is on row " + std::to_string(mark) + ", not on row " +
                        std::to_string(markRow) + " of " + Describe(markProcess_) + where);
    }

    if (!minimised_ && depth_ == 0)
        CheckDrawing(where);
}

} // namespace simulation

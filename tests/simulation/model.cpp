// The model: what a sound program shows and does for the system as it is,
// decided from the simulated system and the user's actions as the user saw
// them, and the invariants checked against it after every step. It reads the
// program's windows as a client would, and the pixels the list has drawn
// (before any cell is read), only to compare them with the model.

#include "tests/simulation/simulation_world.h"

#include "app/shell_state.h"
#include "tests/support/list_access.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace simulation {

namespace {
bool Allowed(const char *allowance);
}

// Where a sound program may differ from the system as it is, because no
// program could know better. Every latitude the checks give is one of these;
// "shown" names a seed that breaks an invariant with it dropped, as
//   OSTREVANE_SIMULATION_STRICT=kCutName SEED=10 bash scripts/simulate.sh
//
// kUntellableNewcomer
//   differs: the highlight on a process may stay on, or leave, a newcomer of
//            the same identifier, parent and name, listed after rows that
//            showed nothing, while the newcomer's creation time cannot be read;
//            once a refresh reads it, the highlight leaves the newcomer.
//   why:     the record is the same; only the creation time tells the two apart.
//   shown:   no seed yet (1 to 438 and 1000 to 1099 tried).
// kCutName
//   differs: the Image Name of a name longer than the record's array is its
//            start, as the record cut it, where the image could not be read.
//   why:     the record holds only the start; the rest is the image's.
//   shown:   seed 22, step 235.
// kPathNotYetShown
//   differs: a Path cell is blank until a refresh has repainted it while its
//            path could be read whole.
//   why:     a path that cannot be read now is not known until it is read.
//   shown:   seed 1, at start-up.
// kStalePathOfShownProcess
//   differs: a Path cell keeps the path read for the very process its record
//            shows, after that process went and before the refresh drops it.
//   why:     nothing says a process has gone until a snapshot leaves it out.
//   shown:   seed 4, step 2.
// kStalePathOfNewcomer
//   differs: a Path cell keeps the path read for the newcomer its row was
//            found to stand for when the user highlighted it, after that
//            newcomer went and before a walk completed: one that fails partway
//            lists no process for sure.
//   why:     nothing says a process has gone until a whole walk leaves it out.
//   shown:   no seed on today's code (1 to 438 tried); seed 2, step 138, once.
// kUnseenReplacement
//   differs: a row whose process was replaced, under the same identifier,
//            parent and name, by a newcomer between two refreshes, stands for
//            the process it stood for until its time is read again, and may
//            show the newcomer's path.
//   why:     the record is the same; the identifier's path is the newcomer's.
//   shown:   seed 1, step 55.
// kStalePathUnderSilentNewcomer
//   differs: a Path cell keeps the path read for the process its row stands
//            for, after that process went and a newcomer of the same
//            identifier, parent and name took its place, while neither the
//            newcomer's creation time nor its path can be read, or could
//            at the last refresh whose walk completed.
//   why:     the record is the same, and nothing else of the newcomer reads:
//            nothing says the process went. A walk that fails partway leaves
//            the last table standing, rows in view and all, until one
//            completes and their times are read again.
//   shown:   seed 3000837, step 24, and step 29 after a walk that failed
//            partway.
// kUntimedRow
//   differs: a row whose process's creation time is not known shows the path
//            read under its identifier for any process of its record's
//            identifier and name: the one it stood for, the record's, or a
//            newcomer since the walk, of any parent.
//   why:     with no time, the identifier and name are all that a read under
//            the identifier can check; only a snapshot tells the parent, and
//            End Process takes one before it ends a process timed after its
//            record.
//   shown:   seed 100625, step 128; seed 100592, step 140; seed 3000350,
//            step 246 (a newcomer of another parent while minimised).
// kPathUnderUnreadableTime
//   differs: a Path cell stays blank while the creation time known for its
//            row's process cannot be read, where that process's path was never
//            taken with its time (on a handle, or with one open, on which the
//            time was read); once a refresh reads the time again, the path
//            shows.
//   why:     the module list and image are read by identifier, which may have
//            passed to a newcomer of the same name and parent, perhaps from
//            another folder; only the time tells the row's process apart,
//            and a path read without it may be another's.
//   shown:   seed 32, step 277; seed 5001969, step 171 (a path read while
//            the time was not known).
// kLetGoKeptTime
//   differs: a click made while the program was busy, on a row whose creation
//            time was kept unread for the highlight, the focus or the mark over
//            rows that showed nothing, may highlight nothing where the refresh
//            it waited for let that time go (none of them on the row by then).
//   why:     the time cannot be read and is no longer held: the row's process
//            may be a newcomer of the same identifier, parent and name, and
//            the click was aimed at the process drawn, known by that time.
//   shown:   seed 9003151, step 158.
namespace {
// OSTREVANE_SIMULATION_STRICT names allowances to drop, to see what each
// lets pass: a seed that then fails is one that meets it.
bool Allowed(const char *allowance)
{
    const char *strict = std::getenv("OSTREVANE_SIMULATION_STRICT");
    return !strict || !std::strstr(strict, allowance);
}
} // namespace

bool Simulation::RecordCutsName(int process) const
{
    return processes_[process].name.size() >= kRecordNameBytes;
}

// The rows kept for a highlight carried over the empty table are the ones as
// the user last knew them: a row the user highlighted since the walk stands
// for the process the user took there.
void Simulation::EmptyModelTable()
{
    if (!table_.empty()) {
        lastRows_ = table_;
        ++blankings_;
    }
    table_.clear();
}

// The rows of a complete walk. A row keeps the process it stood for while it
// shows the same identifier, parent and name; a sound program asks again, at
// every refresh, for a creation time it could not read, and looks again at
// the rows the user highlighted, so there a newcomer shows as what it is. A
// time that cannot be read just now leaves what was known.
void Simulation::RebuildModelTable(const std::vector<std::pair<int, DWORD>> &records)
{
    ++walksCompleted_;
    std::vector<RowModel> previous;
    previous.swap(table_);
    std::set<DWORD> listed;
    // A highlight put on rows that showed nothing stood for no process.
    blankSelection_.clear();
    blankFocus_ = blankMark_ = -1;
    for (const std::pair<int, DWORD> &record : records) {
        const SimProcess &p = processes_[record.first];
        if (!listed.insert(p.pid).second)
            continue; // one row per identifier, at the first record's place
        bool readable = TimeReadableNow(record.first);
        RowModel row{record.first, record.first, readable, readable ? 0 : 1};
        // After rows that showed nothing, a process listed again that the
        // highlight, the focus or the mark stood on keeps the time known for
        // it, though it cannot be read now: what the user put there is
        // remembered by identifier and time.
        if (previous.empty() && !readable && StandsOnProcess(record.first)) {
            for (const RowModel &last : lastRows_)
                row.keptUnread = row.keptUnread || (last.process == record.first && last.timeKnown);
            row.timeKnown = row.keptUnread;
        }
        // After rows that showed nothing, a process the user highlighted may
        // have been replaced by one that shows the same. One whose time was
        // never known is what its row turns out to be; one whose time was
        // known cannot be told from a newcomer whose time cannot be read
        // (kUntellableNewcomer).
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
                } else if (!readable && Allowed("kUntellableNewcomer")) {
                    highlighted_.insert(record.first);
                    untellable_.insert(record.first);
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
            row.keptUnread = before.keptUnread;
            // A time kept unread is asked again at every refresh.
            bool lookAgain = !before.timeKnown || before.keptUnread || highlighted_.count(before.process);
            // A newcomer the highlight stayed on while nothing told it from the
            // process highlighted: told apart now, it leaves the highlight.
            if (lookAgain && readable && untellable_.erase(before.process))
                highlighted_.erase(before.process);
            if (lookAgain && readable) {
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
                row.keptUnread = false;
            } else if (!readable) {
                ++row.failedReads;
                // Kept while what the user put there stays on it; then the
                // row's process is as unknown as its time.
                if (before.keptUnread && !StandsOnProcess(before.process))
                    row.timeKnown = row.keptUnread = false;
            }
        }
        table_.push_back(row);
    }
    // Until then the list says whether the highlight stayed on each.
    for (auto it = untellable_.begin(); it != untellable_.end();) {
        if (!highlighted_.count(*it) || RowOfProcess(*it) < 0) {
            it = untellable_.erase(it);
        } else {
            mayDrop_.insert(*it);
            ++it;
        }
    }
    if (!table_.empty())
        lastRows_ = table_;
}

bool Simulation::KnownToABusyClick(int row) const
{
    return table_[static_cast<size_t>(row)].timeKnown || !Allowed("kLetGoKeptTime");
}

bool Simulation::StandsOnProcess(int process) const
{
    return highlighted_.count(process) || focusProcess_ == process || markProcess_ == process;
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
// known, the process told to be of the row's program by its image or a path
// it can read whole. A name longer than the record's array, read whole with
// the time, tells it by itself.
bool Simulation::TimeKnownOnHighlight(int row, int process) const
{
    const RowModel &model = table_[row];
    const SimProcess &p = processes_[process];
    auto tellable = [this](int q) { return TimeReadableNow(q) && PathShowableNow(q); };
    // Gone, its identifier another program's that can be told as such: the
    // row stays as it was.
    int holder = LiveAt(p.pid);
    if (!p.alive && holder >= 0 && processes_[holder].name != p.name && tellable(holder) && !RecordCutsName(process))
        return model.timeKnown;
    if (!TimeReadableNow(process))
        return false;
    bool sameAsKnown = model.timeKnown && model.process == process;
    // A row never identified is identified then, as a refresh would.
    return sameAsKnown || !model.timeKnown || RecordCutsName(process) || tellable(process);
}

// The rows as the user sees them: while they show nothing, where the
// highlight last stood on them.
const std::vector<RowModel> &Simulation::RowsAsShown() const
{
    return table_.empty() ? lastRows_ : table_;
}

// The process that the first highlighted row stands for, -1 for none.
int Simulation::FirstHighlighted(bool &timeKnown) const
{
    timeKnown = false;
    if (listCount_ == 0)
        return -1;
    const std::vector<RowModel> &rows = RowsAsShown();
    for (size_t r = 0; r < rows.size() && static_cast<int>(r) < listCount_; ++r) {
        if (table_.empty() && std::binary_search(blankSelection_.begin(), blankSelection_.end(), static_cast<int>(r)))
            return -1; // a highlight on a row that shows nothing stands for nothing
        if (highlighted_.count(rows[r].process)) {
            timeKnown = rows[r].timeKnown;
            return rows[r].process;
        }
    }
    return -1;
}

// A process is known by its identifier and its creation time: one whose time
// was known, that can be opened and whose time reads the same now, is the one
// the user highlighted, and End Process can end it.
bool Simulation::Endable(int process, bool timeKnown) const
{
    const SimProcess &p = processes_[process];
    return p.alive && !p.ending && p.terminable && !p.terminateFails && timeKnown && TimeReadableNow(process);
}

// The path the row's process has now; empty for one that has none or has gone.
std::string Simulation::ExpectedPath(const RowModel &row) const
{
    const SimProcess &p = processes_[row.process];
    if (!p.alive || p.pid == 0 || p.path.empty())
        return "";
    return p.path;
}

bool Simulation::CellMayShow(int row, int column, const std::string &text) const
{
    const RowModel &model = RowsAsShown()[static_cast<size_t>(row)];
    if (column == kImageColumn && text != ExpectedCell(row, column)) {
        // kCutName: the record holds only the start of a long name; the whole
        // one is the image's, which no program reads where opening the process
        // or reading its image fails or has failed since it was listed. The
        // image fails only with the time, but for a system process.
        const SimProcess &shown = processes_[model.record];
        bool timeFailed = shown.lasting || !shown.timeReadable || shown.timeFailsUntil > shown.firstListed;
        bool imageFailed = shown.path.empty() || shown.openFailsUntil > shown.firstListed ||
                           (timeFailed && (!shown.imageReadable || shown.pathFailsUntil > shown.firstListed));
        return Allowed("kCutName") && imageFailed && RecordCutsName(model.record) && text.size() + 4 >= kRecordNameBytes &&
               shown.name.compare(0, text.size(), text) == 0;
    }
    if (column != kPathColumn)
        return text == ExpectedCell(row, column);
    const SimProcess &p = processes_[model.process];
    std::string path = ExpectedPath(model);
    if (text == path)
        return true;
    // Once the path can be read whole and a refresh has repainted the row,
    // the cell shows the path of the process the row stands for.
    if (!path.empty() && p.pathShownSinceRefresh && PathShowableNow(model.process) &&
        !(text.empty() && PathUncheckable(model)))
        return false;
    return (text.empty() && (path.empty() || Allowed("kPathNotYetShown"))) || PathMayStay(model, text);
}

// kPathUnderUnreadableTime: a row whose process's time was known, whose path
// was never taken with its time, while that time cannot be read, or until a
// refresh has read it again.
bool Simulation::PathUncheckable(const RowModel &model) const
{
    const SimProcess &p = processes_[model.process];
    return Allowed("kPathUnderUnreadableTime") && model.timeKnown && !p.pathReadWithTime &&
           !(p.timeReadAtRefresh && TimeReadableNow(model.process));
}

// What a Path cell may keep besides its process's path and a blank.
bool Simulation::PathMayStay(const RowModel &model, const std::string &text) const
{
    const SimProcess &p = processes_[model.process];
    if (!model.timeKnown && Allowed("kUntimedRow")) {
        const SimProcess &shown = processes_[model.record];
        int now = LiveAt(shown.pid);
        bool newcomer = now >= 0 && processes_[now].name == shown.name;
        if (text == p.path || text == shown.path || (newcomer && text == processes_[now].path))
            return true;
    }
    if (model.process == model.record)
        return Allowed("kStalePathOfShownProcess") && !p.alive && text == p.path;
    if (Allowed("kStalePathOfNewcomer") && !p.alive && p.goneAfterWalks == walksCompleted_ && text == p.path)
        return true;
    const SimProcess &newcomer = processes_[model.record];
    bool silent = newcomer.silentAtRefresh || (!TimeReadableNow(model.record) && !PathShowableNow(model.record));
    if (Allowed("kStalePathUnderSilentNewcomer") && !p.alive && text == p.path && silent)
        return true;
    // kUnseenReplacement: the newcomer's path, never the one it replaced.
    return Allowed("kUnseenReplacement") && text == processes_[model.record].path;
}

std::string Simulation::ExpectedCell(int row, int column) const
{
    const RowModel &model = RowsAsShown()[static_cast<size_t>(row)];
    const SimProcess &shown = processes_[model.record];
    switch (column) {
    case kImageColumn:
        return shown.name;
    case kParentColumn:
        return std::to_string(shown.parent);
    case kPidColumn:
        return std::to_string(shown.pid);
    default:
        return ExpectedPath(model);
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
// the last row only when it wraps. The rows it may answer: a row whose name
// may show cut (kCutName) may or may not match a whole name.
std::vector<int> Simulation::ExpectedFind(UINT flags, const std::wstring &text, int start) const
{
    if (flags & LVFI_PARAM)
        return {-1};
    int count = static_cast<int>(table_.size());
    if (count == 0 || listCount_ == 0)
        return {-1};
    bool partial = (flags & LVFI_PARTIAL) != 0;
    bool wrap = (flags & LVFI_WRAP) != 0;
    if (start >= count && !wrap)
        return {-1};
    if (start < 0 || start >= count)
        start = 0;
    auto matches = [&](const std::wstring &name) {
        return partial ? name.size() >= text.size() && SameText(name.substr(0, text.size()), text)
                       : SameText(name, text);
    };
    std::vector<int> answers;
    int rows = wrap ? count : count - start;
    for (int i = 0; i < rows; ++i) {
        int row = (start + i) % count;
        const std::string &whole = processes_[table_[row].record].name;
        bool wholeMatches = matches(Wide(whole));
        // The longest start the record could hold, in whole characters.
        std::string cut = whole.substr(0, std::min(whole.size(), kRecordNameBytes - 1));
        while (!cut.empty() && (static_cast<unsigned char>(cut[cut.size() - 1]) & 0xC0) == 0x80)
            cut.pop_back();
        if (!cut.empty() && static_cast<unsigned char>(cut[cut.size() - 1]) >= 0xC0)
            cut.pop_back();
        bool mayBeCut = RecordCutsName(table_[row].record) && CellMayShow(row, kImageColumn, cut);
        bool cutMatches = mayBeCut && matches(Wide(cut));
        if (wholeMatches || cutMatches)
            answers.push_back(row);
        if (wholeMatches && (cutMatches || !mayBeCut))
            return answers;
    }
    answers.push_back(-1);
    return answers;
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

// What could not be read of a process, and until which refresh, for a report.
std::string Simulation::ReadHistory(int process) const
{
    const SimProcess &p = processes_[process];
    std::ostringstream out;
    out << " (first listed in refresh " << p.firstListed << ", now " << snapshotsTaken_;
    if (p.openFailsUntil > p.firstListed)
        out << "; not opened until " << p.openFailsUntil;
    if (p.timeFailsUntil > p.firstListed)
        out << "; no time until " << p.timeFailsUntil;
    if (p.pathFailsUntil > p.firstListed)
        out << "; no path until " << p.pathFailsUntil;
    if (p.modulesFailUntil > p.firstListed)
        out << "; no first module until " << p.modulesFailUntil;
    if (!p.imageReadable)
        out << "; image not readable where its time is not";
    if (!p.modulesReadable)
        out << "; modules never readable";
    if (!p.timeReadable)
        out << "; time never readable";
    return out.str() + ")";
}

// (m) the children stand where the layout's rules put them for the client
// size, each margin and extent scaled to the screen's density: the tab strip
// a margin inside the client, the page under the tabs, the list a margin
// inside the page, and End Process under the page at the right. Extents that
// come out negative are the window system's to clamp.
bool Simulation::CheckLayout(const std::string &where)
{
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
    const int margin = scaled(5), pageTop = scaled(25), buttonWidth = scaled(100), buttonHeight = scaled(25),
              belowButton = scaled(15);
    RECT client = {};
    GetClientRect(window_, &client);
    RECT tab = {margin, margin, client.right - margin, client.bottom - margin};
    int tabWidth = tab.right - tab.left, tabHeight = tab.bottom - tab.top;
    RECT page = {margin, pageTop, tabWidth - margin,
                 pageTop + tabHeight - pageTop - margin - buttonHeight - belowButton};
    RECT list = {margin, margin, page.right - page.left - margin, page.bottom - page.top - margin};
    RECT button = {tabWidth - buttonWidth - margin, page.bottom + margin, tabWidth - margin,
                   page.bottom + margin + buttonHeight};
    if (list.right <= list.left || list.bottom <= list.top || button.left < 0)
        return false;
    Meet(dpi == 96 || dpi == 144 ? "a layout checked at " + std::to_string(dpi) + " DPI"
                                 : std::string("a layout checked at another scale"));
    struct Child {
        const char *name;
        HWND window;
        RECT expected;
    };
    const Child children[] = {{"the tab strip", ShellState.tabStrip, tab},
                              {"the page", ShellState.page, page},
                              {"the list", ShellState.listView, list},
                              {"End Process", ShellState.button, button}};
    for (const Child &child : children) {
        RECT actual = {};
        GetWindowRect(child.window, &actual);
        MapWindowPoints(nullptr, GetParent(child.window), reinterpret_cast<POINT *>(&actual), 2);
        if (!EqualRect(&actual, &child.expected)) {
            std::ostringstream out;
            out << "(m) " << child.name << " stands at (" << actual.left << ", " << actual.top << ")-(" << actual.right
                << ", " << actual.bottom << "), not (" << child.expected.left << ", " << child.expected.top << ")-("
                << child.expected.right << ", " << child.expected.bottom << "), in a client of " << client.right
                << " by " << client.bottom << " at " << dpi << " DPI" << where;
            Fail(out.str());
            return true;
        }
    }
    return true;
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

    // (c) the pixels first: a cell read below asks the program, as a paint does.
    if (!minimised_ && depth_ == 0)
        CheckDrawing(where);
    if (!failure_.empty())
        return;

    // (c) the rows are the system's processes in snapshot order, one per
    // identifier, and every cell in view shows its process
    if (ListItemCount(list) != listCount_)
        return Fail("(c) the list has " + std::to_string(ListItemCount(list)) + " rows, the model " +
                    std::to_string(listCount_) + where);
    int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    int perPage = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    int rows = static_cast<int>(table_.size());
    for (int r = 0; r < listCount_; ++r) {
        bool inView = r >= top && r <= top + perPage;
        if (!inView && r >= rows)
            break;
        for (int c = 0; c < kColumns; ++c) {
            if (!inView && c == kPathColumn)
                continue;
            std::string cell = ListCellText(list, r, c);
            std::string expected = r < rows ? ExpectedCell(r, c) : std::string();
            bool fine = r < rows ? CellMayShow(r, c, cell) : cell.empty();
            if (!fine)
                return Fail("(c) row " + std::to_string(r) + " column " + std::to_string(c) + " shows [" + cell +
                            "], not [" + expected + "]" + where + "; the row shows " +
                            Describe(table_[static_cast<size_t>(r)].record) + " at " +
                            processes_[table_[static_cast<size_t>(r)].record].path + ", stands for " +
                            Describe(table_[static_cast<size_t>(r)].process) +
                            (table_[static_cast<size_t>(r)].timeKnown ? ", known" : ", not known") +
                            ReadHistory(table_[static_cast<size_t>(r)].process));
        }
    }

    // (b) the highlight is on the processes the user highlighted, while
    // listed, and on the rows that showed nothing where the user put it
    // there; the focus and the selection mark stay on their processes
    const std::vector<RowModel> &shown = RowsAsShown();
    int shownCount = std::min(static_cast<int>(shown.size()), listCount_);
    std::vector<int> expected;
    for (int r = 0; r < shownCount; ++r) {
        if (highlighted_.count(shown[static_cast<size_t>(r)].process))
            expected.push_back(r);
    }
    if (table_.empty()) {
        for (int r : blankSelection_) {
            if (r < listCount_)
                expected.push_back(r);
        }
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    }
    std::vector<int> actual = SelectedListRows(list);
    auto rowOf = [&](int process) {
        for (int r = 0; r < shownCount; ++r) {
            if (shown[static_cast<size_t>(r)].process == process)
                return r;
        }
        return -1;
    };
    // kUntellableNewcomer: the list says whether the highlight stayed.
    for (int p : mayDrop_) {
        int r = rowOf(p);
        if (r >= 0 && !std::binary_search(actual.begin(), actual.end(), r)) {
            expected.erase(std::remove(expected.begin(), expected.end(), r), expected.end());
            highlighted_.erase(p);
            untellable_.erase(p);
        }
    }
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
    int focusRow = table_.empty() && blankFocus_ >= 0 ? blankFocus_ : focusProcess_ >= 0 ? rowOf(focusProcess_) : -1;
    int focused = FocusedListRow(list);
    if (focusRow >= 0 && focusRow < listCount_ && focused != focusRow)
        return Fail("(b) the focus is on row " + std::to_string(focused) + ", not on row " + std::to_string(focusRow) +
                    (focusProcess_ >= 0 && !(table_.empty() && blankFocus_ >= 0) ? " of " + Describe(focusProcess_)
                                                                                  : std::string(", where the user put it")) +
                    where);
    int markRow = table_.empty() && blankMark_ >= 0 ? blankMark_ : markProcess_ >= 0 ? rowOf(markProcess_) : -1;
    int mark = static_cast<int>(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0));
    if (markRow >= 0 && markRow < listCount_ && mark != markRow)
        return Fail("(b) the selection mark is on row " + std::to_string(mark) + ", not on row " +
                    std::to_string(markRow) + where);
}

} // namespace simulation

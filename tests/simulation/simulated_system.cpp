// The simulated system: processes starting, exiting, restarting and lingering
// after termination, the clock, handles and snapshots, the process services
// the program calls in place of kernel32's, another program's messages, and
// the failure box. It may change the system and, where the program reads the
// system, record what the model needs (the rows a complete walk gave); it
// checks only the misuse of its own handles and of the pause.

#include "tests/simulation/simulation_world.h"

#include "app/shell_state.h"
#include "process/process_services.h"
#include "tests/support/list_access.h"

#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace simulation {

Simulation *active = nullptr;

namespace {

// Every rare combination of an event and a state the simulation makes, in
// the order the table prints them; a combination bound to a display scale is
// met only on a screen of that scale (0: on any).
struct Combination {
    const char *name;
    int dpi;
};
const Combination kCombinations[] = {
    {"the first walk cannot start", 0},
    {"the first snapshot cannot be taken", 0},
    {"a foreign message posted while the failure box of start-up is open", 0},
    {"a foreign message posted while the failure box is open", 0},
    {"a record keeps the last record's longer name past its terminator", 0},
    {"a record's name overruns its array, with no terminator", 0},
    {"opening a process fails for more than three refreshes", 0},
    {"a creation time cannot be read for more than three refreshes", 0},
    {"a path cannot be read for more than three refreshes", 0},
    {"a module list that gives no first module yet, readable later", 0},
    {"an identifier whose path was read, taken by another process", 0},
    {"a highlighted row's identifier taken by a newcomer of another parent", 0},
    {"a highlighted row's identifier taken by a newcomer of another parent, then a click on its row", 0},
    {"a highlighted row's identifier taken by a newcomer of another parent, then End Process", 0},
    {"a highlighted row's identifier taken by a newcomer from another folder", 0},
    {"a highlighted row's identifier taken by a newcomer from another folder, then a click on its row", 0},
    {"a highlighted row's identifier taken by a newcomer from another folder, then End Process", 0},
    {"a plain row's identifier taken by a newcomer of another parent", 0},
    {"a plain row's identifier taken by a newcomer of another parent, then a click on its row", 0},
    {"a plain row's identifier taken by a newcomer of another parent, then End Process", 0},
    {"a plain row's identifier taken by a newcomer from another folder", 0},
    {"a plain row's identifier taken by a newcomer from another folder, then a click on its row", 0},
    {"a plain row's identifier taken by a newcomer from another folder, then End Process", 0},
    {"a highlighted row whose creation time was never read, its identifier taken by another program of the same parent", 0},
    {"a highlighted row whose creation time was never read, its identifier taken by another program of another parent", 0},
    {"a highlighted row's identifier taken by another program of the same parent", 0},
    {"a highlighted row's identifier taken by another program of the same parent, whose creation time cannot be read", 0},
    {"a highlighted row's identifier taken by another program of another parent", 0},
    {"a click on the partly shown row below the view", 0},
    {"a press on a plain row, released after a refresh moved it", 0},
    {"a press on the highlighted row, released after a refresh moved it", 0},
    {"a press on one of the highlighted rows, released after a refresh moved it", 0},
    {"a double-click on a row", 0},
    {"a double-click on the last row in view", 0},
    {"a double-click on End Process", 0},
    {"a double-click on End Process with two rows highlighted or more", 0},
    {"the second click on End Process during the pause, one row highlighted", 0},
    {"the second click on End Process during the pause, two rows highlighted or more", 0},
    {"a click on a row during the pause after End Process", 0},
    {"a click on a row while a refresh runs", 0},
    {"a click on a row after the second click on End Process during the pause", 0},
    {"a click on the partly shown row below the view while a refresh moves rows", 0},
    {"a click on the last whole row in view while a refresh moves rows", 0},
    {"Delete pressed on the list", 0},
    {"Delete held on the list", 0},
    {"Delete held on the list, two rows highlighted or more", 0},
    {"the keyboard checked on the list after a click on End Process", 0},
    {"the keyboard checked on the list after switching away and back", 0},
    {"the pointer resting on End Process as the window is restored", 0},
    {"typing that finds a row below the focus", 0},
    {"typing that wraps past the last row", 0},
    {"typing that wraps from a focus between the first and the last row", 0},
    {"a layout checked after a resize", 0},
    {"a layout checked at 96 DPI", 96},
    {"a layout checked at 144 DPI", 144},
    {"a layout checked at another scale", -1},
};

std::vector<MetCombination> MakeTable()
{
    std::vector<MetCombination> table;
    for (const Combination &c : kCombinations)
        table.push_back(MetCombination{c.name, 0, c.dpi});
    return table;
}

std::vector<MetCombination> eventsMet = MakeTable();

} // namespace

// Counts only: meeting a combination draws no random number.
void Simulation::Meet(const std::string &combination)
{
    for (MetCombination &met : eventsMet) {
        if (met.name == combination) {
            ++met.count;
            return;
        }
    }
    Fail("the simulation met [" + combination + "], which its table of combinations does not list");
}

namespace {

// A name in the active code page from UTF-16: the long names of other scripts.
std::string Narrow(const std::wstring &wide)
{
    int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &text[0], length, nullptr, nullptr);
    text.resize(static_cast<size_t>(length) - 1);
    return text;
}

// A file name of 87 to 251 characters in a script whose characters take two
// or three bytes: 260 to 765 bytes in UTF-8, yet one file name.
std::string LongName(Random &random)
{
    bool japanese = random.Percent(50);
    int characters = japanese ? 87 + random.Below(165) : 130 + random.Below(122);
    std::wstring wide;
    for (int i = 0; i < characters; ++i)
        wide += japanese ? static_cast<wchar_t>(0x30A2 + random.Below(40)) : static_cast<wchar_t>(0x0430 + random.Below(32));
    wide += L".exe";
    return Narrow(wide);
}

} // namespace

int Simulation::LiveAt(DWORD pid) const
{
    for (int p : live_) {
        if (processes_[p].pid == pid)
            return p;
    }
    return -1;
}

DWORD Simulation::FreePid()
{
    std::set<DWORD> held;
    for (int p : live_)
        held.insert(processes_[p].pid);
    for (const auto &h : handles_) {
        if (h.second.kind == HandleKind::kProcess)
            held.insert(processes_[h.second.process].pid);
    }
    // Right after an exit, its identifier is often the next one handed out.
    if (!recentlyFreed_.empty() && random_.Percent(40)) {
        DWORD pid = recentlyFreed_.back();
        if (!held.count(pid))
            return pid;
    }
    for (int tries = 0; tries < 4 * kPidRows * kPidColumns; ++tries) {
        DWORD pid = kFirstPid + 4 * static_cast<DWORD>(random_.Below(kPidRows)) +
                    1024 * static_cast<DWORD>(random_.Below(kPidColumns));
        if (!held.count(pid))
            return pid;
    }
    return 0;
}

int Simulation::StartProcess(const Program &program, DWORD pid, DWORD parent, bool lasting)
{
    SimProcess p;
    p.pid = pid;
    p.parent = parent;
    p.name = program.name;
    std::string folder = program.folder;
    // Long names and paths come with the processes started later, so that a
    // run meets its other events first.
    int shape = step_ > 0 ? random_.Below(100) : 100;
    if (!lasting && shape < 2) {
        p.name = LongName(random_);
    } else if (!lasting && shape < 5 && !folder.empty()) {
        // A path of MAX_PATH bytes or about it: the module list's array is full.
        int length = MAX_PATH - 2 + random_.Below(4);
        while (folder.size() + p.name.size() < static_cast<size_t>(length))
            folder.insert(folder.size() - 1, "x");
    }
    p.path = folder + p.name;
    clock_ += 1 + static_cast<CreationTime>(random_.Below(1000));
    p.created = clock_;
    // Another process under this identifier created at the very same time
    // could not be told from this one, on Windows as here.
    bool pathLeft = false;
    for (const SimProcess &other : processes_) {
        if (other.pid == pid && other.created == p.created)
            ++p.created;
        pathLeft = pathLeft || (other.pid == pid && !other.alive && other.pathRead);
    }
    if (pathLeft)
        Meet("an identifier whose path was read, taken by another process");
    p.threads = 1 + static_cast<DWORD>(random_.Below(30));
    p.lasting = lasting;
    if (lasting) {
        p.terminable = false;
        p.timeReadable = random_.Percent(50);
        p.modulesReadable = false;
        p.imageReadable = random_.Percent(50);
    } else {
        p.terminable = !random_.Percent(10);
        p.terminateFails = p.terminable && random_.Percent(5);
        p.timeReadable = !random_.Percent(4);
        p.modulesReadable = !random_.Percent(15);
        p.imageReadable = !random_.Percent(10);
        // A process that has just started may not answer at once.
        if (random_.Percent(10))
            p.pathFailsUntil = snapshotsTaken_ + 1 + random_.Below(2);
        if (random_.Percent(5))
            p.timeFailsUntil = snapshotsTaken_ + 1 + random_.Below(2);
        if (random_.Percent(10))
            p.modulesFailUntil = snapshotsTaken_ + 1 + random_.Below(6);
    }
    processes_.push_back(p);
    int process = static_cast<int>(processes_.size()) - 1;
    // New processes mostly come last in a snapshot, but not always.
    if (!live_.empty() && random_.Percent(15))
        live_.insert(live_.begin() + 1 + random_.Below(static_cast<int>(live_.size())), process);
    else
        live_.push_back(process);
    return process;
}

void Simulation::Exit(int process)
{
    processes_[process].alive = false;
    processes_[process].ending = false;
    processes_[process].goneAfterWalks = walksCompleted_;
    live_.erase(std::find(live_.begin(), live_.end(), process));
    recentlyFreed_.push_back(processes_[process].pid);
    if (recentlyFreed_.size() > 4)
        recentlyFreed_.erase(recentlyFreed_.begin());
}

// Terminated processes leave once the system has had its moment.
void Simulation::DropEnded()
{
    std::vector<int> ending;
    for (int p : live_) {
        if (processes_[p].ending)
            ending.push_back(p);
    }
    for (int p : ending) {
        Log("the system drops the ended " + Describe(p));
        Exit(p);
    }
}

// The same program, started again by the same parent under the same identifier;
// now and then from another folder, as an update leaves it.
int Simulation::Restart(int process, DWORD pid)
{
    SimProcess old = processes_[process];
    Exit(process);
    Program program{"", ""};
    int newcomer = StartProcess(program, pid, old.parent, false);
    SimProcess &p = processes_[newcomer];
    p.name = old.name;
    p.path = old.path;
    if (random_.Percent(30) && !old.path.empty())
        p.path.insert(old.path.size() - old.name.size(), "2.1\\");
    p.terminable = old.terminable;
    p.terminateFails = old.terminateFails;
    p.modulesReadable = old.modulesReadable;
    p.imageReadable = old.imageReadable;
    p.timeReadable = true;
    return newcomer;
}

int Simulation::RandomLive(bool endableOnly)
{
    std::vector<int> candidates;
    for (int p : live_) {
        if (!endableOnly || (!processes_[p].lasting && !processes_[p].ending))
            candidates.push_back(p);
    }
    if (candidates.empty())
        return -1;
    return candidates[random_.Below(static_cast<int>(candidates.size()))];
}

bool Simulation::TimeReadableNow(int process) const
{
    const SimProcess &p = processes_[process];
    return p.alive && p.pid != 0 && p.timeReadable && !Failing(p.timeFailsUntil) && !Failing(p.openFailsUntil);
}

bool Simulation::PathReadableNow(int process) const
{
    const SimProcess &p = processes_[process];
    return p.alive && p.pid != 0 && !p.path.empty() && !Failing(p.pathFailsUntil) && !Failing(p.openFailsUntil);
}

// Windows and Wine keep a process's image name with the process from its
// creation and give it on the same access as its times: on a handle where
// the time reads, so does the image. Only the system's own processes (the
// idle process, System, Registry and the like) give a time and no image, and
// those cannot be ended. Elsewhere the image fails only with the time.
bool Simulation::ImageReadableNow(int process) const
{
    const SimProcess &p = processes_[process];
    if (!p.alive || p.pid == 0 || p.path.empty() || Failing(p.openFailsUntil))
        return false;
    if (!p.lasting && p.timeReadable && !Failing(p.timeFailsUntil))
        return true;
    return p.imageReadable && !Failing(p.pathFailsUntil);
}

// A path the program can take whole: from the image, or from a module list
// whose first module comes and whose array holds the path with its terminator.
bool Simulation::PathShowableNow(int process) const
{
    const SimProcess &p = processes_[process];
    bool modules = p.modulesReadable && !Failing(p.modulesFailUntil) && p.path.size() < kModulePathBytes;
    return ImageReadableNow(process) || (PathReadableNow(process) && modules);
}

void Simulation::StartWorld()
{
    clock_ = 132500000000000000ull + static_cast<CreationTime>(random_.Below(1000000)) * kSecond;
    // Identifier 0, the idle process: no creation time, no executable.
    int idle = StartProcess(Program{"[System Process]", ""}, 0, 0, true);
    processes_[idle].path.clear();
    processes_[idle].timeReadable = false;
    processes_[idle].imageReadable = false;
    int system = StartProcess(Program{"System", ""}, 4, 0, true);
    processes_[system].path.clear();
    int count = 12 + random_.Below(40);
    for (int i = 0; i < count; ++i) {
        DWORD parent = live_.empty() || random_.Percent(20) ? 0 : processes_[live_[random_.Below(static_cast<int>(live_.size()))]].pid;
        DWORD pid = FreePid();
        if (pid)
            StartProcess(kPrograms[random_.Below(kProgramCount)], pid, parent, i < 2);
    }
}

// A process the user highlighted exits, and its identifier passes at once to
// the same program: started by another parent, or by the same one from
// another folder. The user may then click its row, as drawn, before any
// refresh, and press End Process.
void Simulation::NewcomerUnderHighlight()
{
    std::vector<int> rows, lit;
    for (size_t r = 0; r < table_.size() && static_cast<int>(r) < listCount_; ++r) {
        const SimProcess &p = processes_[table_[r].process];
        if (p.alive && !p.lasting && !p.ending && table_[r].record == table_[r].process)
            (highlighted_.count(table_[r].process) ? lit : rows).push_back(static_cast<int>(r));
    }
    if (!lit.empty() && (rows.empty() || random_.Percent(85)))
        rows.swap(lit);
    if (rows.empty() || minimised_)
        return;
    int row = rows[random_.Below(static_cast<int>(rows.size()))];
    int old = table_[row].process;
    bool highlighted = highlighted_.count(old) != 0;
    bool otherParent = random_.Percent(50);
    SimProcess was = processes_[old];
    Exit(old);
    Program program{"", ""};
    DWORD parent = was.parent;
    if (otherParent) {
        int other = RandomLive(false);
        parent = other >= 0 && processes_[other].pid != was.parent ? processes_[other].pid : was.parent + 4;
    }
    int newcomer = StartProcess(program, was.pid, parent, false);
    SimProcess &p = processes_[newcomer];
    p.name = was.name;
    std::string folder = was.path.substr(0, was.path.size() - was.name.size());
    p.path = otherParent ? was.path : folder + "3.0\\" + was.name;
    std::string state = std::string(highlighted ? "a highlighted" : "a plain") + " row's identifier taken by " +
                        (otherParent ? "a newcomer of another parent" : "a newcomer from another folder");
    Meet(state);
    Log("exit " + Describe(old) + ", identifier taken by " + Describe(newcomer) +
        (otherParent ? " of parent " + std::to_string(parent) : " from " + p.path));
    int next = random_.Below(100);
    if (next < 40) {
        std::vector<int> before = SelectedListRows(ShellState.listView);
        SendMessageA(ShellState.listView, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        viewMovedByUser_ = true;
        ClickRow(row, 0);
        LearnUserSelection(before);
        Log("user clicks row " + std::to_string(row) + " just after: highlighted " +
            std::to_string(SelectedListRows(ShellState.listView).size()) + " rows");
        Meet(state + ", then a click on its row");
    }
    if (next < 20 || (next >= 40 && next < 60 && (highlighted || next < 50))) {
        Meet(state + ", then End Process");
        PressEndProcess();
    }
}

// The user highlights a row, and its process exits, its identifier passing at
// once to another program, of the same parent or another. Now and then the
// row's creation time cannot be read as the user highlights it, so it is
// never known; or the newcomer's cannot be read at the refresh that follows.
// Then, mostly, a tick: the highlight must leave the row.
void Simulation::OtherProgramUnderHighlight()
{
    HWND list = ShellState.listView;
    if (minimised_ || table_.empty() || listCount_ != static_cast<int>(table_.size()))
        return;
    std::vector<int> rows;
    for (size_t r = 0; r < table_.size(); ++r) {
        const SimProcess &p = processes_[table_[r].process];
        if (p.alive && !p.lasting && !p.ending && table_[r].record == table_[r].process)
            rows.push_back(static_cast<int>(r));
    }
    if (rows.empty())
        return;
    int row = rows[random_.Below(static_cast<int>(rows.size()))];
    int old = table_[row].process;
    if (random_.Percent(50)) {
        processes_[old].timeFailsUntil = snapshotsTaken_ + 2 + random_.Below(3);
        Log("reading the creation time of " + Describe(old) + " fails for a while");
    }
    std::vector<int> before = SelectedListRows(list);
    SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    viewMovedByUser_ = true;
    ClickRow(row, 0);
    LearnUserSelection(before);
    Log("user clicks row " + std::to_string(row) + ": highlighted " +
        std::to_string(SelectedListRows(list).size()) + " rows");
    if (!highlighted_.count(old) || RowOfProcess(old) != row)
        return;
    bool neverKnown = !table_[row].timeKnown;
    bool sameParent = random_.Percent(60);
    SimProcess was = processes_[old];
    Exit(old);
    std::vector<int> others;
    for (int k = 0; k < kProgramCount; ++k) {
        if (was.name != kPrograms[k].name)
            others.push_back(k);
    }
    DWORD parent = was.parent;
    if (!sameParent) {
        int other = RandomLive(false);
        parent = other >= 0 && processes_[other].pid != was.parent ? processes_[other].pid : was.parent + 4;
    }
    int newcomer = StartProcess(kPrograms[others[random_.Below(static_cast<int>(others.size()))]], was.pid, parent, false);
    bool newcomerUnread = !neverKnown && sameParent && random_.Percent(60);
    if (newcomerUnread)
        processes_[newcomer].timeFailsUntil = snapshotsTaken_ + 2 + random_.Below(2);
    std::string of = sameParent ? "another program of the same parent" : "another program of another parent";
    if (neverKnown)
        Meet("a highlighted row whose creation time was never read, its identifier taken by " + of);
    else if (newcomerUnread)
        Meet("a highlighted row's identifier taken by " + of + ", whose creation time cannot be read");
    else
        Meet("a highlighted row's identifier taken by " + of);
    Log("exit " + Describe(old) + ", identifier taken by " + Describe(newcomer) + " of parent " +
        std::to_string(parent) + (newcomerUnread ? ", whose creation time cannot be read for a while" : ""));
    if (random_.Percent(25))
        return;
    PostTick();
}

// Another program posts WM_NOTIFY to the page: its pointer is no address here.
void Simulation::PostForeignNotify()
{
    LPARAM pointer = 0x10 + 4 * random_.Below(64);
    Log("another program posts WM_NOTIFY with " + std::to_string(pointer) + " to the page");
    PostMessageA(ShellState.page, WM_NOTIFY, 0, pointer);
}

void Simulation::SystemEvent()
{
    int kind = random_.Below(100);
    if (kind < 18) {
        DWORD pid = FreePid();
        if (!pid)
            return;
        DWORD parent = live_.empty() || random_.Percent(10) ? 0 : processes_[live_[random_.Below(static_cast<int>(live_.size()))]].pid;
        int p = StartProcess(kPrograms[random_.Below(kProgramCount)], pid, parent, false);
        Log("start " + Describe(p));
    } else if (kind < 34) {
        int p = RandomLive(true);
        if (p < 0)
            return;
        Log("exit " + Describe(p));
        Exit(p);
    } else if (kind < 44) {
        int p = RandomLive(true);
        if (p < 0)
            return;
        int newcomer = Restart(p, processes_[p].pid);
        Log("restart " + Describe(p) + " as " + Describe(newcomer));
    } else if (kind < 52) {
        // A row the user has not highlighted restarts, and the user highlights it.
        std::vector<int> rows;
        for (size_t r = 0; r < table_.size() && static_cast<int>(r) < listCount_; ++r) {
            int p = table_[r].process;
            if (processes_[p].alive && !processes_[p].lasting && !processes_[p].ending && !highlighted_.count(p) &&
                table_[r].record == p)
                rows.push_back(static_cast<int>(r));
        }
        if (rows.empty() || minimised_)
            return;
        int row = rows[random_.Below(static_cast<int>(rows.size()))];
        int p = table_[row].process;
        int newcomer = Restart(p, processes_[p].pid);
        Log("restart " + Describe(p) + " as " + Describe(newcomer) + ", not highlighted");
        SendMessageA(ShellState.listView, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        viewMovedByUser_ = true;
        std::vector<int> before;
        for (int r = -1; (r = static_cast<int>(SendMessageA(ShellState.listView, LVM_GETNEXTITEM, r, LVNI_SELECTED))) >= 0;)
            before.push_back(r);
        ClickRow(row, 0);
        LearnUserSelection(before);
        Log("user clicks row " + std::to_string(row) + " just after");
    } else if (kind < 57) {
        NewcomerUnderHighlight();
    } else if (kind < 58) {
        int p = RandomLive(true);
        if (p < 0)
            return;
        DWORD pid = processes_[p].pid;
        Exit(p);
        int other = StartProcess(kPrograms[random_.Below(kProgramCount)], pid,
                                 random_.Percent(50) ? processes_[p].parent : 0, false);
        Log("exit " + Describe(p) + ", identifier taken by " + Describe(other));
    } else if (kind < 61) {
        CreationTime back = static_cast<CreationTime>(1 + random_.Below(7200)) * kSecond;
        clock_ -= back;
        Log("clock back " + std::to_string(back / kSecond) + " s");
    } else if (kind < 63) {
        clock_ += static_cast<CreationTime>(1 + random_.Below(7200)) * kSecond;
        Log("clock forward");
    } else if (kind < 68) {
        nextOutcome_ = Outcome::kCannotTake;
        Log("next snapshot cannot be taken");
    } else if (kind < 75) {
        nextOutcome_ = Outcome::kFirstFails;
        Log("next walk cannot start");
    } else if (kind < 81) {
        nextOutcome_ = Outcome::kFailsPartway;
        Log("next walk fails partway");
    } else if (kind < 85) {
        duplicateNext_ = true;
        Log("next snapshot lists a process twice");
    } else if (kind < 89) {
        int p = RandomLive(false);
        if (p < 0)
            return;
        bool open = random_.Percent(40);
        int &until = open ? processes_[p].openFailsUntil : processes_[p].timeFailsUntil;
        // Now and then longer than a program would go on asking.
        bool longer = random_.Percent(35);
        until = snapshotsTaken_ + 1 + (longer ? 3 + random_.Below(5) : random_.Below(2));
        if (longer)
            Meet(open ? "opening a process fails for more than three refreshes"
                      : "a creation time cannot be read for more than three refreshes");
        Log(std::string(open ? "opening " : "reading the creation time of ") + Describe(p) + " fails for a while");
    } else if (kind < 91) {
        // Many start at once, and the identifier index grows.
        int count = 40 + random_.Below(100);
        for (int i = 0; i < count; ++i) {
            DWORD pid = FreePid();
            if (pid)
                StartProcess(kPrograms[random_.Below(kProgramCount)], pid, 0, false);
        }
        Log("a burst of " + std::to_string(count) + " starts");
    } else if (kind < 93) {
        int count = static_cast<int>(live_.size()) / 2;
        for (int i = 0; i < count; ++i) {
            int p = RandomLive(true);
            if (p >= 0)
                Exit(p);
        }
        Log("a burst of exits");
    } else if (kind < 96) {
        PostForeignNotify();
        if (depth_ == 1)
            RunRealLoop();
    } else {
        int p = RandomLive(true);
        if (p < 0)
            return;
        bool longer = random_.Percent(35);
        processes_[p].pathFailsUntil = snapshotsTaken_ + 1 + (longer ? 3 + random_.Below(5) : random_.Below(2));
        if (longer)
            Meet("a path cannot be read for more than three refreshes");
        Log("the path of " + Describe(p) + " cannot be read for a while");
    }
}

HANDLE Simulation::NewHandle(SimHandle handle)
{
    nextHandle_ += 4;
    HANDLE value = reinterpret_cast<HANDLE>(nextHandle_);
    handles_[value] = std::move(handle);
    return value;
}

bool Simulation::EndingHandleOpen() const
{
    for (const auto &h : handles_) {
        if (h.second.kind == HandleKind::kProcess && h.second.terminates)
            return true;
    }
    return false;
}

HANDLE Simulation::CreateSnapshot(DWORD flags, DWORD processId)
{
    InterlockedIncrement(&progress_);
    if (flags & TH32CS_SNAPPROCESS && EndingHandleOpen()) {
        // End Process asks what the system lists now, to learn a parent: no
        // refresh, so it counts as none and takes no outcome meant for one.
        Log("End Process takes a snapshot");
        SimHandle handle{HandleKind::kProcessSnapshot, {}, 0, false, -1, -1, false};
        handle.endCheck = true;
        handle.keepsBytes = true;
        for (int p : live_)
            handle.records.emplace_back(p, processes_[p].threads);
        return NewHandle(std::move(handle));
    }
    if (flags & TH32CS_SNAPPROCESS) {
        ++snapshotsTaken_;
        if (awaitingTick_ && depth_ <= 1) {
            // The tick's refresh: the real loop ends once it returns.
            awaitingTick_ = false;
            tickRefreshed_ = true;
            WantQuit();
        }
        if (minimised_)
            Fail("(f) a process snapshot was taken while minimised");
        for (int p : live_) {
            if (processes_[p].ending)
                Fail("(h) a refresh after ending " + Describe(p) + " came before the " +
                     std::to_string(kEndPauseMs) + " ms pause");
        }
        if (busyClicks_)
            PostClickWhileBusy("while a refresh runs");
        Outcome outcome = nextOutcome_;
        nextOutcome_ = Outcome::kRecords;
        walkStarted_ = false;
        if (outcome == Outcome::kCannotTake) {
            Log("refresh: no snapshot");
            EmptyModelTable();
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return INVALID_HANDLE_VALUE;
        }
        SimHandle handle{HandleKind::kProcessSnapshot, {}, 0, outcome == Outcome::kFirstFails, -1, -1, false};
        handle.keepsBytes = random_.Percent(40);
        for (int p : live_)
            handle.records.emplace_back(p, processes_[p].threads);
        if (duplicateNext_ && !handle.records.empty()) {
            duplicateNext_ = false;
            int at = random_.Below(static_cast<int>(handle.records.size()));
            std::pair<int, DWORD> again(handle.records[at].first, handle.records[at].second + 7);
            handle.records.insert(handle.records.begin() + at + 1 +
                                      random_.Below(static_cast<int>(handle.records.size()) - at),
                                  again);
        }
        // Partway: after one record at least (failing at the first is a walk
        // that cannot start) and before the last.
        if (outcome == Outcome::kFailsPartway && handle.records.size() > 1)
            handle.failsAfter = 1 + random_.Below(static_cast<int>(handle.records.size()) - 1);
        for (const auto &record : handle.records) {
            if (processes_[record.first].firstListed < 0)
                processes_[record.first].firstListed = snapshotsTaken_;
        }
        return NewHandle(std::move(handle));
    }
    int p = LiveAt(processId);
    if (p < 0 || !processes_[p].modulesReadable || !PathReadableNow(p)) {
        if (processId == 0) {
            // Identifier 0 asks for the caller's own modules.
            SimHandle own{HandleKind::kModuleSnapshot, {}, 0, false, -1, p, true};
            return NewHandle(std::move(own));
        }
        SetLastError(ERROR_PARTIAL_COPY);
        return INVALID_HANDLE_VALUE;
    }
    SimHandle handle{HandleKind::kModuleSnapshot, {}, 0, false, -1, p, false};
    return NewHandle(std::move(handle));
}

namespace {

// As the narrow call gives it: the name converted into the array, cut when
// it does not fit, and then with no terminator.
// Some systems write only the fields and the name's bytes, so what follows
// the terminator is what the last record left there.
void FillName(PROCESSENTRY32 *entry, const SimProcess &p, DWORD threads, const char *lastBytes)
{
    DWORD size = entry->dwSize;
    *entry = PROCESSENTRY32{};
    if (lastBytes)
        std::memcpy(entry->szExeFile, lastBytes, sizeof entry->szExeFile);
    entry->dwSize = size;
    entry->th32ProcessID = p.pid;
    entry->th32ParentProcessID = p.parent;
    entry->cntThreads = threads;
    size_t length = std::min(p.name.size(), sizeof entry->szExeFile);
    std::memcpy(entry->szExeFile, p.name.data(), length);
    if (length < sizeof entry->szExeFile)
        entry->szExeFile[length] = '\0';
}

} // namespace

BOOL Simulation::First(HANDLE snapshot, PROCESSENTRY32 *entry)
{
    InterlockedIncrement(&progress_);
    auto it = handles_.find(snapshot);
    if (it == handles_.end() || it->second.kind != HandleKind::kProcessSnapshot) {
        Fail("(d) Process32First on a handle that is not an open process snapshot");
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SimHandle &handle = it->second;
    if (handle.endCheck) {
        handle.next = 0;
        return Next(snapshot, entry);
    }
    if (handle.firstFails) {
        Log("refresh: walk cannot start");
        EmptyModelTable();
        if (depth_ <= 1 && boxesOpen_ == 0)
            boxOwed_ = true;
        SetLastError(kWalkError);
        return FALSE;
    }
    Log("refresh: " + std::to_string(handle.records.size()) + " records" +
        (handle.failsAfter >= 0 ? ", failing after " + std::to_string(handle.failsAfter) : std::string()));
    walkStarted_ = true;
    handle.next = 0;
    return Next(snapshot, entry);
}

BOOL Simulation::Next(HANDLE snapshot, PROCESSENTRY32 *entry)
{
    InterlockedIncrement(&progress_);
    auto it = handles_.find(snapshot);
    if (it == handles_.end() || it->second.kind != HandleKind::kProcessSnapshot) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SimHandle &handle = it->second;
    if (handle.failsAfter >= 0 && handle.next >= static_cast<size_t>(handle.failsAfter)) {
        SetLastError(kPartwayError);
        return FALSE;
    }
    if (handle.next >= handle.records.size()) {
        // The walk is complete: these are the rows a sound program shows.
        if (handle.next == handle.records.size() && !handle.endCheck) {
            RebuildModelTable(handle.records);
            ++walks_;
            ++handle.next;
        }
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    const std::pair<int, DWORD> &record = handle.records[handle.next++];
    // Some walks leave in each record's array what the last record's name
    // left there past the terminator.
    bool keepBytes = handle.keepsBytes;
    if (keepBytes && strnlen(lastName_, kRecordNameBytes) > processes_[record.first].name.size())
        Meet("a record keeps the last record's longer name past its terminator");
    if (processes_[record.first].name.size() >= kRecordNameBytes)
        Meet("a record's name overruns its array, with no terminator");
    FillName(entry, processes_[record.first], record.second, keepBytes ? lastName_ : nullptr);
    std::memcpy(lastName_, entry->szExeFile, sizeof lastName_);
    return TRUE;
}

BOOL Simulation::ModuleFirst(HANDLE snapshot, MODULEENTRY32 *module)
{
    InterlockedIncrement(&progress_);
    auto it = handles_.find(snapshot);
    if (it == handles_.end() || it->second.kind != HandleKind::kModuleSnapshot) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The list can be taken and still give no first module, as when the
    // process is still starting.
    if (!it->second.ownModules && Failing(processes_[it->second.process].modulesFailUntil)) {
        if (processes_[it->second.process].modulesReadable)
            Meet("a module list that gives no first module yet, readable later");
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    std::string path = it->second.ownModules ? "C:\\tests\\simulation_tests.exe" : processes_[it->second.process].path;
    DWORD size = module->dwSize;
    *module = MODULEENTRY32{};
    module->dwSize = size;
    module->th32ProcessID = it->second.ownModules ? GetCurrentProcessId() : processes_[it->second.process].pid;
    lstrcpynA(module->szModule, "module.exe", MAX_MODULE_NAME32 + 1);
    if (!it->second.ownModules) {
        processes_[it->second.process].pathRead = true;
        for (const auto &open : handles_) {
            if (open.second.kind == HandleKind::kProcess && open.second.process == it->second.process &&
                open.second.timeRead)
                processes_[it->second.process].pathReadWithTime = true;
        }
    }
    // A path that does not fit fills the array with no terminator.
    size_t length = std::min(path.size(), sizeof module->szExePath);
    std::memcpy(module->szExePath, path.data(), length);
    if (length < sizeof module->szExePath)
        module->szExePath[length] = '\0';
    return TRUE;
}

HANDLE Simulation::Open(DWORD access, DWORD processId)
{
    InterlockedIncrement(&progress_);
    int p = LiveAt(processId);
    if (p < 0 || processId == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (((access & PROCESS_TERMINATE) && !processes_[p].terminable) || Failing(processes_[p].openFailsUntil)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    SimHandle handle{HandleKind::kProcess, {}, 0, false, -1, p, false};
    handle.terminates = (access & PROCESS_TERMINATE) != 0;
    return NewHandle(std::move(handle));
}

BOOL Simulation::ImageName(HANDLE process, LPSTR name, PDWORD size)
{
    InterlockedIncrement(&progress_);
    auto it = handles_.find(process);
    if (it == handles_.end() || it->second.kind != HandleKind::kProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const SimProcess &p = processes_[it->second.process];
    if (!ImageReadableNow(it->second.process)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (p.path.size() + 1 > *size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(name, p.path.c_str(), p.path.size() + 1);
    processes_[it->second.process].pathRead = true;
    it->second.imageRead = true;
    if (it->second.timeRead)
        processes_[it->second.process].pathReadWithTime = true;
    *size = static_cast<DWORD>(p.path.size());
    return TRUE;
}

BOOL Simulation::Times(HANDLE process, LPFILETIME created)
{
    InterlockedIncrement(&progress_);
    auto it = handles_.find(process);
    if (it == handles_.end() || it->second.kind != HandleKind::kProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const SimProcess &shown = processes_[it->second.process];
    if (!shown.timeReadable || Failing(shown.timeFailsUntil)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    SimProcess &p = processes_[it->second.process];
    created->dwLowDateTime = static_cast<DWORD>(p.created);
    created->dwHighDateTime = static_cast<DWORD>(p.created >> 32);
    it->second.timeRead = true;
    if (it->second.imageRead)
        p.pathReadWithTime = true;
    return TRUE;
}

BOOL Simulation::Terminate(HANDLE process)
{
    InterlockedIncrement(&progress_);
    auto it = handles_.find(process);
    if (it == handles_.end() || it->second.kind != HandleKind::kProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    int p = it->second.process;
    if (presses_.empty()) {
        Fail("(a) " + Describe(p) + " was ended, but End Process was not pressed");
        return FALSE;
    }
    if (!processes_[p].alive || processes_[p].ending || processes_[p].terminateFails) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    presses_.back().ended.push_back(p);
    Log("ended " + Describe(p) + ", which lingers until the system drops it");
    processes_[p].ending = true;
    return TRUE;
}

DWORD Simulation::Wait(HANDLE process, DWORD milliseconds)
{
    InterlockedIncrement(&progress_);
    auto it = handles_.find(process);
    if (it == handles_.end() || it->second.kind != HandleKind::kProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    BusyDuringThePause();
    // Signalled as soon as the process is gone, some milliseconds after it was
    // ended and no later than the pause; the others that end go in the same time.
    const SimProcess &waited = processes_[it->second.process];
    DWORD lingers = 1 + (waited.pid / 4 + static_cast<DWORD>(snapshotsTaken_)) % kEndPauseMs;
    if ((waited.ending && milliseconds >= lingers) || milliseconds >= kEndPauseMs) {
        clock_ += kMillisecond * (1 + random_.Below(static_cast<int>(milliseconds)));
        DropEnded();
        return WAIT_OBJECT_0;
    }
    clock_ += kMillisecond * milliseconds;
    return WAIT_TIMEOUT;
}

void Simulation::Pause(DWORD milliseconds)
{
    InterlockedIncrement(&progress_);
    BusyDuringThePause();
    clock_ += milliseconds * kMillisecond;
    if (milliseconds >= kEndPauseMs)
        DropEnded();
}

BOOL Simulation::Close(HANDLE handle)
{
    InterlockedIncrement(&progress_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
        Fail("(d) a handle that is not open was closed");
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The refresh publishes its count right after closing its snapshot,
    // unless its walk failed partway: then the list stays as it was, rows
    // that show nothing and all.
    const SimHandle &closing = it->second;
    bool failedPartway = closing.failsAfter >= 0 && !closing.firstFails && closing.next <= closing.records.size();
    bool processSnapshot = closing.kind == HandleKind::kProcessSnapshot && !failedPartway && !closing.endCheck;
    handles_.erase(it);
    if (processSnapshot) {
        listCount_ = static_cast<int>(table_.size());
        // The count published repaints every row: a path that can be read
        // now is one the list asks for.
        for (SimProcess &p : processes_) {
            p.pathShownSinceRefresh = p.alive && PathShowableNow(static_cast<int>(&p - processes_.data()));
            p.timeReadAtRefresh = TimeReadableNow(static_cast<int>(&p - processes_.data()));
            p.silentAtRefresh = !p.timeReadAtRefresh && !PathShowableNow(static_cast<int>(&p - processes_.data()));
        }
        fewestRowsSinceMinimise_ = std::min(fewestRowsSinceMinimise_, listCount_);
        fewestRowsThisStep_ = std::min(fewestRowsThisStep_, listCount_);
    }
    return TRUE;
}

int Simulation::Box(const char *text, const char *caption)
{
    InterlockedIncrement(&progress_);
    std::string expected = "33 " + std::to_string(kWalkError);
    if (expected != text || expected != caption)
        Fail(std::string("the failure box reads [") + caption + "] [" + text + "], not [" + expected + "]");
    if (walkStarted_)
        Fail("(g) a failure box for a walk that started: the previous rows stand, and no box");
    if (boxesOpen_ > 0)
        Fail("a second failure box opened while one was open");
    boxOwed_ = false;
    ++boxesOpen_;
    Log("failure box opens");
    // The box has no owner, so the window stays enabled behind it, and its
    // modal loop first takes what was queued before it opened: a click made
    // while the program was busy reaches the list before anything the user
    // does once the box is up.
    DispatchPostedClicks();
    // Another program's message reaches the box's own loop.
    if (!window_ || random_.Percent(30)) {
        Meet(window_ ? "a foreign message posted while the failure box is open"
                     : "a foreign message posted while the failure box of start-up is open");
        PostForeignNotify();
        RunRealLoop();
    }
    // The box's modal loop dispatches: timer ticks and the user's clicks come
    // in, once the window exists.
    int nested = window_ && !buttonHeld_ ? random_.Below(4) : 0;
    for (int i = 0; i < nested && failure_.empty() && !windowClosed_; ++i)
        Step(true);
    Log("failure box closed with OK");
    --boxesOpen_;
    return IDOK;
}

// --- the services, forwarded to the simulation that runs -------------------

namespace {

HANDLE WINAPI SimCreateSnapshot(DWORD flags, DWORD processId) { return active->CreateSnapshot(flags, processId); }
BOOL WINAPI SimProcess32First(HANDLE s, PROCESSENTRY32 *e) { return active->First(s, e); }
BOOL WINAPI SimProcess32Next(HANDLE s, PROCESSENTRY32 *e) { return active->Next(s, e); }
BOOL WINAPI SimModule32First(HANDLE s, MODULEENTRY32 *m) { return active->ModuleFirst(s, m); }
HANDLE WINAPI SimOpenProcess(DWORD access, BOOL, DWORD processId) { return active->Open(access, processId); }
BOOL WINAPI SimImageName(HANDLE p, DWORD, LPSTR name, PDWORD size) { return active->ImageName(p, name, size); }
BOOL WINAPI SimImageNameW(HANDLE p, DWORD flags, LPWSTR name, PDWORD size)
{
    std::vector<char> narrow(3 * 32768);
    DWORD narrowSize = static_cast<DWORD>(narrow.size());
    if (!SimImageName(p, flags, narrow.data(), &narrowSize))
        return FALSE;
    int length = MultiByteToWideChar(CP_ACP, 0, narrow.data(), -1, name, static_cast<int>(*size));
    *size = length > 0 ? static_cast<DWORD>(length - 1) : 0;
    return length > 0;
}
BOOL WINAPI SimTimes(HANDLE p, LPFILETIME created, LPFILETIME, LPFILETIME, LPFILETIME)
{
    return active->Times(p, created);
}
BOOL WINAPI SimTerminate(HANDLE p, UINT) { return active->Terminate(p); }
DWORD WINAPI SimWait(HANDLE h, DWORD milliseconds) { return active->Wait(h, milliseconds); }
BOOL WINAPI SimClose(HANDLE h) { return active->Close(h); }
void WINAPI SimSleep(DWORD milliseconds) { active->Pause(milliseconds); }

} // namespace

int WINAPI SimBox(HWND, LPCSTR text, LPCSTR caption, UINT) { return active->Box(text, caption); }

ProcessServices SimulatedServices()
{
    ProcessServices services;
    services.createToolhelp32Snapshot = SimCreateSnapshot;
    services.process32First = SimProcess32First;
    services.process32Next = SimProcess32Next;
    services.module32First = SimModule32First;
    services.openProcess = SimOpenProcess;
    services.queryFullProcessImageName = SimImageName;
    services.queryFullProcessImageNameW = SimImageNameW;
    services.getProcessTimes = SimTimes;
    services.terminateProcess = SimTerminate;
    services.waitForSingleObject = SimWait;
    services.closeHandle = SimClose;
    services.sleep = SimSleep;
    return services;
}

} // namespace simulation

const std::vector<MetCombination> &SimulationEventsMet()
{
    return simulation::eventsMet;
}

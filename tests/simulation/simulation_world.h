#pragma once

// The simulation's shared declarations: the random source, the simulated
// processes and handles, the model's rows, and the one class whose parts live
// beside this file:
//   simulated_system.cpp  the processes, their handles and the services the
//                         program calls instead of kernel32's (and the box)
//   model.cpp             what the program must show and do, and the checks
//   user.cpp              what the user does to the real window
//   harness.cpp           the run: start-up, the steps, the seed, the log
// One seed, in Random, decides every choice of every part.

#include "tests/simulation/simulation.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

struct ProcessServices;

namespace simulation {

// File times, in 100 ns units.
using CreationTime = unsigned long long;

// The list's columns, as the user sees them.
enum Column { kImageColumn, kParentColumn, kPidColumn, kPathColumn, kColumns };

// What the system's records hold: a name or path of this many bytes or more
// does not fit with its terminator.
const size_t kRecordNameBytes = sizeof(PROCESSENTRY32{}.szExeFile);
const size_t kModulePathBytes = sizeof(MODULEENTRY32{}.szExePath);

// splitmix64: the same numbers on every compiler and standard library.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    bool Percent(int p) { return Below(100) < p; }

private:
    uint64_t state_;
};

const CreationTime kSecond = 10000000;
const CreationTime kMillisecond = 10000;
const DWORD kFirstPid = 8;
// Identifiers 1,024 apart share a slot of a 256-slot identifier index, 2,048
// apart one of 512: drawn from such columns, they collide there often.
const int kPidRows = 16;
const int kPidColumns = 24;
const DWORD kWalkError = ERROR_ACCESS_DENIED;
const DWORD kPartwayError = ERROR_NOT_ENOUGH_MEMORY;
// Letters typed closer together than the list's 450 ms make one search.
const DWORD kLetterGapMs = 700;
// The pause End Process owes the system before the refresh that follows.
const DWORD kEndPauseMs = 100;
// A refresh the program has not finished after this long will not finish.
const DWORD kStuckMs = 10000;

struct Program {
    const char *name;
    const char *folder;
};
const Program kPrograms[] = {
    {"worker.exe", "C:\\Program Files\\Worker\\"},   {"Watchdog.exe", "C:\\Program Files\\Worker\\"},
    {"agent.exe", "C:\\Program Files\\Agent\\"},     {"backup.exe", "D:\\Tools\\"},
    {"shell.exe", "C:\\Windows\\"},                  {"sync.exe", "C:\\Users\\help\\AppData\\Sync\\"},
    {"updater.exe", "C:\\Program Files\\Updater\\"}, {"svchost.exe", "C:\\Windows\\System32\\"},
    {"Spooler.exe", "C:\\Windows\\System32\\"},      {"notes.exe", "C:\\Windows\\"},
};
const int kProgramCount = static_cast<int>(sizeof kPrograms / sizeof kPrograms[0]);
// First letters of the names, and one that starts none.
const char kLetters[] = "wWasubnSqz";

struct SimProcess {
    DWORD pid = 0;
    DWORD parent = 0;
    std::string name; // in the active code page, whole
    std::string path;
    CreationTime created = 0;
    DWORD threads = 1;
    bool alive = true;
    bool ending = false; // terminated, listed until the system has dropped it
    bool terminable = true;
    bool terminateFails = false; // opened for ending, but TerminateProcess fails
    bool timeReadable = true;
    bool modulesReadable = true;
    // Its image name reads; where it does not, the image still reads on a
    // handle whose time reads, save for a system process (ImageReadableNow).
    bool imageReadable = true;
    bool lasting = false; // a system process that never exits
    // Transient failures, until the process snapshot of this number is taken.
    int timeFailsUntil = 0;
    int openFailsUntil = 0;
    // The module list, and the image where the time fails too.
    int pathFailsUntil = 0;
    // Its module list is taken but gives no first module until then, as while
    // the process is still starting.
    int modulesFailUntil = 0;
    int firstListed = -1; // the snapshot that first listed it
    int goneAfterWalks = -1; // the walks completed when it exited
    bool pathRead = false; // the program took its path, from the image or the module list
    // Taken so that the program can know it is this process's: on a handle,
    // or with one open, on which its creation time was read.
    bool pathReadWithTime = false;
    // Its path could be shown, and the list was repainted after a refresh.
    bool pathShownSinceRefresh = false;
    // Its creation time could be read at the last refresh.
    bool timeReadAtRefresh = false;
    // Neither its creation time nor its path could be read at the last
    // refresh whose walk completed.
    bool silentAtRefresh = false;
};

// A row as a sound program holds it: the record it shows, and the process it
// stands for. A process replaced under the same identifier, parent and name
// shows in no record: until something reads the row's creation time again
// the row may go on standing for the process first listed there.
struct RowModel {
    int record;   // the process whose snapshot record the row shows
    int process;  // the process the row stands for
    bool timeKnown;
    // Refreshes in a row whose read of the time failed: a sound program asks
    // again a few times, then leaves the time unknown.
    int failedReads;
    // A time kept, though it could not be read, for a process the highlight,
    // the focus or the mark stood on over rows that showed nothing: kept only
    // while they stay on it.
    bool keptUnread = false;
};

enum class HandleKind { kProcessSnapshot, kModuleSnapshot, kProcess, kKinds };
const char *const kHandleKindNames[] = {"process snapshots", "module snapshots", "process handles"};
struct SimHandle {
    HandleKind kind;
    std::vector<std::pair<int, DWORD>> records; // process and thread count, in snapshot order
    size_t next = 0;
    bool firstFails = false;
    int failsAfter = -1; // the walk fails after this many records; -1: it completes
    int process = -1;
    bool ownModules = false; // identifier 0's module list is the caller's own
    bool keepsBytes = false; // a walk whose records keep the last name's bytes
    bool terminates = false; // a process handle opened to terminate
    bool endCheck = false;   // End Process's own snapshot, taken with such a handle open: no refresh
    bool timeRead = false;   // a process handle on which the creation time was read
    bool imageRead = false;  // a process handle on which the image was read
};

enum class Outcome { kRecords, kCannotTake, kFirstFails, kFailsPartway };

struct PressFrame {
    std::vector<int> ended;
};

// A click posted while the program is busy: where the user pressed, and the
// process drawn there at that moment (-1: a row that showed nothing).
struct PostedClick {
    int row;
    int process;
    // The snapshots taken, the walks completed and the rows blanked when it
    // was made.
    int snapshots;
    int walks;
    int blankings;
    // A plain click on a process its row showed, known by its time: once
    // moved by one refresh, it is drawn where the click must reach it.
    bool onKnownProcess;
};

// How the user asks to end the highlighted process.
enum class EndBy { kButton, kDelete, kHeldDelete };

class Simulation;
// The simulation that runs: the services and the box reach it here.
extern Simulation *active;

class Simulation {
public:
    Simulation(uint64_t seed) : seed_(seed), random_(seed) {}
    SimulationOutcome Run(int steps);

    // The simulated system's side of the process services.
    HANDLE CreateSnapshot(DWORD flags, DWORD processId);
    bool EndingHandleOpen() const;
    BOOL First(HANDLE snapshot, PROCESSENTRY32 *entry);
    BOOL Next(HANDLE snapshot, PROCESSENTRY32 *entry);
    BOOL ModuleFirst(HANDLE snapshot, MODULEENTRY32 *module);
    HANDLE Open(DWORD access, DWORD processId);
    BOOL ImageName(HANDLE process, LPSTR name, PDWORD size);
    BOOL Times(HANDLE process, LPFILETIME created);
    BOOL Terminate(HANDLE process);
    DWORD Wait(HANDLE process, DWORD milliseconds);
    BOOL Close(HANDLE handle);
    void Pause(DWORD milliseconds);
    int Box(const char *text, const char *caption);

    // Seen by the watchdog thread and the crash handler.
    volatile LONG progress_ = 0;
    std::string Report(const std::string &invariant);

private:
    // The system.
    void StartWorld();
    int StartProcess(const Program &program, DWORD pid, DWORD parent, bool lasting);
    int Restart(int process, DWORD pid);
    void Exit(int process);
    void DropEnded();
    DWORD FreePid();
    int LiveAt(DWORD pid) const;
    int RandomLive(bool endableOnly);
    void SystemEvent();
    void PostForeignNotify();
    void NewcomerUnderHighlight();
    void OtherProgramUnderHighlight();
    void Meet(const std::string &combination);
    HANDLE NewHandle(SimHandle handle);
    bool Failing(int until) const { return snapshotsTaken_ < until; }
    bool TimeReadableNow(int process) const;
    bool PathReadableNow(int process) const;
    bool ImageReadableNow(int process) const;
    bool PathShowableNow(int process) const;
    bool PathUncheckable(const RowModel &model) const;

    // The user.
    void Step(bool nested);
    void Tick(bool nested);
    void PostTick();
    void RunRealLoop();
    int PickRowInView();
    void Highlight();
    void ClickRow(int row, WPARAM keys);
    void PressKey(UINT key, bool shift, bool control);
    void PostClickWhileBusy(const char *during);
    void DispatchPostedClicks();
    // markBefore: the list's selection mark before an input that puts no mark
    // of its own (a focus-only or Shift key, a Shift+click, a click below the
    // rows); kMarkPut for one that puts it where the list shows it after.
    static constexpr int kMarkPut = -2;
    void LearnUserSelection(const std::vector<int> &before, int markBefore = kMarkPut);
    void LearnBlankSelection(bool selectionChanged, int focused, int mark);
    void PressEndProcess(EndBy by = EndBy::kButton);
    void HitDelete(int repeats);
    void ClickButtonAgain();
    void BusyDuringThePause();
    void ClickAsRowsMove();
    void PressThroughARefresh();
    void SwitchAwayAndBack();
    void DoubleClickRow(int row);
    void TypeLetter();
    void FindRequest();
    void ReadCellsAsAClient();
    void Scroll();
    void Resize();
    void MinimiseOrRestore();
    void CloseBehindTheBox();
    void MoveFocusThenPress();
    void WaitForRealTick();
    void NoteLoopEnd(int code);
    static LRESULT CALLBACK HoldRealTicks(int code, WPARAM removal, LPARAM message);

    // The model.
    void RebuildModelTable(const std::vector<std::pair<int, DWORD>> &records);
    void EmptyModelTable();
    const std::vector<RowModel> &RowsAsShown() const;
    bool RecordCutsName(int process) const;
    int FirstHighlighted(bool &timeKnown) const;
    bool StandsOnProcess(int process) const;
    bool KnownToABusyClick(int row) const;
    int RowOfProcess(int process) const;
    int ProcessUnder(int row) const;
    bool TimeKnownOnHighlight(int row, int process) const;
    bool Endable(int process, bool timeKnown) const;
    std::string ExpectedPath(const RowModel &row) const;
    std::string ExpectedCell(int row, int column) const;
    bool CellMayShow(int row, int column, const std::string &text) const;
    bool PathMayStay(const RowModel &model, const std::string &text) const;
    std::vector<int> ExpectedFind(UINT flags, const std::wstring &text, int start) const;
    void CheckInvariants(const char *step);
    void CheckDrawing(const std::string &where);
    void CheckKeyboardOnList(const std::string &after);
    bool CheckLayout(const std::string &where);

    void Fail(const std::string &invariant);
    // An event for the log and the trace; how it came about in real time
    // (a tick that was due by the clock) is logged beside it, outside the trace.
    void Log(const std::string &event, const std::string &timing = std::string());
    std::string Describe(int process) const;
    std::string ReadHistory(int process) const;

    uint64_t seed_;
    Random random_;
    int step_ = 0;
    std::string failure_;
    std::deque<std::string> log_;
    // FNV-1a of every event as the seed decides it and the program shows it:
    // one build and one seed give one trace however loaded the machine is.
    uint64_t trace_ = 0xCBF29CE484222325ull;
    CRITICAL_SECTION logLock_;
    bool traceAll_ = false; // every event to standard error as it happens

    std::vector<SimProcess> processes_;
    std::vector<int> live_; // in snapshot order
    std::vector<DWORD> recentlyFreed_;
    CreationTime clock_ = 0;
    Outcome nextOutcome_ = Outcome::kRecords;
    bool duplicateNext_ = false;
    std::map<HANDLE, SimHandle> handles_;
    uintptr_t nextHandle_ = 0x7A0000;
    int snapshotsTaken_ = 0;
    int walksCompleted_ = 0; // walks that listed every process, into the model's table
    char lastName_[kRecordNameBytes] = {}; // the name array of the last record given
    int boxesOpen_ = 0;
    bool boxOwed_ = false; // a walk that could not start, at the top level
    bool walkStarted_ = false;
    int depth_ = 0;
    std::vector<PressFrame> presses_;
    DWORD lastLetterTick_ = 0;
    bool viewMovedByUser_ = false;
    bool windowClosed_ = false;
    bool programEnded_ = false; // its message loop ended after the window closed
    int exitCode_ = 0;
    bool awaitingTick_ = false;
    int ticksPosted_ = 0; // copies of the timer's message posted, not yet taken
    HHOOK realTicks_ = nullptr;
    bool tickRefreshed_ = false;
    bool realTickSeen_ = false;
    bool busyClicks_ = false; // the user may click while the program is busy
    bool buttonClickedAgain_ = false; // a double-click on End Process, its second click to come
    bool pointerOnButton_ = false;    // the user's last click was on End Process
    bool postedButtonClicks_ = false; // that second click, posted
    bool buttonHeld_ = false; // the user holds the mouse button down on a row
    std::vector<PostedClick> postedClicks_;
    int busyClickRow_ = -1; // the row the next click while busy is made on, -1: any in view
    // The process of a row clicked after the second click on End Process: one
    // above it exits during the second click's pause, so both refreshes move it.
    int exitAboveInNextPause_ = -1;
    int walks_ = 0; // walks that completed, each rebuilding the model's rows
    // Refreshes that got no rows where rows showed: each repaints them blank,
    // replacing what the user saw, as a walk that moves them does.
    int blankings_ = 0;

    std::vector<RowModel> table_;
    std::vector<RowModel> lastRows_; // the last table that had rows
    int listCount_ = 0;
    std::set<int> highlighted_; // the processes the user highlighted
    // Newcomers that nothing tells from a highlighted process: the program
    // may keep the highlight on them or drop it, and the list says which.
    std::set<int> mayDrop_;
    // Newcomers the highlight may have stayed on (kUntellableNewcomer): none
    // is a process the user highlighted, so once a refresh reads its time the
    // highlight must leave it.
    std::set<int> untellable_;
    // While the rows show nothing: the rows the user highlighted there, and
    // where the user put the focus and the mark there (-1: not moved there).
    std::vector<int> blankSelection_;
    int blankFocus_ = -1;
    int blankMark_ = -1;
    int focusProcess_ = -1;     // the process the focus is on, -1: none known
    int markProcess_ = -1;      // the process the selection mark is on, -1: none known
    bool minimised_ = false;
    int topBeforeMinimise_ = 0;
    int fewestRowsSinceMinimise_ = 0;
    int fewestRowsThisStep_ = 0;

    HWND window_ = nullptr;
};

// The process services, forwarded to the simulation that runs.
ProcessServices SimulatedServices();
// Ends the run of the program's message loop that is going on.
void WantQuit();
// The failure box, answered by the simulated user.
int WINAPI SimBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

} // namespace simulation

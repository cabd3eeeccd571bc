// The harness: one run of one seed. It sets the simulated services in place,
// creates the real main window, runs the steps and the checks after each, and
// puts everything back; the log of events it keeps is the replay's record.
// A program that stops answering or crashes cannot report back: a watchdog
// thread and a crash handler print the seed, the step and the events then.

#include "tests/simulation/simulation_world.h"

#include "app/main_window.h"
#include "app/program_state.h"
#include "app/shell_state.h"
#include "app/startup.h"
#include "process/process_services.h"
#include "ui/failure_box.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace simulation {

namespace {

volatile LONG runDone = 0;

DWORD WINAPI Watchdog(LPVOID)
{
    LONG seen = -1;
    DWORD still = 0;
    while (!runDone) {
        Sleep(250);
        Simulation *run = active;
        if (!run)
            continue;
        LONG now = run->progress_;
        still = now == seen ? still + 250 : 0;
        seen = now;
        if (still >= kStuckMs) {
            std::string report = run->Report("(i) the program has answered nothing for " +
                                             std::to_string(kStuckMs / 1000) +
                                             " s: a loop that does not end");
            std::printf("%s\n", report.c_str());
            std::fflush(stdout);
            ExitProcess(3);
        }
    }
    return 0;
}

// An access to the lowest 64 KB is never one the program meant.
LONG CALLBACK CrashReport(EXCEPTION_POINTERS *exception)
{
    const EXCEPTION_RECORD *record = exception->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2 ||
        record->ExceptionInformation[1] >= 0x10000 || !active)
        return EXCEPTION_CONTINUE_SEARCH;
    std::string report = active->Report("(i) the program crashed reading address " +
                                        std::to_string(record->ExceptionInformation[1]));
    std::printf("%s\n", report.c_str());
    std::fflush(stdout);
    ExitProcess(3);
}

void CALLBACK NoEndAfterClose(HWND, UINT, UINT_PTR, DWORD)
{
    PostQuitMessage(99);
}

} // namespace

std::string Simulation::Report(const std::string &invariant)
{
    EnterCriticalSection(&logLock_);
    std::ostringstream out;
    out << "seed " << seed_ << ", step " << step_ << ": " << invariant << "\n  the events before it:";
    for (const std::string &event : log_)
        out << "\n    " << event;
    LeaveCriticalSection(&logLock_);
    return out.str();
}

void Simulation::Fail(const std::string &invariant)
{
    if (!failure_.empty())
        return;
    failure_ = Report(invariant);
}

void Simulation::Log(const std::string &event, const std::string &timing)
{
    InterlockedIncrement(&progress_);
    EnterCriticalSection(&logLock_);
    log_.push_back("step " + std::to_string(step_) + ": " + event);
    for (char c : log_.back())
        trace_ = (trace_ ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    log_.back() += timing;
    if (log_.size() > 40)
        log_.pop_front();
    if (traceAll_)
        std::fprintf(stderr, "%s\n", log_.back().c_str());
    LeaveCriticalSection(&logLock_);
}

std::string Simulation::Describe(int process) const
{
    const SimProcess &p = processes_[process];
    std::string name = p.name.size() > 40 ? p.name.substr(0, 12) + "...(" + std::to_string(p.name.size()) + " bytes)" : p.name;
    return name + " " + std::to_string(p.pid) + " (#" + std::to_string(process) + ")";
}

SimulationOutcome Simulation::Run(int steps)
{
    InitializeCriticalSection(&logLock_);
    traceAll_ = std::getenv("OSTREVANE_SIMULATION_TRACE") != nullptr;
    active = this;
    runDone = 0;
    HANDLE watchdog = CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
    PVOID crashReport = AddVectoredExceptionHandler(1, CrashReport);
    ProcessServiceCalls = SimulatedServices();
    FailureBoxCalls.messageBox = SimBox;
    ResetProgramState();
    StartWorld();
    realTicks_ = SetWindowsHookExA(WH_GETMESSAGE, HoldRealTicks, nullptr, GetCurrentThreadId());

    HINSTANCE instance = GetModuleHandleA(nullptr);
    Log("start-up");
    // Now and then the very first walk fails, inside the window's creation.
    if (random_.Percent(25)) {
        bool box = random_.Percent(70);
        nextOutcome_ = box ? Outcome::kFirstFails : Outcome::kCannotTake;
        Meet(box ? "the first walk cannot start" : "the first snapshot cannot be taken");
    }
    // The program's own start-up, up to the first showing.
    window_ = CreateProgramWindow(instance);
    bool startMinimised = random_.Percent(10);
    if (startMinimised) {
        Log("shown minimised");
        minimised_ = true;
    }
    ShowWindow(window_, startMinimised ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);

    SimulationOutcome outcome;
    CheckInvariants("start-up");
    if (!minimised_)
        CheckLayout(" after start-up");
    // Every eighth seed first waits for the real timer (about a second): a
    // timer not armed or not routed to the refresh shows in the first run.
    if (seed_ % 8 == 1)
        WaitForRealTick();
    for (step_ = 1; step_ <= steps && failure_.empty() && !windowClosed_; ++step_) {
        viewMovedByUser_ = false;
        fewestRowsThisStep_ = listCount_;
        HWND list = ShellState.listView;
        int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
        Step(false);
        clock_ += static_cast<CreationTime>(1 + random_.Below(300)) * kMillisecond;
        if (windowClosed_)
            break;
        // (e) refreshes leave the view where the user left it, unless the rows
        // it showed went, if only for a moment
        if (failure_.empty() && !viewMovedByUser_ && !minimised_) {
            int now = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
            int perPage = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
            if (top + perPage <= fewestRowsThisStep_ ? now != top : now > top)
                Fail("(e) the list scrolled by itself from row " + std::to_string(top) + " to row " +
                     std::to_string(now));
        }
        CheckInvariants("the step");
    }
    // The trace ends with the steps: the wait for a real tick below comes only
    // where no tick of the run came due by the clock.
    uint64_t trace = trace_;
    if (windowClosed_ && failure_.empty()) {
        // (i) closed behind the box: the program ends, with 0, once the box is gone
        if (!handles_.empty())
            Fail("(d) " + std::to_string(handles_.size()) + " handles left open after the window closed");
        UINT_PTR guard = SetTimer(nullptr, 0, 2500, NoEndAfterClose);
        int code = programEnded_ ? exitCode_ : RunMessageLoop();
        KillTimer(nullptr, guard);
        if (code != 0 && failure_.empty())
            Fail("(i) the window closed behind the failure box, and the program " +
                 std::string(code == 99 ? "did not end" : "ended with " + std::to_string(code)));
    } else {
        WaitForRealTick();
    }
    outcome.steps = step_ - 1;
    outcome.kept = failure_.empty();
    outcome.failure = failure_;
    outcome.trace = trace;

    if (IsWindow(window_))
        DestroyWindow(window_);
    UnregisterClassA(kMainWindowClass, instance);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    UnhookWindowsHookEx(realTicks_);
    realTicks_ = nullptr;
    ResetProgramState();
    ProcessServiceCalls = RealProcessServices();
    FailureBoxCalls = RealFailureBoxServices();
    runDone = 1;
    WaitForSingleObject(watchdog, INFINITE);
    CloseHandle(watchdog);
    RemoveVectoredExceptionHandler(crashReport);
    active = nullptr;
    DeleteCriticalSection(&logLock_);
    return outcome;
}

} // namespace simulation

SimulationOutcome RunSimulation(uint64_t seed, int steps)
{
    simulation::Simulation run(seed);
    return run.Run(steps);
}

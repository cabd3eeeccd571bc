// The harness: one run of one seed. It sets the simulated services in place,
// creates the real main window, runs the steps and the checks after each, and
// puts everything back; the log of events it keeps is the replay's record.

#include "tests/simulation/simulation_world.h"

#include "app/main_window.h"
#include "app/program_state.h"
#include "app/shell_state.h"
#include "ui/failure_box.h"

#include <commctrl.h>

#include <sstream>

namespace simulation {

void Simulation::Fail(const std::string &invariant)
{
    if (!failure_.empty())
        return;
    std::ostringstream out;
    out << "seed " << seed_ << ", step " << step_ << ": " << invariant << "\n  the events before it:";
    for (const std::string &event : log_)
        out << "\n    " << event;
    failure_ = out.str();
}

void Simulation::Log(const std::string &event)
{
    log_.push_back("step " + std::to_string(step_) + ": " + event);
    for (char c : log_.back())
        trace_ = (trace_ ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    if (log_.size() > 40)
        log_.pop_front();
}

std::string Simulation::Describe(int process) const
{
    const SimProcess &p = processes_[process];
    return p.name + " " + std::to_string(p.pid) + " (#" + std::to_string(process) + ")";
}

SimulationOutcome Simulation::Run(int steps)
{
    active = this;
    ProcessServiceCalls = SimulatedServices();
    FailureBoxCalls.messageBox = SimBox;
    ResetProgramState();
    StartWorld();

    HINSTANCE instance = GetModuleHandleA(nullptr);
    SeedLayout(ShellState.layout);
    ShellState.instance = instance;
    RegisterMainWindowClass(instance);
    Log("start-up");
    window_ = CreateMainWindow(instance);
    bool startMinimised = random_.Percent(10);
    if (startMinimised) {
        Log("shown minimised");
        minimised_ = true;
    }
    ShowWindow(window_, startMinimised ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);

    SimulationOutcome outcome;
    CheckInvariants("start-up");
    for (step_ = 1; step_ <= steps && failure_.empty(); ++step_) {
        viewMovedByUser_ = false;
        fewestRowsThisStep_ = listCount_;
        HWND list = ShellState.listView;
        int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
        Step(false);
        clock_ += static_cast<CreationTime>(1 + random_.Below(300)) * kMillisecond;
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
    outcome.steps = step_ - 1;
    outcome.kept = failure_.empty();
    outcome.failure = failure_;
    outcome.trace = trace_;

    DestroyWindow(window_);
    UnregisterClassA(kMainWindowClass, instance);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    ResetProgramState();
    ProcessServiceCalls = RealProcessServices();
    FailureBoxCalls = RealFailureBoxServices();
    active = nullptr;
    return outcome;
}

} // namespace simulation

SimulationOutcome RunSimulation(uint64_t seed, int steps)
{
    simulation::Simulation run(seed);
    return run.Run(steps);
}


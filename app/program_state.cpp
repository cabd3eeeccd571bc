/*
 * Returns the shell record, then the process monitor, to start-up state.
 */
#include "app/program_state.h"

#include "app/shell_state.h"
#include "process/refresh.h"
#include "ui/window_system.h"

void ResetProgramState()
{
    // Comes first because the next assignment wipes the hook handle.
    RemovePostedNotifyFilter(ShellState.postedNotifyFilter);
    ShellState = ShellStateRecord{};
    ResetProcessMonitor();
}

#include "app/program_state.h"

#include "app/shell_state.h"
#include "process/process_table.h"

void ResetProgramState()
{
    ShellState = ShellStateRecord{};
    ProcessTable.Reset();
}

#pragma once

// Puts every piece of program-wide state back as start-up finds it: the shell's
// handles, layout and message filter, and the process table with all it remembers.
void ResetProgramState();

#pragma once

// Puts every piece of program-wide state back as start-up finds it: the shell's
// handles and layout, and the process table with all it remembers.
void ResetProgramState();

// End Process: ends the process the first highlighted row stands for, or
// nothing, then refreshes. Calls the highlight, the identity rules, the
// process services and the refresh.
#pragma once

// Ends the process of the first selected row, then refreshes after a pause.
void EndSelectedProcess();

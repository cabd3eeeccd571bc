// End Process: ends the process the first highlighted row stands for, or
// nothing, then refreshes. Calls the highlight, the identity rules, the
// process services and the refresh.
#pragma once

#include <windows.h>

// Ends the process of the first selected row as it was drawn when the input
// was made (inputTime: the click's or the key's message time, as
// GetMessageTime gives it), then refreshes after a pause.
void EndSelectedProcess(DWORD inputTime);

#pragma once

#include <windows.h>

// When a process was created, in 100-nanosecond units since 1601: with its
// identifier, what tells it from any later process under the same identifier.
// Setting the system clock does not change it. 0 when it cannot be read.
using CreationTime = ULONGLONG;
const CreationTime kUnknownCreationTime = 0;

CreationTime CreationTimeOf(HANDLE process);
// Opens the process with the least access there is, just to read it.
CreationTime ReadCreationTime(DWORD processId);

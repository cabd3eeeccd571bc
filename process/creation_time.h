// Creation times: what, with the identifier, tells a process from any later
// one. Calls the process services and the image name read.
#pragma once

#include <windows.h>

#include <string>

// When a process was created, in 100-nanosecond units since 1601: with its
// identifier, what tells it from any later process under the same identifier.
// Setting the system clock does not change it. 0 when it cannot be read.
using CreationTime = ULONGLONG;
const CreationTime kUnknownCreationTime = 0;

CreationTime CreationTimeOf(HANDLE process);
// Opens the process with the least access there is, just to read it; with
// imageFileName, reads under the same handle the file name of the process's
// image too (see ReadImageFileName), left empty when it cannot be read, and
// with imagePath its full path.
CreationTime ReadCreationTime(DWORD processId, std::string *imageFileName = nullptr, std::string *imagePath = nullptr);

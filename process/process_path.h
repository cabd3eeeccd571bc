#pragma once

#include <windows.h>

// The full path of a process's executable into a MAX_PATH buffer; false when
// neither the module list nor the image name can be read.
bool ReadProcessPath(DWORD processId, char (&path)[MAX_PATH]);

#pragma once

#include "process/creation_time.h"

#include <windows.h>

// The full path of a process's executable into a MAX_PATH buffer; false when
// neither the module list nor the image name can be read. With a known
// creation time, only the process created then is read: an identifier that
// has passed to another process since the row was listed gives nothing.
bool ReadProcessPath(DWORD processId, CreationTime created, char (&path)[MAX_PATH]);

// The full path of a process's executable. Calls the process services and
// the creation time read.
#pragma once

#include "process/creation_time.h"

#include <windows.h>

#include <string>

// The full path of a process's executable, whole whatever its length; false
// when neither the module list nor the image name can be read. With a known
// creation time, only the process created then is read: an identifier that
// has passed to another process since the row was listed gives nothing.
bool ReadProcessPath(DWORD processId, CreationTime created, std::string &path);

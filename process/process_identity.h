#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <string>

// What makes a row the same process from one refresh to the next. An ended
// process's identifier can pass to a newcomer between two refreshes, even one
// of the same program; the newcomer has its own parent.
struct ProcessIdentity {
    DWORD processId = 0;
    DWORD parentId = 0;
    std::string imageName;

    static ProcessIdentity Of(const PROCESSENTRY32 &row)
    {
        return ProcessIdentity{row.th32ProcessID, row.th32ParentProcessID, row.szExeFile};
    }

    bool Names(const PROCESSENTRY32 &row) const
    {
        return row.th32ProcessID == processId && row.th32ParentProcessID == parentId && imageName == row.szExeFile;
    }
};

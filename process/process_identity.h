#pragma once

#include "process/creation_time.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstring>
#include <string>

// A name this long may have been cut by a record's array: one more character
// of up to four bytes and the terminator might not have fitted. An empty one
// may be a name the system's conversion could not write at all.
inline bool RecordNameMayBeCut(const char *name)
{
    return name[0] == '\0' || std::strlen(name) >= MAX_PATH - 4;
}

// A row of the table with what the table knows of its process beyond the
// snapshot's record.
struct ListedProcess {
    const PROCESSENTRY32 *row = nullptr; // null: not listed
    CreationTime created = kUnknownCreationTime;
    // The image name, whole: the row's own, or the image's where the record's
    // array may have cut it.
    const char *name = nullptr;
};

// What makes a row the same process from one refresh to the next. An ended
// process's identifier can pass to a newcomer between two refreshes, even one
// of the same program and the same parent; only its creation time tells it
// apart.
struct ProcessIdentity {
    DWORD processId = 0;
    DWORD parentId = 0;
    std::string imageName;
    CreationTime created = kUnknownCreationTime;

    static ProcessIdentity Of(const ListedProcess &listed)
    {
        const PROCESSENTRY32 &row = *listed.row;
        return ProcessIdentity{row.th32ProcessID, row.th32ParentProcessID, listed.name, listed.created};
    }

    // Same identifier, parent and name: all that a snapshot's record can tell.
    bool Resembles(const ListedProcess &listed) const
    {
        const PROCESSENTRY32 &row = *listed.row;
        return row.th32ProcessID == processId && row.th32ParentProcessID == parentId &&
               std::strcmp(imageName.c_str(), listed.name) == 0;
    }

    bool Names(const ListedProcess &listed) const
    {
        return listed.row && listed.created == created && Resembles(listed);
    }
};

#pragma once

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

// A process as a test compares it: what the list shows of it.
struct SnapshotRow {
    DWORD processId;
    DWORD parentId;
    std::string imageName;
};

inline bool operator==(const SnapshotRow &a, const SnapshotRow &b)
{
    return a.processId == b.processId && a.parentId == b.parentId && a.imageName == b.imageName;
}

inline bool operator!=(const SnapshotRow &a, const SnapshotRow &b)
{
    return !(a == b);
}

inline std::ostream &operator<<(std::ostream &out, const SnapshotRow &r)
{
    return out << r.imageName << " " << r.processId << " (parent " << r.parentId << ")";
}

// The system's processes in snapshot order, straight from Tool Help.
std::vector<SnapshotRow> TakeSnapshot();

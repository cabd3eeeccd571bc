// Row positions by process identifier, for the table. Calls nothing.
#pragma once

#include <windows.h>

#include <vector>

// Row position by process identifier: an open-addressing table that keeps its
// storage between refreshes, so rebuilding it every second allocates nothing.
class ProcessIdIndex {
public:
    void Clear();
    // -1 when the identifier is not in the index.
    int Find(DWORD processId) const;
    void Insert(DWORD processId, int position);

private:
    struct Slot {
        DWORD processId;
        int position;
        unsigned generation; // a slot is in use only when it matches generation_
    };
    size_t SlotOf(DWORD processId) const;
    void Grow();

    std::vector<Slot> slots_;
    unsigned generation_ = 1;
    size_t used_ = 0;
};

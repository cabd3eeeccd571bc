#pragma once

#include "tests/support/process_snapshot.h"

#include <windows.h>

#include <string>
#include <vector>

// A list view in another process, read and driven as an automation tool
// would: its requests need memory in that process. The process handle needs
// PROCESS_VM_OPERATION, PROCESS_VM_READ and PROCESS_VM_WRITE.
class RemoteListView {
public:
    RemoteListView(HANDLE process, HWND list);
    ~RemoteListView();
    RemoteListView(const RemoteListView &) = delete;
    RemoteListView &operator=(const RemoteListView &) = delete;

    bool ok() const { return remote_ != nullptr; }
    int Count() const;
    std::string Text(int row, int column) const;
    // Every row as (PID, parent, image name).
    std::vector<SnapshotRow> Rows() const;
    int RowOf(DWORD processId) const;
    void Select(int row) const;

private:
    static const int kTextSize = 512;
    HANDLE process_;
    HWND list_;
    BYTE *remote_ = nullptr;
};

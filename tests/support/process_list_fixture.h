#pragma once

#include "app/program_state.h"
#include "app/shell_state.h"
#include "process/process_table.h"
#include "process/refresh.h"
#include "tests/support/child_process.h"
#include "tests/support/list_access.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A real virtual list view on a hidden narrow-character parent that answers
// LVN_GETDISPINFOA with GetCellText, standing where the program keeps its list.
class ProcessList : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string CellText(int row, int column, int bufferSize = 1024) const
    {
        return ListCellText(list_, row, column, bufferSize);
    }
    void SelectRows(const std::vector<int> &rows) const { SelectListRows(list_, rows); }
    std::vector<int> SelectedRows() const { return SelectedListRows(list_); }
    int FocusedRow() const { return FocusedListRow(list_); }
    int ItemCount() const { return ListItemCount(list_); }
    // Row of a process in ProcessTable, -1 when absent.
    static int RowOf(DWORD processId) { return ProcessTable.PositionOf(processId); }

    // Starts idle children, refreshes, and orders them by their rows.
    void StartChildrenInListOrder(int count);
    ChildProcess &child(int i) { return *children_[i]; }

    HWND parent_ = nullptr;
    HWND list_ = nullptr;
    std::vector<std::unique_ptr<ChildProcess>> children_;
};

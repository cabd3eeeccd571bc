#pragma once

#include "app/shell_state.h"
#include "process/process_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A real virtual list view on a hidden narrow-character parent that answers
// LVN_GETDISPINFOA with GetCellText, standing where the program keeps its list.
class ProcessListTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The text the list view shows for a cell, read as any client reads it.
    std::string CellText(int row, int column, int bufferSize = 1024) const;
    void SelectRows(const std::vector<int> &rows) const;
    std::vector<int> SelectedRows() const;
    int FocusedRow() const;
    int ItemCount() const;
    // Row of a process in ProcessTable, -1 when absent.
    static int RowOf(DWORD processId);

    HWND parent_ = nullptr;
    HWND list_ = nullptr;
};

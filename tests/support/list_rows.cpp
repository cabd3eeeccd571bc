/*
 * Turns cell texts, from whatever reader is given, into process rows or the index of one row.
 */
#include "tests/support/list_rows.h"

#include "process/cell_text.h"

std::vector<SnapshotRow> RowsShown(int count, const CellReader &cell)
{
    std::vector<SnapshotRow> rows;
    for (int row = 0; row < count; ++row) {
        // The leading "0" makes an empty cell 0, where stoul would throw; "042" is still 42.
        rows.push_back(SnapshotRow{static_cast<DWORD>(std::stoul("0" + cell(row, kColumnProcessId))),
                                   static_cast<DWORD>(std::stoul("0" + cell(row, kColumnParentId))),
                                   cell(row, kColumnImageName)});
    }
    return rows;
}

int RowShowing(int count, DWORD processId, const CellReader &cell)
{
    std::string wanted = std::to_string(processId);
    for (int row = 0; row < count; ++row) {
        if (cell(row, kColumnProcessId) == wanted)
            return row;
    }
    return -1;
}

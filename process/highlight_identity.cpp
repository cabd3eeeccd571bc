#include "process/highlight_identity.h"

#include "process/process_table.h"
#include "process/selection_tracking.h"
#include "ui/list_view.h"

#include <algorithm>
#include <iterator>
#include <vector>

void NoteRowsHighlighted(HWND list)
{
    ProcessTableRecord &table = ProcessTable;
    // The refresh places the highlight itself on processes it has just
    // identified; and rows that show nothing stand for no process. Within a
    // press or key the list may take the highlight off every row and put it
    // back: what the input changed is read once it is handled.
    if (!list || table.publishing || table.empty() || table.listInput.depth > 0)
        return;
    std::vector<int> shown = ReadListSelection(list).selectedRows;
    std::vector<int> newly;
    std::set_difference(shown.begin(), shown.end(), table.rowsKnownSelected.begin(),
                        table.rowsKnownSelected.end(), std::back_inserter(newly));
    table.rowsKnownSelected.swap(shown);
    // The list may have painted them already, as it scrolled to the focus.
    for (int row : newly) {
        if (table.Reidentify(row, ProcessTableRecord::Unreadable::kForget))
            RedrawListItems(list, row, row);
    }
}

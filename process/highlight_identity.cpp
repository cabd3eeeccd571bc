#include "process/highlight_identity.h"

#include "process/process_table.h"

#include <algorithm>
#include <cstring>

namespace {

bool NewlySelected(UINT newState, UINT oldState)
{
    return (newState & LVIS_SELECTED) && !(oldState & LVIS_SELECTED);
}

// The rows that the change selected, first to last; first -1 for every row.
bool SelectedRange(const NMHDR *change, int &first, int &last)
{
    // Copied out, as the page copies every notification's header.
    NMHDR header;
    std::memcpy(&header, change, sizeof header);
    if (header.code == LVN_ITEMCHANGED) {
        NMLISTVIEW item;
        std::memcpy(&item, change, sizeof item);
        if (!(item.uChanged & LVIF_STATE) || !NewlySelected(item.uNewState, item.uOldState))
            return false;
        first = last = item.iItem;
        return true;
    }
    if (header.code == LVN_ODSTATECHANGED) {
        NMLVODSTATECHANGE range;
        std::memcpy(&range, change, sizeof range);
        if (!NewlySelected(range.uNewState, range.uOldState))
            return false;
        first = range.iFrom;
        last = range.iTo;
        return true;
    }
    return false;
}

} // namespace

void NoteRowsHighlighted(const NMHDR *change)
{
    ProcessTableRecord &table = ProcessTable;
    // The refresh places the highlight itself on processes it has just
    // identified; and rows that show nothing stand for no process.
    if (!change || table.publishing || table.empty())
        return;
    int first = 0;
    int last = 0;
    if (!SelectedRange(change, first, last))
        return;
    int count = static_cast<int>(table.size());
    if (first < 0) {
        first = 0;
        last = count - 1;
    }
    last = std::min(last, count - 1);
    // The list repaints the rows whose state changed, paths and all.
    for (int row = first; row <= last; ++row)
        table.Reidentify(row);
}

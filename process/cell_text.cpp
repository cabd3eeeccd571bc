// The list's display requests (see cell_text.h). Calls the table and its
// path cache, and asks the highlight which rows were read since the refresh;
// only answers, and repaints nothing.
#include "process/cell_text.h"

#include "process/highlight.h"
#include "process/process_table.h"
#include "process/whole_characters.h"

namespace {

// The list view's buffer holds cchTextMax bytes, terminator included; a
// longer text is cut between characters, never overrun.
void WriteText(LVITEMA &item, const char *text)
{
    if (!item.pszText || item.cchTextMax < 1)
        return;
    CopyWholeCharacters(item.pszText, static_cast<size_t>(item.cchTextMax), text);
}

void WriteNumber(LVITEMA &item, DWORD value)
{
    char text[16];
    wsprintfA(text, "%d", static_cast<int>(value));
    WriteText(item, text);
}

} // namespace

void GetCellText(NMLVDISPINFOA *request)
{
    LVITEMA &item = request->item;
    if (!(item.mask & LVIF_TEXT))
        return;
    PROCESSENTRY32 *row = ProcessTable.RowAt(item.iItem);
    if (!row)
        return;

    switch (item.iSubItem) {
    case kColumnImageName:
        // Points into the table, at the whole name, since the list's buffer may
        // be shorter; the list view copies it before any refresh.
        item.pszText = const_cast<char *>(ProcessTable.NameAt(item.iItem));
        break;
    case kColumnParentId:
        WriteNumber(item, row->th32ParentProcessID);
        break;
    case kColumnProcessId:
        WriteNumber(item, row->th32ProcessID);
        break;
    case kColumnPath:
        // Read the first time it is asked for; an unread one in view is the
        // refresh's to try again, so whoever asks, what is drawn stays as it
        // was. A row out of view is not read each second: asked for meanwhile
        // (by another program), its process may have gone since its path was
        // read, or an unread path may read now, and nothing drawn changes.
        if (!RowReadSinceRefresh(item.iItem)) {
            if (ProcessTable.KnownProcessGoneNow(item.iItem))
                break;
            ProcessTable.paths().Retry(ProcessTable.ListedAt(item.iItem));
        }
        if (const char *path = ProcessTable.paths().PathOf(ProcessTable.ListedAt(item.iItem)))
            WriteText(item, path);
        break;
    default:
        break;
    }
}

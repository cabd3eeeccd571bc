#include "process/row_search.h"

namespace {

bool NameMatches(const char *name, const char *text, bool partial)
{
    int textLength = lstrlenA(text);
    int nameLength = lstrlenA(name);
    if (partial ? nameLength < textLength : nameLength != textLength)
        return false;
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, name, textLength, text, textLength) == CSTR_EQUAL;
}

} // namespace

int FindRowByName(const ProcessTableRecord &table, const LVFINDINFOA &find, int start)
{
    // Searches by position or by item data have nothing to match here.
    if (!(find.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find.psz)
        return -1;
    int count = static_cast<int>(table.size());
    if (count == 0)
        return -1;
    bool partial = (find.flags & LVFI_PARTIAL) != 0;
    if (start < 0 || start >= count)
        start = 0;
    int rows = (find.flags & LVFI_WRAP) ? count : count - start;
    for (int i = 0; i < rows; ++i) {
        int row = (start + i) % count;
        if (NameMatches(table.RowAt(row)->szExeFile, find.psz, partial))
            return row;
    }
    return -1;
}

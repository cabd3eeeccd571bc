// Find requests (see row_search.h). Calls the table and the wide text
// conversion.
#include "process/row_search.h"

#include "process/wide_text.h"

#include <commctrl.h>

#include <cwchar>

namespace {

#ifndef LVFI_SUBSTRING
#define LVFI_SUBSTRING 0x0004
#endif

// Compared in UTF-16: the narrow comparison converts with the locale's ANSI
// code page, which need not be the one the names are in.
bool NameMatches(const char *name, const wchar_t *text, size_t textLength, bool partial)
{
    std::wstring wide = WideFromActive(name);
    if (partial ? wide.size() < textLength : wide.size() != textLength)
        return false;
    int length = static_cast<int>(textLength);
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wide.c_str(), length, text, length) == CSTR_EQUAL;
}

} // namespace

bool IsTextSearch(UINT flags)
{
    // Item data goes before any text, as a list with items of its own takes it;
    // LVFI_WRAP alone is a search for the whole string.
    if (flags & LVFI_PARAM)
        return false;
    return (flags & (LVFI_STRING | LVFI_PARTIAL | LVFI_SUBSTRING)) != 0 || flags == LVFI_WRAP;
}

int FindRowByName(const ProcessTableRecord &table, UINT flags, const wchar_t *text, int start)
{
    // A search by item data or by position has nothing to match here: the
    // rows carry no item data.
    if (!IsTextSearch(flags) || !text)
        return -1;
    int count = static_cast<int>(table.size());
    if (count == 0)
        return -1;
    bool partial = (flags & (LVFI_PARTIAL | LVFI_SUBSTRING)) != 0;
    size_t textLength = std::wcslen(text);
    bool wrap = (flags & LVFI_WRAP) != 0;
    // Past the last row only a wrapping search goes on, from the top.
    if (start >= count && !wrap)
        return -1;
    if (start < 0 || start >= count)
        start = 0;
    int rows = wrap ? count : count - start;
    for (int i = 0; i < rows; ++i) {
        int row = (start + i) % count;
        if (NameMatches(table.NameAt(row), text, textLength, partial))
            return row;
    }
    return -1;
}

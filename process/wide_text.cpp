// Wide text (see wide_text.h). Calls the code-page functions.
#include "process/wide_text.h"

#include <windows.h>

std::wstring WideFromActive(const char *text)
{
    if (!text)
        return std::wstring();
    // The -1 makes the call count the terminator too: "abc" gives 4, an empty text 1 and a failure
    // 0, so the last two both return empty.
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (!MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length))
        return std::wstring();
    // Drops the terminator the second call wrote: 4 becomes 3.
    wide.resize(static_cast<size_t>(length) - 1);
    return wide;
}

std::string ActiveFromWide(const wchar_t *text)
{
    if (!text)
        return std::string();
    // Counts bytes, not characters: one UTF-16 unit may need several.
    int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return std::string();
    std::string narrow(static_cast<size_t>(length), '\0');
    if (!WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], length, nullptr, nullptr))
        return std::string();
    narrow.resize(static_cast<size_t>(length) - 1);
    return narrow;
}

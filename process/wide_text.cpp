#include "process/wide_text.h"

#include <windows.h>

std::wstring WideFromActive(const char *text)
{
    if (!text)
        return std::wstring();
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (!MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length))
        return std::wstring();
    wide.resize(static_cast<size_t>(length) - 1);
    return wide;
}

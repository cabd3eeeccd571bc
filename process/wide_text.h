// Texts between the process's code page and UTF-16. Calls nothing of the
// program.
#pragma once

#include <string>

// A text in the process's code page (UTF-8 where the system honours the
// manifest's setting, the system's code page otherwise) as UTF-16, in which
// Windows compares without regard to case in every script. Empty when it
// cannot be converted.
std::wstring WideFromActive(const char *text);
// The other way: UTF-16 in the process's code page; empty when it cannot be
// converted.
std::string ActiveFromWide(const wchar_t *text);

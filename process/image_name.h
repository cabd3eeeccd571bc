// File names of images: reading a process's, and comparing them as the file
// system does. Calls the process services.
#pragma once

#include <windows.h>

#include <string>

// The longest path Windows reports, in characters.
const DWORD kLongestPath = 32767;

// The file name at the end of a path. In UTF-16, where no unit of a character
// can pass for a backslash, as a trail byte can in a double-byte code page.
const wchar_t *FileNameOf(const wchar_t *path);

// The file name of a process's image, whole, in the process's code page, from
// its full path (given too, with path); false when it cannot be read.
bool ReadImageFileName(HANDLE process, std::string &name, std::string *path = nullptr);

// Whether two image file names in the process's code page name the same file:
// ordinal, without case, as the file system compares them.
bool SameFileName(const char *a, const char *b);
// Whether a path in the process's code page ends in a file of that name.
bool PathNamesFile(const std::string &path, const char *name);

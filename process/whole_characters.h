// Cutting texts only between characters. Calls nothing.
#pragma once

#include <cstddef>

// Texts are in the process's code page, UTF-8 where the system honours the
// manifest's setting, so one character may take several bytes. These cut a
// text only between characters.

// Length of the longest start of text, at most limit bytes and ending before
// any terminator, that holds whole characters; reads no byte past limit.
size_t WholeCharactersLength(const char *text, size_t limit);

// Copies as much of text as fits in size bytes, terminator included, in whole
// characters; writes nothing when size is 0.
void CopyWholeCharacters(char *destination, size_t size, const char *text);

// Makes a fixed array's text a string: cut in whole characters to leave room
// for the terminator when the array holds none.
template <size_t N>
void TerminateWithinArray(char (&text)[N])
{
    text[WholeCharactersLength(text, N - 1)] = '\0';
}

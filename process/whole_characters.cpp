// Whole characters (see whole_characters.h). Calls the code-page functions.
#include "process/whole_characters.h"

#include <windows.h>

#include <cstring>

namespace {

// Bytes of the character that a lead byte starts.
size_t CharacterBytes(unsigned char lead, bool utf8)
{
    if (utf8)
        return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return IsDBCSLeadByte(lead) ? 2 : 1;
}

} // namespace

size_t WholeCharactersLength(const char *text, size_t limit)
{
    // A text that ends within the limit fits whole.
    if (const void *end = std::memchr(text, '\0', limit))
        return static_cast<size_t>(static_cast<const char *>(end) - text);
    bool utf8 = GetACP() == CP_UTF8;
    size_t length = 0;
    while (length < limit) {
        size_t bytes = CharacterBytes(static_cast<unsigned char>(text[length]), utf8);
        if (length + bytes > limit)
            break;
        length += bytes;
    }
    return length;
}

void CopyWholeCharacters(char *destination, size_t size, const char *text)
{
    if (size == 0)
        return;
    size_t length = WholeCharactersLength(text, size - 1);
    std::memcpy(destination, text, length);
    destination[length] = '\0';
}

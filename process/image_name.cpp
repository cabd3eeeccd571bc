// File names of images (see image_name.h). Calls the process services.
#include "process/image_name.h"

#include "process/process_services.h"
#include "process/wide_text.h"

#include <vector>

// Cuts file names out of paths and compares them in UTF-16: text in the process's code page is
// widened first, and a name read from a process is narrowed again at the end.
const wchar_t *FileNameOf(const wchar_t *path)
{
    const wchar_t *name = path;
    for (const wchar_t *at = path; *at; ++at) {
        if (*at == L'\\' || *at == L'/')
            name = at + 1;
    }
    return name;
}

bool SameFileName(const char *a, const char *b)
{
    std::wstring first = WideFromActive(a);
    std::wstring second = WideFromActive(b);
    // Two empty strings would compare equal, so an empty first name is ruled out beforehand and
    // matches nothing.
    return !first.empty() && CompareStringOrdinal(first.c_str(), -1, second.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool PathNamesFile(const std::string &path, const char *name)
{
    std::wstring wide = WideFromActive(path.c_str());
    std::wstring wanted = WideFromActive(name);
    return !wanted.empty() && CompareStringOrdinal(FileNameOf(wide.c_str()), -1, wanted.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool ReadImageFileName(HANDLE process, std::string &name, std::string *path)
{
    std::vector<wchar_t> image(kLongestPath + 1);
    DWORD size = kLongestPath + 1;
    if (!ProcessServiceCalls.queryFullProcessImageNameW(process, 0, image.data(), &size))
        return false;
    name = ActiveFromWide(FileNameOf(image.data()));
    if (path)
        *path = ActiveFromWide(image.data());
    return !name.empty();
}

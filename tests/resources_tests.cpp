/*
 * Checks the resources linked into the built executable by reading them back from its file: the
 * page's dialog template, the manifest, the version block, and the language each one is stored
 * under. The fixture maps the program as data for each test, and its lookup copies a resource's
 * bytes out for the test to parse. The version test uses the version API instead and needs no
 * fixture. One test looks at the test process's own code page rather than at the program's file.
 * The enumeration callbacks near the end nest types, names and languages, and all fill one vector
 * whose address travels as a LONG_PTR.
 */
#include "res/resource.h"
#include "version.h"
#include "tests/support/child_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Primary language 9 and sublanguage 1 pack into 0x0409, which is 1033 in decimal.
const WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// The built program's resources, read back from its file.
class Resources : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string path = ChildProcess::BesideTests("Ostrevane.exe");
        // Mapped as data, the program runs no code and its imports aren't loaded, yet the resource
        // functions accept the handle.
        module_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        // A fatal failure in SetUp keeps the test body from running, so tests can rely on a loaded
        // module.
        ASSERT_NE(nullptr, module_) << path;
    }
    void TearDown() override { FreeLibrary(module_); }

    std::vector<BYTE> Resource(LPCSTR type, LPCSTR name, WORD language) const
    {
        // An absent resource gives an empty vector, so a test fails on its own check instead of
        // reading through null.
        HRSRC found = FindResourceExA(module_, type, name, language);
        if (!found)
            return {};
        // The locked pointer leads into the mapped module and lasts only until TearDown; the copy
        // has no such limit.
        const BYTE *data = static_cast<const BYTE *>(LockResource(LoadResource(module_, found)));
        return std::vector<BYTE>(data, data + SizeofResource(module_, found));
    }

    HMODULE module_ = nullptr;
};

// Collects 16-bit units up to the zero word and leaves the caller's pointer just past it, so that
// consecutive fields can be read in turn. An empty string still uses up its one zero word. The
// text must be terminated, as no length is passed.
std::wstring ReadWideString(const WORD *&at)
{
    std::wstring text;
    while (*at)
        text += static_cast<wchar_t>(*at++);
    ++at;
    return text;
}

TEST_F(Resources, PageDialogIsAnEmptyChildTemplate)
{
    std::vector<BYTE> bytes = Resource(RT_DIALOG, MAKEINTRESOURCEA(IDD_PROCESSES_PAGE), kEnglishUs);
    // Must come before the cast, since an empty or short vector has no full header to read.
    ASSERT_GE(bytes.size(), sizeof(DLGTEMPLATE));
    const auto *dialog = reinterpret_cast<const DLGTEMPLATE *>(bytes.data());
    // An extended template has 0xFFFF as its second word, where a classic one has the high half of
    // its style. Ruling that out makes the DLGTEMPLATE layout valid for the reads below.
    ASSERT_NE(0xFFFF, HIWORD(dialog->style)) << "a classic template, not an extended one";
    EXPECT_EQ(0x40000040u, dialog->style);
    EXPECT_EQ(0u, dialog->dwExtendedStyle);
    EXPECT_EQ(0, dialog->cdit);
    EXPECT_EQ(0, dialog->x);
    EXPECT_EQ(0, dialog->y);
    EXPECT_EQ(186, dialog->cx);
    EXPECT_EQ(90, dialog->cy);

    // The variable part starts right after the fixed header: menu, class, title, then the font.
    // Each read advances the pointer, so their order must stay as it is. Point size and typeface
    // are there only because the style includes DS_SETFONT, 0x40.
    const WORD *at = reinterpret_cast<const WORD *>(dialog + 1);
    EXPECT_EQ(0, *at++) << "no menu";
    EXPECT_EQ(0, *at++) << "the default dialog class";
    EXPECT_EQ(L"", ReadWideString(at)) << "no title";
    EXPECT_EQ(8, *at++) << "point size";
    EXPECT_EQ(L"MS Sans Serif", ReadWideString(at));
}

TEST_F(Resources, ManifestAsksForCommonControls6)
{
    // Windows takes a program's own manifest from resource ID 1.
    std::vector<BYTE> bytes = Resource(RT_MANIFEST, MAKEINTRESOURCEA(1), kEnglishUs);
    ASSERT_FALSE(bytes.empty());
    std::string xml(bytes.begin(), bytes.end());
    const char *const expected[] = {
        "manifestVersion=\"1.0\"",
        "name=\"CompanyName.ProductName.YourApplication\"",
        "version=\"1.0.0.0\"",
        "<description>Your application description here.</description>",
        "name=\"Microsoft.Windows.Common-Controls\"",
        "version=\"6.0.0.0\"",
        "publicKeyToken=\"6595b64144ccf1df\"",
        "language=\"*\"",
        "processorArchitecture=\"*\"",
        "type=\"win32\"",
    };
    for (const char *part : expected)
        EXPECT_NE(std::string::npos, xml.find(part)) << part;
    // The identity comes before the dependency, and the dependency names the other assembly.
    size_t dependency = xml.find("<dependency>");
    ASSERT_NE(std::string::npos, dependency);
    // A failed find returns npos, the largest size_t. That would fail this comparison but pass the
    // next one, so the loop above is what reports a missing assembly name.
    EXPECT_LT(xml.find("CompanyName.ProductName.YourApplication"), dependency);
    EXPECT_GT(xml.find("Microsoft.Windows.Common-Controls"), dependency);
}

TEST_F(Resources, ManifestAsksForTheUtf8CodePage)
{
#ifdef OSTREVANE_SYSTEM_CODE_PAGE
    GTEST_SKIP() << "this build runs in the system's code page";
#endif
    std::vector<BYTE> bytes = Resource(RT_MANIFEST, MAKEINTRESOURCEA(1), kEnglishUs);
    std::string xml(bytes.begin(), bytes.end());
    size_t application = xml.find("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">");
    size_t settings = xml.find("<windowsSettings>");
    size_t codePage = xml.find("<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">"
                               "UTF-8</activeCodePage>");
    ASSERT_NE(std::string::npos, application) << xml;
    ASSERT_NE(std::string::npos, codePage) << xml;
    // Rising offsets show the nesting. If the opening settings tag were missing, its npos would
    // pass here and fail on the next line.
    EXPECT_LT(application, settings);
    EXPECT_LT(settings, codePage);
    EXPECT_LT(codePage, xml.find("</windowsSettings>"));
    EXPECT_LT(xml.find("</windowsSettings>"), xml.find("</application>"));
}

// From an opening tag, given whole, to the closing tag of that name: empty
// when either is missing.
std::string Element(const std::string &xml, const std::string &opening, const std::string &name)
{
    size_t start = xml.find(opening);
    if (start == std::string::npos)
        return "";
    // Searching from the opening tag passes over earlier closing tags of the same name. The result
    // keeps the opening tag and stops just before the closing one.
    size_t end = xml.find("</" + name + ">", start);
    return end == std::string::npos ? "" : xml.substr(start, end - start);
}

TEST_F(Resources, ManifestDeclaresDpiAndLevel)
{
    std::vector<BYTE> bytes = Resource(RT_MANIFEST, MAKEINTRESOURCEA(1), kEnglishUs);
    std::string xml(bytes.begin(), bytes.end());

    // Narrowing step by step means a setting found elsewhere in the manifest doesn't count. If an
    // outer element is missing, the empty string passes through the inner call and the checks
    // below fail.
    std::string settings = Element(Element(xml, "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">",
                                           "application"),
                                   "<windowsSettings>", "windowsSettings");
    EXPECT_NE(std::string::npos,
              settings.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">"
                            "true</dpiAware>"))
        << xml;
    EXPECT_NE(std::string::npos,
              settings.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                            "system</dpiAwareness>"))
        << xml;

    struct System {
        const char *name;
        const char *id;
    };
    const System systems[] = {
        {"Windows Vista", "{e2011457-1546-43c5-a5fe-008deee3d3f0}"},
        {"Windows 7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
        {"Windows 8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
        {"Windows 8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
        {"Windows 10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
    };
    // The manifest has two kinds of application element; this one has no namespace of its own and
    // is sought only inside the compatibility section.
    std::string supported =
        Element(Element(xml, "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">", "compatibility"),
                "<application>", "application");
    for (const System &system : systems)
        EXPECT_NE(std::string::npos, supported.find(std::string("<supportedOS Id=\"") + system.id + "\"/>"))
            << system.name;

    std::string privileges = Element(
        Element(Element(xml, "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">", "trustInfo"), "<security>",
                "security"),
        "<requestedPrivileges>", "requestedPrivileges");
    EXPECT_NE(std::string::npos,
              privileges.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"))
        << xml;
}

// Without the setting the program runs in the system's code page: on the
// test shape that sets a Japanese locale, 932, whose characters take one or
// two bytes.
TEST(CodePage, SystemsOwnWithoutTheSetting)
{
#ifdef OSTREVANE_SYSTEM_CODE_PAGE
    // GetACP answers for the calling process, so this tests the code page of the test binary
    // itself.
    EXPECT_NE(static_cast<UINT>(CP_UTF8), GetACP());
    const char *language = std::getenv("LANG");
    // Only the first five characters count, so a suffix such as an encoding doesn't matter; an
    // unset LANG skips the check.
    if (language && std::string(language).compare(0, 5, "ja_JP") == 0) {
        EXPECT_EQ(932u, GetACP());
    }
#else
    EXPECT_EQ(static_cast<UINT>(CP_UTF8), GetACP());
#endif
}

// The version resource as Explorer reads it, against the project's version.
TEST(Version, ReadBackFromTheBuiltProgram)
{
    std::string path = ChildProcess::BesideTests("Ostrevane.exe");
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_NE(0u, size) << path;
    std::vector<BYTE> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The root query yields a pointer into data, not a copy, so data must outlive it.
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void **>(&fixed), &length));
    char numbers[32];
    // Each DWORD packs two 16-bit parts: 0x00010002 and 0x00030000 print as 1.2.3. The fourth part
    // is left out of the text but is still compared with the product version below.
    wsprintfA(numbers, "%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
              HIWORD(fixed->dwFileVersionLS));
    EXPECT_STREQ(OSTREVANE_VERSION_TEXT, numbers) << "file version";
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);

    struct Value {
        const char *name;
        const char *expected;
    };
    const Value values[] = {
        {"FileVersion", OSTREVANE_VERSION_TEXT},
        {"ProductVersion", OSTREVANE_VERSION_TEXT},
        {"FileDescription", "Ostrevane process list"},
        {"ProductName", "Ostrevane"},
        {"OriginalFilename", "Ostrevane.exe"},
        {"InternalName", "Ostrevane"},
    };
    for (const Value &value : values) {
        // The key is the language in hex, 0409, followed by code page 04B0, which is 1200,
        // Unicode.
        std::string query = std::string("\\StringFileInfo\\040904B0\\") + value.name;
        char *text = nullptr;
        // A missing value ends the test here, while a wrong one is reported and the loop goes on.
        ASSERT_TRUE(VerQueryValueA(data.data(), query.c_str(), reinterpret_cast<void **>(&text), &length)) << value.name;
        EXPECT_STREQ(value.expected, text) << value.name;
    }
}

// One entry stands for one language of one resource, so a resource stored in two languages appears
// twice.
struct FoundResource {
    std::string name;
    WORD language;
};

BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR name, WORD language, LONG_PTR found)
{
    // A name is either a small integer carried in the pointer or a real string. ID 1 becomes "1";
    // reading it as text would dereference address 1.
    std::string id = IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<ULONG_PTR>(name)) : name;
    reinterpret_cast<std::vector<FoundResource> *>(found)->push_back(FoundResource{id, language});
    return TRUE;
}

BOOL CALLBACK CollectNames(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR found)
{
    EnumResourceLanguagesA(module, type, name, CollectLanguage, found);
    // Returning TRUE keeps the enumeration going; FALSE would stop it after the first name.
    return TRUE;
}

BOOL CALLBACK CollectTypes(HMODULE module, LPSTR type, LONG_PTR found)
{
    EnumResourceNamesA(module, type, CollectNames, found);
    return TRUE;
}

TEST_F(Resources, AllUnderEnglishUnitedStates)
{
    std::vector<FoundResource> found;
    EnumResourceTypesA(module_, CollectTypes, reinterpret_cast<LONG_PTR>(&found));
    // An extra resource fails this count, and so does a second language for an existing one.
    ASSERT_EQ(3u, found.size()) << "the dialog, the manifest and the version";
    for (const FoundResource &resource : found)
        EXPECT_EQ(1033, resource.language) << resource.name;
}

} // namespace

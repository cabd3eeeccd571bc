#include "process/cell_text.h"
#include "process/highlight.h"
#include "tests/support/child_process.h"
#include "tests/support/process_list_fixture.h"
#include "tests/support/scripted_processes.h"

#include "tests/support/text.h"

#include <cstring>
#include <string>

namespace {

using Cells = ProcessList;

TEST_F(Cells, RealChildShowsNameParentAndPath)
{
    ChildProcess child;
    ASSERT_TRUE(child.StartIdle());
    // Must follow the start: a table filled earlier has no row for the child, and RowOf would give
    // -1.
    RefreshProcessTable();
    int row = RowOf(child.pid());
    ASSERT_GE(row, 0);

    EXPECT_EQ("idle_child.exe", CellText(row, kColumnImageName));
    // The test program starts the child itself, so its own identifier is the expected parent.
    EXPECT_EQ(std::to_string(GetCurrentProcessId()), CellText(row, kColumnParentId));
    EXPECT_EQ(std::to_string(child.pid()), CellText(row, kColumnProcessId));
    EXPECT_EQ(child.reportedPath(), CellText(row, kColumnPath));
}

// A system process's path, whichever way it can be read: a 32-bit program on
// 64-bit Windows cannot list a 64-bit process's modules and asks for its image
// name instead; elsewhere the module list gives it.
TEST_F(Cells, SystemProcessShowsItsPath)
{
    RefreshProcessTable();
    // Stays -1 when no name matches, and the assertion below then stops the test before RowAt is
    // asked for that row.
    int row = -1;
    int index = 0;
    for (const PROCESSENTRY32 &entry : ProcessTable) {
        if (lstrcmpiA(entry.szExeFile, "services.exe") == 0)
            row = index;
        ++index;
    }
    ASSERT_GE(row, 0) << "Wine's services.exe runs in every prefix";

    DWORD processId = ProcessTable.RowAt(row)->th32ProcessID;
    HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    // A snapshot that fails is INVALID_HANDLE_VALUE, not null, so a comparison with null would
    // count the failure as a readable list.
    bool listable = modules != INVALID_HANDLE_VALUE;
    if (listable)
        CloseHandle(modules);
    BOOL thirtyTwoOnSixtyFour = FALSE;
    // Gives TRUE for a 32-bit program on 64-bit Windows, where the module snapshot is expected to
    // fail; the two flags must therefore be opposites.
    IsWow64Process(GetCurrentProcess(), &thirtyTwoOnSixtyFour);
    EXPECT_EQ(!thirtyTwoOnSixtyFour, listable) << "which way of reading the path this shape of Windows takes";

    EXPECT_EQ("c:\\windows\\system32\\services.exe", Lower(CellText(row, kColumnPath)));
}

const std::string kLongName = std::string(255, 'n') + ".exe";
// A module path that fills its array of MAX_PATH bytes with the terminator:
// its file name, which the array may have cut, is the start of the image's.
const std::string kFullArrayPath = "C:\\pp\\" + kLongName.substr(0, MAX_PATH - 1 - 6);
const std::string kCyrillicLetter = "\xD0\xAF"; // Я in UTF-8
const std::string kCyrillicName = kCyrillicLetter + kCyrillicLetter + ".exe";

ScriptedSnapshot CellCaseSnapshot()
{
    ScriptedProcess system = Scripted(4, 0, "System");
    system.modulePath = "C:\\Windows\\system32\\ntoskrnl.exe";
    ScriptedProcess locked = Scripted(1200, 4, "locked.exe");
    ScriptedProcess imageOnly = Scripted(1300, 4, "wide.exe");
    imageOnly.imagePath = "C:\\Program Files\\wide\\wide.exe";
    ScriptedProcess both = Scripted(1400, 1300, "both.exe");
    both.modulePath = "C:\\from\\modules\\both.exe";
    both.imagePath = "C:\\from\\image\\both.exe";
    ScriptedProcess longName = Scripted(1500, 4, kLongName);
    longName.modulePath = kFullArrayPath;
    ScriptedProcess huge = Scripted(0xFFFFFFFCu, 0x80000000u, "huge.exe");
    // A module snapshot of identifier 0 lists the caller's own modules.
    ScriptedProcess idle = Scripted(0, 0, "[System Process]");
    idle.modulePath = "C:\\Tools\\Ostrevane.exe";
    ScriptedProcess cyrillic = Scripted(1600, 4, kCyrillicName);
    cyrillic.modulePath = "C:\\" + kCyrillicName;
    return ScriptedSnapshot::Of({system, locked, imageOnly, both, longName, huge, idle, cyrillic});
}

struct CellCase {
    int row;
    int column;
    std::string expected;
    const char *what;
};

TEST_F(Cells, ScriptedCellsReadBackThroughList)
{
    ScriptedProcessServices script(CellCaseSnapshot());
    RefreshProcessTable();
    ASSERT_EQ(8, ItemCount());

    const CellCase cases[] = {
        {0, 0, "System", "name as the snapshot gave it"},
        {0, 1, "0", "parent 0"},
        {0, 2, "4", "pid 4"},
        {0, 3, "C:\\Windows\\system32\\ntoskrnl.exe", "path from the module list"},
        {1, 0, "locked.exe", "unreadable process keeps its name"},
        {1, 1, "4", "unreadable process keeps its parent"},
        {1, 2, "1200", "unreadable process keeps its pid"},
        {1, 3, "", "neither module list nor image name: empty path"},
        {2, 3, "C:\\Program Files\\wide\\wide.exe", "no module list: the image name"},
        {3, 3, "C:\\from\\modules\\both.exe", "the module list wins where it can be read"},
        {4, 0, kLongName, "a 259-character name whole"},
        {4, 3, kFullArrayPath, "a 259-character path whole"},
        {5, 1, "-2147483648", "identifiers in signed decimal"},
        {5, 2, "-4", "identifiers in signed decimal"},
        {6, 0, "[System Process]", "the idle process"},
        {6, 3, "", "identifier 0 has no path, not this program's"},
        {8, 0, "", "row N of N rows"},
        {8, 2, "", "row N of N rows"},
        {0, 4, "", "column 4"},
        {0, -1, "", "column -1"},
    };
    for (const CellCase &c : cases)
        EXPECT_EQ(c.expected, CellText(c.row, c.column)) << "row " << c.row << ", column " << c.column << ": " << c.what;
}

TEST_F(Cells, SmallBufferCutsEveryColumn)
{
    ScriptedProcessServices script(CellCaseSnapshot());
    RefreshProcessTable();

    EXPECT_EQ(kLongName.substr(0, 9), CellText(4, kColumnImageName, 10));
    EXPECT_EQ("C:\\pp\\", CellText(4, kColumnPath, 7));
    EXPECT_EQ("12", CellText(1, kColumnProcessId, 3));
    EXPECT_EQ("-2", CellText(5, kColumnParentId, 3));
}

// Requests made straight to GetCellText, with guard bytes around the buffer.
struct BufferCase {
    int row;
    int column;
    UINT mask;
    int cchTextMax;
    const char *expected; // what the buffer holds afterwards
    const char *what;
};

TEST_F(Cells, NeverWritesPastTheBuffer)
{
    // The cuts expected in row 7 count D0 AF as one character, which another code page need not
    // do.
    if (GetACP() != CP_UTF8)
        GTEST_SKIP() << "texts in UTF-8 only where the manifest's setting holds";
    ScriptedProcessServices script(CellCaseSnapshot());
    RefreshProcessTable();

    // Row 7's path is three bytes of "C:\" and then two bytes a letter. Room for 5 leaves four
    // bytes for text, which would split the first letter, so it is dropped; room for 6 takes it
    // whole.
    const BufferCase cases[] = {
        {0, 3, LVIF_TEXT, 4, "C:\\", "cut and terminated"},
        {0, 3, LVIF_TEXT, 1, "", "room for the terminator only"},
        {0, 3, LVIF_TEXT, 0, "#######", "no room: nothing written"},
        {0, 3, LVIF_TEXT, -5, "#######", "negative room: nothing written"},
        {1, 2, LVIF_TEXT, 3, "12", "a number cut"},
        {1, 2, LVIF_TEXT, 5, "1200", "a number that just fits"},
        {0, 2, LVIF_STATE, 8, "#######", "no LVIF_TEXT: nothing"},
        {0, 3, LVIF_IMAGE, 8, "#######", "no LVIF_TEXT: no path either"},
        {7, 3, LVIF_TEXT, 5, "C:\\", "a path cut between characters"},
        {7, 3, LVIF_TEXT, 6, "C:\\\xD0\xAF", "a path cut after a whole character"},
        {8, 0, LVIF_TEXT, 8, "#######", "row N of N rows"},
        {-1, 0, LVIF_TEXT, 8, "#######", "row -1"},
        {0, 4, LVIF_TEXT, 8, "#######", "column 4"},
        {0, -1, LVIF_TEXT, 8, "#######", "column -1"},
    };
    for (const BufferCase &c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        // An untouched buffer thus reads as seven # signs. The largest room in the cases is 8, so
        // bytes 8 to 15 lie beyond it and serve as guards.
        buffer[7] = '\0';
        NMLVDISPINFOA request = {};
        request.hdr.code = LVN_GETDISPINFOA;
        request.item.mask = c.mask;
        request.item.iItem = c.row;
        request.item.iSubItem = c.column;
        request.item.pszText = buffer;
        request.item.cchTextMax = c.cchTextMax;
        GetCellText(&request);
        // Holds for these cases because none asks for the name of an existing row, which is
        // answered by changing pszText.
        EXPECT_EQ(buffer, request.item.pszText) << c.what;
        EXPECT_STREQ(c.expected, buffer) << c.what;
        for (size_t i = 8; i < sizeof buffer; ++i)
            EXPECT_EQ('#', buffer[i]) << c.what << ": byte " << i;
    }
}

TEST_F(Cells, NameByPointerOnlyWhenTextIsAsked)
{
    ScriptedProcessServices script(CellCaseSnapshot());
    RefreshProcessTable();

    // Too small for "System", so reading the whole name back proves that the request was pointed
    // elsewhere.
    char buffer[4] = "##";
    NMLVDISPINFOA request = {};
    request.item.mask = LVIF_TEXT;
    request.item.iItem = 0;
    request.item.iSubItem = kColumnImageName;
    request.item.pszText = buffer;
    request.item.cchTextMax = sizeof buffer;
    GetCellText(&request);
    EXPECT_STREQ("System", request.item.pszText);
    EXPECT_EQ(ProcessTable.front().szExeFile, request.item.pszText) << "points into the table, nothing copied";

    request.item.mask = LVIF_STATE;
    // The first call moved this pointer into the table; without the reset the last check would
    // fail even when nothing is written.
    request.item.pszText = buffer;
    GetCellText(&request);
    EXPECT_EQ(buffer, request.item.pszText);
}

// The system's conversion may fill the whole name or path array with no
// terminator; the row ends within it, between characters.
// A name that fills its array is cut between characters; a module path that
// fills its array may have been cut, so the path comes whole from the image
// name, or not at all.
TEST_F(Cells, FullArraysAreCutBetweenCharacters)
{
    if (GetACP() != CP_UTF8)
        GTEST_SKIP() << "texts in UTF-8 only where the manifest's setting holds";
    std::string cyrillic;
    // 130 letters of two bytes make 260 bytes, exactly MAX_PATH, leaving no place for a
    // terminator.
    for (int i = 0; i < MAX_PATH / 2; ++i)
        cyrillic += kCyrillicLetter;
    ScriptedProcess ascii = Scripted(1000, 4, std::string(MAX_PATH, 'n'));
    ascii.modulePath = std::string(MAX_PATH, 'p');
    ascii.imagePath = "C:\\" + std::string(300, 'p');
    ScriptedProcess wide = Scripted(1004, 4, cyrillic);
    wide.modulePath = cyrillic;
    wide.imagePath = "C:\\" + cyrillic + "\\" + cyrillic;
    ScriptedProcess unreadable = Scripted(1008, 4, "cut.exe");
    // This record has no image path to fall back on, so its full module path must give an empty
    // cell.
    unreadable.modulePath = std::string(MAX_PATH, 'q');
    ScriptedProcessServices script(ScriptedSnapshot::Of({ascii, wide, unreadable}));
    RefreshProcessTable();

    // 258 bytes: a 259th would fit before the terminator but would be half a letter. The ASCII
    // name keeps all 259.
    std::string cyrillicCut = cyrillic.substr(0, cyrillic.size() - kCyrillicLetter.size());
    EXPECT_EQ(std::string(MAX_PATH - 1, 'n'), ProcessTable.RowAt(0)->szExeFile);
    EXPECT_EQ(cyrillicCut, ProcessTable.RowAt(1)->szExeFile);
    // Room for 4096, so that the reading buffer does not itself cut the 303-character path.
    EXPECT_EQ(ascii.imagePath, CellText(0, kColumnPath, 4096));
    EXPECT_EQ(wide.imagePath, CellText(1, kColumnPath, 4096));
    EXPECT_EQ("", CellText(2, kColumnPath, 4096)) << "a cut path does not show as if whole";
}

// A name the record's array cut is read whole from the image, even while the
// process's creation time cannot be read (a scripted identifier with no real
// process behind it has none).
TEST_F(Cells, LongNameWholeWithoutTime)
{
    const std::string name = std::string(300, 'n') + ".exe";
    ScriptedProcess longName = Scripted(kNoSuchProcess, 4, name);
    // The 304-character name cannot fit the record's array, so the expected text can come whole
    // only from the end of this path.
    longName.imagePath = "C:\\Tools\\" + name;
    ScriptedProcessServices script(ScriptedSnapshot::Of({longName}));
    RefreshProcessTable();
    EXPECT_EQ(name, CellText(0, kColumnImageName, 4096));
}

// A process whose file name is outside every single-byte code page: the list
// shows its name and path as they are.
TEST_F(Cells, CyrillicNamedChildShowsAsItIs)
{
    const std::wstring name = L"\u041f\u0440\u0438\u0432\u0435\u0442.exe"; // Привет.exe
    ChildProcess child;
    ASSERT_TRUE(child.StartIdleAs(name));
    RefreshProcessTable();
    int row = RowOf(child.pid());
    ASSERT_GE(row, 0);

    // Compared as UTF-16, since the active code page may have no form for these letters.
    EXPECT_EQ(name, ListCellTextW(list_, row, kColumnImageName));
    EXPECT_EQ(child.copyPath().substr(4), ListCellTextW(list_, row, kColumnPath)); // without the \\?\ prefix
}


// A row of a name longer than the record's array, highlighted after another
// program took its identifier: the newcomer's time cannot be read, but its
// image can, and names another program; the row keeps the name it showed.
TEST_F(Cells, LongNameStaysWhenAnotherProgramTakesItsIdentifier)
{
    const std::string name = std::string(300, 'n') + ".exe";
    ScriptedProcess longName = Scripted(kNoSuchProcess, 4, name);
    longName.imagePath = "C:\\Tools\\" + name;
    longName.created = 132500000000000000ull;
    ScriptedProcess first = Scripted(kNoSuchProcess - 4, 4, "first.exe");
    ScriptedProcessServices script(ScriptedSnapshot::Of({first, longName}));
    RefreshProcessTable();
    ASSERT_EQ(name, CellText(1, kColumnImageName, 4096));

    // The walks fail before its record from then on, so the row stays.
    ScriptedProcess other = Scripted(kNoSuchProcess, 4, "updater.exe");
    other.imagePath = "C:\\Tools\\updater.exe";
    script.Script(ScriptedSnapshot::FailsPartway({first, other}, 1, ERROR_ACCESS_DENIED));
    RefreshProcessTable();
    SelectRows({1});
    NoteListItemChanged(list_, LVIS_SELECTED); // as the page is told

    EXPECT_EQ(name, CellText(1, kColumnImageName, 4096));
}

} // namespace

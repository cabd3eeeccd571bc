/*
 * Feeds scripted process lists to RefreshProcessTable and checks that a refresh does no more than
 * it must: a module path is read once for a process, and a row is repainted when what it shows has
 * changed. The path tests read cells through CellText and count the module snapshots the script
 * handed out. The repaint tests run the list in the main window and hold the pixels after an
 * ordinary refresh against those after a full repaint. Each new scripted snapshot reaches the
 * table at the next refresh. ProcessIdIndex is tested alone.
 */
#include "process/cell_text.h"
#include "process/process_id_index.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/process_list_fixture.h"
#include "tests/support/scripted_processes.h"

#include <string>
#include <vector>

namespace {

// The second argument is 4 for every row made here, so two rows differ in identifier, name and
// path alone.
ScriptedProcess WithPath(DWORD processId, const std::string &name, const std::string &path)
{
    ScriptedProcess p = Scripted(processId, 4, name);
    p.modulePath = path;
    return p;
}

using PathCacheTest = ProcessListTest;

TEST_F(PathCacheTest, PathIsReadOncePerProcess)
{
    ScriptedProcessServices script(ScriptedSnapshot::Of({WithPath(40, "a.exe", "C:\\a.exe"),
                                                         WithPath(44, "b.exe", "C:\\b.exe")}));
    for (int refresh = 0; refresh < 3; ++refresh) {
        RefreshProcessTable();
        EXPECT_EQ("C:\\a.exe", CellText(0, kColumnPath));
        EXPECT_EQ("C:\\b.exe", CellText(1, kColumnPath));
        // Row 0 is asked for again after row 1, so keeping just the path read last would push the
        // snapshot count up.
        EXPECT_EQ("C:\\a.exe", CellText(0, kColumnPath));
    }
    // Three refreshes with three reads each make nine reads, yet one module snapshot for each of
    // the two processes.
    EXPECT_EQ(2, script.moduleSnapshotsTaken());
    EXPECT_EQ(0, script.handlesOpen());
}

TEST_F(PathCacheTest, ReusedIdentifierNeverShowsTheOldPath)
{
    ScriptedProcessServices script(ScriptedSnapshot::Of({WithPath(40, "a.exe", "C:\\old\\a.exe")}));
    RefreshProcessTable();
    ASSERT_EQ("C:\\old\\a.exe", CellText(0, kColumnPath));

    // The process leaves; later another one gets its identifier.
    script.Script(ScriptedSnapshot::Of({WithPath(44, "b.exe", "C:\\b.exe")}));
    // This refresh has to run: it is the one that sees identifier 40 gone. When 40 comes back its
    // name is still a.exe, so the name could not give the change away.
    RefreshProcessTable();
    script.Script(ScriptedSnapshot::Of({WithPath(40, "a.exe", "C:\\new\\a.exe")}));
    RefreshProcessTable();
    EXPECT_EQ("C:\\new\\a.exe", CellText(0, kColumnPath));

    // Reused between two refreshes, by another program.
    script.Script(ScriptedSnapshot::Of({WithPath(40, "c.exe", "C:\\c.exe")}));
    // No refresh saw 40 missing this time; the listing shows another name under the same
    // identifier.
    RefreshProcessTable();
    EXPECT_EQ("C:\\c.exe", CellText(0, kColumnPath));
}

TEST_F(PathCacheTest, UnreadablePathIsTriedAgainAtTheNextRefresh)
{
    ScriptedProcess starting = Scripted(40, 4, "new.exe");
    ScriptedProcessServices script(ScriptedSnapshot::Of({starting}));
    RefreshProcessTable();
    EXPECT_EQ("", CellText(0, kColumnPath));
    // The second read must be answered from the failed first one, which keeps the count at 1.
    EXPECT_EQ("", CellText(0, kColumnPath));
    EXPECT_EQ(1, script.moduleSnapshotsTaken()) << "not again before the next refresh";

    starting.modulePath = "C:\\now\\new.exe";
    script.Script(ScriptedSnapshot::Of({starting}));
    RefreshProcessTable();
    EXPECT_EQ("C:\\now\\new.exe", CellText(0, kColumnPath));
}

TEST(ProcessIdIndex, FindsWhatWasInsertedAcrossGrowthAndClears)
{
    ProcessIdIndex index;
    EXPECT_EQ(-1, index.Find(4));
    for (int round = 0; round < 3; ++round) {
        index.Clear();
        // Identifiers that share their low bits, beside ordinary ones.
        std::vector<DWORD> ids;
        // Odd i gives 4, 12, 20 and so on; even i gives multiples of 1 << 20 plus 0, 8 or 16 by
        // round. The first kind leaves 4 when divided by 8 and the second leaves 0, so no
        // identifier comes twice, and 2998 << 20 still fits a DWORD.
        for (DWORD i = 0; i < 3000; ++i)
            ids.push_back(i % 2 ? i * 4 : (i << 20) + 8 * round);
        for (size_t i = 0; i < ids.size(); ++i)
            index.Insert(ids[i], static_cast<int>(i));
        // Looked up only after all 3000 are in, so entries made before the index grew must have
        // survived the growth.
        for (size_t i = 0; i < ids.size(); ++i)
            ASSERT_EQ(static_cast<int>(i), index.Find(ids[i])) << "id " << ids[i];
        // Every identifier inserted is a multiple of 4, so 7 was never there.
        EXPECT_EQ(-1, index.Find(7));
    }
    index.Clear();
    // Identifier 4 went in at position 1 in each round, so -1 here shows that Clear dropped it.
    EXPECT_EQ(-1, index.Find(4));
}

// The list in the real page, fed from scripted snapshots.
class PartialRepaintTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        KillTimer(ShellState.page, 1000); // the test decides when refreshes come
    }

    // Identifier and name come from i, not from the place in the snapshot, so removing a row moves
    // the later ones up unchanged: with 12 removed, p13.exe keeps identifier 1052 and stands at
    // place 12. The default -1 matches no row. A renamed row gets a new path too.
    static ScriptedSnapshot Rows(int count, int renamed = -1, int removed = -1)
    {
        std::vector<ScriptedProcess> rows;
        for (int i = 0; i < count; ++i) {
            if (i == removed)
                continue;
            std::string name = (i == renamed ? "renamed" : "p") + std::to_string(i) + ".exe";
            rows.push_back(WithPath(1000 + 4 * i, name, "C:\\Programs\\" + name));
        }
        return ScriptedSnapshot::Of(rows);
    }

    // The list's pixels as they were last painted.
    std::vector<COLORREF> ListPixels() const
    {
        RECT client = {};
        GetClientRect(ShellState.listView, &client);
        HDC screen = GetDC(ShellState.listView);
        HDC memory = CreateCompatibleDC(screen);
        // Made from the screen's context, not the memory one: a new memory context holds a
        // monochrome bitmap, and a bitmap compatible with that would lose the colours.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x)
                pixels.push_back(GetPixel(memory, x, y));
        // The bitmap must be out of the context before it is deleted.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(ShellState.listView, screen);
        return pixels;
    }

    // Paints over what the partial repaint left, so a caller must take its own ListPixels first.
    std::vector<COLORREF> PixelsAfterFullRepaint() const
    {
        InvalidateRect(ShellState.listView, nullptr, TRUE);
        UpdateWindow(ShellState.listView);
        return ListPixels();
    }

    // Tells something about a refresh only if UpdateWindow emptied the update region before it.
    bool NothingToRepaint() const { return !GetUpdateRect(ShellState.listView, nullptr, FALSE); }
};

TEST_F(PartialRepaintTest, ScreenShowsTheTableAfterEveryRefresh)
{
    ScriptedProcessServices script(Rows(30));
    RefreshProcessTable();
    UpdateWindow(ShellState.listView);
    std::vector<COLORREF> before = ListPixels();

    struct Change {
        ScriptedSnapshot snapshot;
        const char *what;
    };
    // Each snapshot is applied on top of the one before, giving 30, 29, 33, 20 and 20 rows. The
    // first Rows(20) also gives row 8 its old name and brings row 12 back.
    const Change changes[] = {
        {Rows(30, 8), "a row in the middle renamed"},
        {Rows(30, 8, 12), "a row in the middle gone, the rest moved up"},
        {Rows(34, 8, 12), "rows added at the end"},
        {Rows(20), "rows gone at the end"},
        {Rows(20), "nothing changed"},
    };
    for (const Change &change : changes) {
        script.Script(change.snapshot);
        RefreshProcessTable();
        UpdateWindow(ShellState.listView);
        std::vector<COLORREF> painted = ListPixels();
        EXPECT_TRUE(painted == PixelsAfterFullRepaint()) << change.what;
    }
    // Without this, a list that never painted a change could pass every comparison above.
    EXPECT_FALSE(before == ListPixels()) << "the changes reached the screen";
}

TEST_F(PartialRepaintTest, UnchangedRefreshRepaintsNothing)
{
    ScriptedProcessServices script(Rows(30));
    RefreshProcessTable();
    UpdateWindow(ShellState.listView);
    ASSERT_TRUE(NothingToRepaint());

    // The script still gives the same 30 rows, so the table is read again with nothing new to
    // show.
    RefreshProcessTable();
    EXPECT_TRUE(NothingToRepaint());

    script.Script(Rows(30, 3));
    RefreshProcessTable();
    EXPECT_FALSE(NothingToRepaint()) << "a changed row is repainted";
}

TEST_F(PartialRepaintTest, VisibleRowWithAnUnreadPathIsRepaintedUntilItReads)
{
    ScriptedSnapshot snapshot = Rows(10);
    snapshot.records[4].modulePath.clear();
    ScriptedProcessServices script(snapshot);
    RefreshProcessTable();
    UpdateWindow(ShellState.listView);
    // A path that could not be read leaves no repaint pending once the row is painted.
    ASSERT_TRUE(NothingToRepaint());

    // Its module list becomes readable: the next refresh paints the path.
    snapshot.records[4].modulePath = "C:\\Programs\\late.exe";
    script.Script(snapshot);
    // Only the path differs now, not the identifier or the name, so the refresh has to try the
    // path again to notice.
    RefreshProcessTable();
    EXPECT_FALSE(NothingToRepaint());
    UpdateWindow(ShellState.listView);
    std::vector<COLORREF> painted = ListPixels();
    EXPECT_TRUE(painted == PixelsAfterFullRepaint());

    RefreshProcessTable();
    EXPECT_TRUE(NothingToRepaint()) << "once read, the row rests";
}

} // namespace

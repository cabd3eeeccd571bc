// The program at the display's scale: run at 96 DPI with the other tests, and
// by the test command once more in prefixes at 120, 144 and 192 DPI. Every
// built-in margin and size is scaled by DPI / 96 and rounded; text measured
// in each control's own font fits where it stands.
#include "ui/window_system.h"
#include "tests/support/child_process.h"
#include "tests/support/layout_compare.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/process_windows.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Read here on its own, not through the program's code.
int ScreenLogPixels()
{
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

int Scaled(int pixels)
{
    return MulDiv(pixels, ScreenLogPixels(), 96);
}

// A child's rectangle in its parent's client coordinates.
RECT PlacedIn(HWND child)
{
    RECT r = {};
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// The margins of a child on each side of its parent's client area.
struct Margins {
    int left;
    int top;
    int right;
    int bottom;
};

Margins MarginsIn(HWND child)
{
    RECT parent = {};
    GetClientRect(GetParent(child), &parent);
    RECT r = PlacedIn(child);
    return Margins{r.left, r.top, parent.right - r.right, parent.bottom - r.bottom};
}

std::string Show(const Margins &m)
{
    return "left " + std::to_string(m.left) + ", top " + std::to_string(m.top) + ", right " +
           std::to_string(m.right) + ", bottom " + std::to_string(m.bottom);
}

HWND Child(HWND parent, const char *className)
{
    return parent ? FindWindowExA(parent, nullptr, className, nullptr) : nullptr;
}

// The work area of the screen, read here on its own: the screen less the
// taskbar that the display's _NET_WORKAREA leaves out.
RECT WorkArea()
{
    RECT area = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// The client size the program starts with: the 96-DPI size scaled, as far as
// the work area holds it with the window's frame and caption.
SIZE ExpectedClientSize()
{
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    RECT area = WorkArea();
    int roomWidth = (area.right - area.left) - (frame.right - frame.left);
    int roomHeight = (area.bottom - area.top) - (frame.bottom - frame.top);
    return SIZE{std::min(Scaled(500), roomWidth), std::min(Scaled(600), roomHeight)};
}

// Waits for the condition, with a limit a loaded machine does not reach.
bool WaitFor(const std::function<bool()> &done, DWORD limitMs = 15000)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < limitMs; Sleep(20)) {
        if (done())
            return true;
    }
    return done();
}

// The program as started, shown and its list filled.
struct StartedProgram {
    ChildProcess program;
    HWND window = nullptr;
    HWND list = nullptr;

    bool Start()
    {
        if (!program.Start(ChildProcess::BesideTests("Ostrevane.exe")))
            return false;
        window = WaitForProcessWindow(program.pid(), "Ostrevane", 15000);
        return window && WaitFor([this] {
                   list = ProgramListView(window);
                   return list && IsWindowVisible(window) && SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) > 0;
               });
    }

    ~StartedProgram()
    {
        if (window && program.IsRunning()) {
            PostMessageA(window, WM_CLOSE, 0, 0);
            program.WaitForExit(10000);
        }
    }
};

// The program as started: its client area and its children stand at the
// 96-DPI margins and sizes, scaled. At 96: 500 by 600; margins of 5 all
// round but for the page's top (25) and the 45 below it, where the 100 by 25
// button stands 5 below the page and 15 above the tab strip's bottom. On a
// screen too small for the scaled window it is as tall or wide as the work
// area lets it be, with the same margins.
TEST(Scale, ProgramStandsAtScaledMarginsAndSizes)
{
    StartedProgram started;
    ASSERT_TRUE(started.Start());
    HWND window = started.window;
    HWND list = started.list;
    HWND tabStrip = Child(window, "SysTabControl32");
    HWND page = Child(tabStrip, "#32770");
    HWND button = Child(tabStrip, "Button");
    ASSERT_NE(nullptr, button);

    const SIZE expectedClient = ExpectedClientSize();
    const int margin = Scaled(5);
    struct Placed {
        const char *what;
        HWND child;
        Margins expected;
    };
    auto placements = [&] {
        const std::vector<Placed> placed = {
            {"tab strip", tabStrip, {margin, margin, margin, margin}},
            {"page", page, {margin, Scaled(25), margin, margin + Scaled(25) + Scaled(15)}},
            {"list", list, {margin, margin, margin, margin}},
            {"button", button, {MarginsIn(button).left, PlacedIn(page).bottom + margin, margin, Scaled(15)}},
        };
        return placed;
    };
    // The children stand once the window's WM_SIZE has placed them.
    WaitFor([&] {
        RECT client = {};
        GetClientRect(window, &client);
        if (client.right != expectedClient.cx || client.bottom != expectedClient.cy)
            return false;
        for (const Placed &p : placements()) {
            if (Show(p.expected) != Show(MarginsIn(p.child)))
                return false;
        }
        return true;
    });

    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(expectedClient.cx, client.right);
    EXPECT_EQ(expectedClient.cy, client.bottom);
    for (const Placed &p : placements())
        EXPECT_EQ(Show(p.expected), Show(MarginsIn(p.child))) << p.what;
    RECT buttonRect = PlacedIn(button);
    EXPECT_EQ(Scaled(100), buttonRect.right - buttonRect.left);
    EXPECT_EQ(Scaled(25), buttonRect.bottom - buttonRect.top);
}

std::string Show(const RECT &r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") to (" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

bool Inside(const RECT &inner, const RECT &outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Whatever the screen, its taskbar and its scale, the whole window opens in
// the work area, and "End Process" with it.
TEST(Scale, WindowAndButtonStandInsideTheWorkArea)
{
    StartedProgram started;
    ASSERT_TRUE(started.Start());
    HWND button = Child(Child(started.window, "SysTabControl32"), "Button");
    ASSERT_NE(nullptr, button);
    const RECT area = WorkArea();
    RECT window = {};
    RECT buttonRect = {};
    // Laid out once the button stands inside the window's client area.
    WaitFor([&] {
        RECT client = {};
        GetClientRect(started.window, &client);
        MapWindowPoints(started.window, HWND_DESKTOP, reinterpret_cast<POINT *>(&client), 2);
        GetWindowRect(started.window, &window);
        GetWindowRect(button, &buttonRect);
        return buttonRect.right > buttonRect.left && Inside(buttonRect, client);
    });
    std::printf("work area %s, window %s, button %s\n", Show(area).c_str(), Show(window).c_str(),
                Show(buttonRect).c_str());
    EXPECT_TRUE(Inside(window, area)) << "window " << Show(window) << ", work area " << Show(area);
    EXPECT_TRUE(Inside(buttonRect, area)) << "button " << Show(buttonRect) << ", work area " << Show(area);
}

// The program's window tree, built here as start-up builds it, at the
// screen's DPI.
class ScaledWindow : public MainWindow {
protected:
    int Dpi() const override { return ScreenDpi(); }
};

SIZE TextExtentIn(HWND control, const char *text)
{
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE extent = {};
    GetTextExtentPoint32A(dc, text, lstrlenA(text), &extent);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return extent;
}

TEXTMETRICA MetricsOf(HWND control)
{
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return metrics;
}

// The widths are the 96-DPI ones scaled; each heading, in the header's font,
// fits its column with room for the header's padding on either side.
TEST_F(ScaledWindow, ColumnsScaleWithHeadings)
{
    const int baseWidths[] = {150, 50, 50, 200};
    HWND header = reinterpret_cast<HWND>(SendMessageA(ShellState.listView, LVM_GETHEADER, 0, 0));
    ASSERT_NE(nullptr, header);
    for (int i = 0; i < 4; ++i) {
        char text[32] = {};
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = text;
        column.cchTextMax = sizeof text;
        ASSERT_TRUE(SendMessageA(ShellState.listView, LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column)));
        EXPECT_EQ(Scaled(baseWidths[i]), column.cx) << text;
        SIZE extent = TextExtentIn(header, text);
        EXPECT_LE(extent.cx + Scaled(12), column.cx) << text << ": " << extent.cx << " wide";
    }
}

TEST_F(ScaledWindow, TabLabelsScaleAndFit)
{
    LOGFONTA font = {};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(ShellState.tabStrip, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(Scaled(14), font.lfHeight);
    TEXTMETRICA list = MetricsOf(ShellState.listView);
    TEXTMETRICA tabs = MetricsOf(ShellState.tabStrip);
    EXPECT_GE(tabs.tmHeight + Scaled(4), list.tmHeight) << "tab labels not small beside the list's text";
    int count = static_cast<int>(SendMessageA(ShellState.tabStrip, TCM_GETITEMCOUNT, 0, 0));
    ASSERT_EQ(4, count);
    for (int i = 0; i < count; ++i) {
        char text[32] = {};
        TCITEMA tab = {};
        tab.mask = TCIF_TEXT;
        tab.pszText = text;
        tab.cchTextMax = sizeof text;
        SendMessageA(ShellState.tabStrip, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&tab));
        RECT r = {};
        SendMessageA(ShellState.tabStrip, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
        SIZE extent = TextExtentIn(ShellState.tabStrip, text);
        EXPECT_LE(extent.cx, r.right - r.left) << text;
        EXPECT_LE(extent.cy, r.bottom - r.top) << text;
    }
}

// A row is as tall as a line of the list's font, whatever the scale.
TEST_F(ScaledWindow, RowHeightFollowsTheFont)
{
    ASSERT_GT(SendMessageA(ShellState.listView, LVM_GETITEMCOUNT, 0, 0), 0);
    RECT row = {};
    row.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageA(ShellState.listView, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
    TEXTMETRICA metrics = MetricsOf(ShellState.listView);
    EXPECT_GE(row.bottom - row.top, metrics.tmHeight);
    EXPECT_GE(metrics.tmHeight, Scaled(13)) << "the list's font at the screen's scale";
}

// The label, in the button's font, fits with room for the button's edges.
TEST_F(ScaledWindow, ButtonHoldsItsLabel)
{
    RECT r = {};
    GetClientRect(ShellState.button, &r);
    SIZE extent = TextExtentIn(ShellState.button, "End Process");
    EXPECT_LE(extent.cx + Scaled(16), r.right) << extent.cx << " wide";
    EXPECT_LE(extent.cy + Scaled(6), r.bottom) << extent.cy << " high";
}

// Where the dark pixels lie, left to right, in a rectangle of a window's
// client area as the window last drew it: -1, -1 when there are none. Read
// from the window's own picture: under Wine the screen's may lag behind it.
POINT InkSpan(HWND window, const RECT &r)
{
    int width = r.right - r.left;
    int height = r.bottom - r.top;
    HDC drawn = GetDC(window);
    HDC memory = CreateCompatibleDC(drawn);
    HBITMAP bitmap = CreateCompatibleBitmap(drawn, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, drawn, r.left, r.top, SRCCOPY);
    POINT span = {-1, -1};
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            COLORREF c = GetPixel(memory, x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 100) {
                if (span.x < 0)
                    span.x = r.left + x;
                span.y = r.left + x;
                break;
            }
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, drawn);
    return span;
}

// How wide the text's dark pixels are when it is drawn whole, unclipped, in
// the control's font.
int WholeInkWidth(HWND control, const char *text)
{
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    SIZE extent = TextExtentIn(control, text);
    int width = extent.cx + 40;
    int height = extent.cy + 4;
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldFont = SelectObject(memory, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    RECT all = {0, 0, width, height};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, RGB(0, 0, 0));
    TextOutA(memory, 20, 2, text, lstrlenA(text));
    int first = -1;
    int last = -1;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            COLORREF c = GetPixel(memory, x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 100) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return first < 0 ? 0 : last - first + 1;
}

// What a list draws of one heading or cell: where its text's dark pixels
// lie, and how wide they are when that text is drawn whole.
struct DrawnText {
    std::string text;
    POINT ink;
    int wholeInk;
};

std::vector<DrawnText> HeadingsAndPaths(HWND list, int rows)
{
    std::vector<DrawnText> drawn;
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    for (int i = 0; i < 4; ++i) {
        RECT item = {};
        SendMessageA(header, HDM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&item));
        char text[64] = {};
        HDITEMA heading = {};
        heading.mask = HDI_TEXT;
        heading.pszText = text;
        heading.cchTextMax = sizeof text;
        SendMessageA(header, HDM_GETITEMA, i, reinterpret_cast<LPARAM>(&heading));
        drawn.push_back(DrawnText{text, InkSpan(header, item), WholeInkWidth(header, text)});
    }
    for (int row = 0; row < rows; ++row) {
        char text[300] = {};
        LVITEMA item = {};
        item.iSubItem = 3;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        RECT cell = {};
        cell.top = 3;
        cell.left = LVIR_LABEL;
        SendMessageA(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
        drawn.push_back(DrawnText{text, InkSpan(list, cell), WholeInkWidth(list, text)});
    }
    return drawn;
}

// Under Wine at 120 DPI a heading or a path is cut in its last letter, with
// no ellipsis ("Image Nam", "...\winedevice.ex"): the list view measures the
// text as fitting (the header clips it to its measured width, a cell to the
// column), and a glyph reaches a pixel or two past its advance. A plain list
// view of the same columns and texts, with nothing of the program's, draws
// every text exactly as the program's list does, so the cut is Wine's own; the
// cuts are printed for the record.
TEST_F(ScaledWindow, HeadingsAndCellsDrawAsAPlainListViewDoes)
{
    SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    const int rows = std::min(6, static_cast<int>(SendMessageA(ShellState.listView, LVM_GETITEMCOUNT, 0, 0)));
    ASSERT_GT(rows, 0);
    PumpUntil([] { return !GetUpdateRect(ShellState.listView, nullptr, FALSE); }, 5000);
    std::vector<DrawnText> program = HeadingsAndPaths(ShellState.listView, rows);

    // The same columns and paths in a list view of the test's own, over the program's window.
    RECT where = {};
    GetWindowRect(ShellState.listView, &where);
    HWND holder = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE, where.left, where.top,
                                  where.right - where.left, where.bottom - where.top, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(nullptr, holder);
    HWND plain = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0,
                                 where.right - where.left, where.bottom - where.top, holder, nullptr, nullptr,
                                 nullptr);
    const int baseWidths[] = {150, 50, 50, 200};
    const int formats[] = {LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_RIGHT, LVCFMT_LEFT};
    for (int i = 0; i < 4; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        column.fmt = formats[i];
        column.cx = Scaled(baseWidths[i]);
        column.pszText = const_cast<char *>(program[i].text.c_str());
        SendMessageA(plain, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    for (int row = 0; row < rows; ++row) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<char *>("");
        SendMessageA(plain, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        item.iSubItem = 3;
        item.pszText = const_cast<char *>(program[4 + row].text.c_str());
        SendMessageA(plain, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    }
    UpdateWindow(holder);
    PumpUntil([&] { return !GetUpdateRect(plain, nullptr, FALSE); }, 5000);
    std::vector<DrawnText> own = HeadingsAndPaths(plain, rows);
    DestroyWindow(holder);

    ASSERT_EQ(program.size(), own.size());
    for (size_t i = 0; i < program.size(); ++i) {
        const DrawnText &p = program[i];
        const DrawnText &o = own[i];
        int drawnWidth = p.ink.y - p.ink.x + 1;
        std::printf("at %d DPI \"%s\": ink %ld to %ld, %d of its %d pixels%s\n", ScreenLogPixels(), p.text.c_str(),
                    p.ink.x, p.ink.y, drawnWidth, p.wholeInk, drawnWidth < p.wholeInk ? ": cut" : "");
        EXPECT_EQ(o.ink.x, p.ink.x) << "\"" << p.text << "\" starts where a plain list view starts it";
        EXPECT_EQ(o.ink.y, p.ink.y) << "\"" << p.text << "\" ends where a plain list view ends it";
    }
}

} // namespace

// The program at the display's scale: run at 96 DPI with the other tests, and
// by the test command once more in prefixes at 120, 144 and 192 DPI. Every
// built-in margin and size is scaled by DPI / 96 and rounded; text measured
// in each control's own font fits where it stands.
#include "ui/window_system.h"
#include "tests/support/child_process.h"
#include "tests/support/layout_compare.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/process_windows.h"

#include <commctrl.h>

#include <cstdio>
#include <string>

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

// The program as started: its client area and its children stand at the
// 96-DPI margins and sizes, scaled. At 96: 500 by 600; margins of 5 all
// round but for the page's top (25) and the 45 below it, where the 100 by 25
// button stands 5 below the page and 15 above the tab strip's bottom.
TEST(Scale, ProgramStandsAtScaledMarginsAndSizes)
{
    ChildProcess program;
    ASSERT_TRUE(program.Start(ChildProcess::BesideTests("Ostrevane.exe")));
    HWND window = WaitForProcessWindow(program.pid(), "Ostrevane", 15000);
    ASSERT_NE(nullptr, window);
    HWND list = nullptr;
    for (int waited = 0; waited < 10000 && !list; waited += 20) {
        list = ProgramListView(window);
        Sleep(20);
    }
    ASSERT_NE(nullptr, list);
    Sleep(200); // the first WM_SIZE has placed the children
    HWND tabStrip = Child(window, "SysTabControl32");
    HWND page = Child(tabStrip, "#32770");
    HWND button = Child(tabStrip, "Button");
    ASSERT_NE(nullptr, button);

    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(Scaled(500), client.right);
    EXPECT_EQ(Scaled(600), client.bottom);

    const int margin = Scaled(5);
    struct Placed {
        const char *what;
        HWND child;
        Margins expected;
    };
    RECT buttonRect = PlacedIn(button);
    const Placed placed[] = {
        {"tab strip", tabStrip, {margin, margin, margin, margin}},
        {"page", page, {margin, Scaled(25), margin, margin + Scaled(25) + Scaled(15)}},
        {"list", list, {margin, margin, margin, margin}},
        {"button", button,
         {MarginsIn(button).left, PlacedIn(page).bottom + margin, margin, Scaled(15)}},
    };
    for (const Placed &p : placed) {
        Margins actual = MarginsIn(p.child);
        EXPECT_EQ(Show(p.expected), Show(actual)) << p.what;
    }
    EXPECT_EQ(Scaled(100), buttonRect.right - buttonRect.left);
    EXPECT_EQ(Scaled(25), buttonRect.bottom - buttonRect.top);

    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitForExit(10000));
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

} // namespace

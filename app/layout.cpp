#include "app/layout.h"

#include <windows.h>

namespace {
// At the base DPI; each is scaled on its own, so a margin is the same on
// every side and the extents take what is left.
const int kStartClientWidth = 500;
const int kStartClientHeight = 600;
const int kMargin = 5;
const int kPageTop = 25;
const int kButtonWidth = 100;
const int kButtonHeight = 25;
const int kBelowButton = 15;
}

int ScaleToDpi(int pixels, int dpi)
{
    return dpi > 0 ? MulDiv(pixels, dpi, kBaseDpi) : pixels;
}

void SeedLayout(ShellLayout &layout, int dpi)
{
    const int margin = ScaleToDpi(kMargin, dpi);
    layout.dpi = dpi;
    layout.clientWidth = ScaleToDpi(kStartClientWidth, dpi);
    layout.clientHeight = ScaleToDpi(kStartClientHeight, dpi);
    layout.tabStrip = LayoutRect{margin, margin, layout.clientWidth - 2 * margin, layout.clientHeight - 2 * margin};
}

namespace {

// One axis: the extent clipped to the area's, the start moved in by as little as it takes.
void FitSpan(int &start, int &extent, int areaStart, int areaExtent)
{
    if (extent > areaExtent)
        extent = areaExtent;
    if (start + extent > areaStart + areaExtent)
        start = areaStart + areaExtent - extent;
    if (start < areaStart)
        start = areaStart;
}

} // namespace

LayoutRect FitWindowIntoArea(const LayoutRect &window, const LayoutRect &area)
{
    LayoutRect fitted = window;
    FitSpan(fitted.x, fitted.width, area.x, area.width);
    FitSpan(fitted.y, fitted.height, area.y, area.height);
    return fitted;
}

// Fixed margins, nothing clamped: a client area smaller than the margins gives
// negative extents, which the window system accepts as they are.
void ComputeLayout(ShellLayout &layout, int width, int height)
{
    const int dpi = layout.dpi;
    const int margin = ScaleToDpi(kMargin, dpi);
    const int pageTop = ScaleToDpi(kPageTop, dpi);
    const int belowButton = ScaleToDpi(kBelowButton, dpi);
    layout.clientWidth = width;
    layout.clientHeight = height;

    LayoutRect &tab = layout.tabStrip;
    tab = LayoutRect{margin, margin, width - 2 * margin, height - 2 * margin};

    LayoutRect &button = layout.button;
    button.width = ScaleToDpi(kButtonWidth, dpi);
    button.height = ScaleToDpi(kButtonHeight, dpi);

    LayoutRect &page = layout.page;
    page = LayoutRect{margin, pageTop, tab.width - 2 * margin,
                      tab.height - pageTop - margin - button.height - belowButton};

    layout.list = LayoutRect{margin, margin, page.width - 2 * margin, page.height - 2 * margin};

    button.x = tab.width - button.width - margin;
    button.y = page.y + page.height + margin;
}

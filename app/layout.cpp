#include "app/layout.h"

namespace {
const int kStartClientWidth = 500;
const int kStartClientHeight = 600;
const int kButtonWidth = 100;
const int kButtonHeight = 25;
}

void SeedLayout(ShellLayout &layout)
{
    layout.clientWidth = kStartClientWidth;
    layout.clientHeight = kStartClientHeight;
    layout.tabStrip = LayoutRect{5, 5, kStartClientWidth - 10, kStartClientHeight - 10};
}

// Fixed margins, nothing clamped: a client area smaller than the margins gives
// negative extents, which the window system accepts as they are.
void ComputeLayout(ShellLayout &layout, int width, int height)
{
    layout.clientWidth = width;
    layout.clientHeight = height;

    LayoutRect &tab = layout.tabStrip;
    tab = LayoutRect{5, 5, width - 10, height - 10};

    LayoutRect &page = layout.page;
    page = LayoutRect{5, 25, tab.width - 10, tab.height - 70};

    layout.list = LayoutRect{5, 5, page.width - 10, page.height - 10};

    LayoutRect &button = layout.button;
    button.width = kButtonWidth;
    button.height = kButtonHeight;
    button.x = tab.width - button.width - 5;
    button.y = page.y + page.height + 5;
}

/*
 * Checks the layout arithmetic with plain numbers and no window: a client size goes in, and
 * rectangles for the tab strip, page, list and button come out. SeedLayout sets the start size,
 * the tab strip and the scale; ComputeLayout then works out every rectangle for a given size. A
 * zeroed layout that was never seeded gives the 96-DPI numbers.
 */
#include "app/layout.h"
#include "tests/support/layout_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Rectangles are x, y, width, height. For 500 by 600 the tab strip is 500 - 10 = 490 wide and 590
// high; the button ends 5 before 490 and 15 before 590, so it starts at 485 - 100 = 385 and 575 -
// 25 = 550.
struct LayoutCase {
    int width;
    int height;
    LayoutRect tabStrip;
    LayoutRect page;
    LayoutRect list;
    LayoutRect button;
};

const LayoutCase kLayoutCases[] = {
    // The start size.
    {500, 600, {5, 5, 490, 590}, {5, 25, 480, 520}, {5, 5, 470, 510}, {385, 550, 100, 25}},
    // Wider than tall: the button stays at the right, below the page.
    {800, 400, {5, 5, 790, 390}, {5, 25, 780, 320}, {5, 5, 770, 310}, {685, 350, 100, 25}},
    // Nothing is clamped: negative extents go to the window system as they are.
    {0, 0, {5, 5, -10, -10}, {5, 25, -20, -80}, {5, 5, -30, -90}, {-115, -50, 100, 25}},
};

TEST(ComputeLayout, PlacesEveryChildByItsMargins)
{
    for (const LayoutCase &c : kLayoutCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ShellLayout layout = {};
        ComputeLayout(layout, c.width, c.height);
        EXPECT_EQ(c.width, layout.clientWidth);
        EXPECT_EQ(c.height, layout.clientHeight);
        EXPECT_EQ(c.tabStrip, layout.tabStrip);
        EXPECT_EQ(c.page, layout.page);
        EXPECT_EQ(c.list, layout.list);
        EXPECT_EQ(c.button, layout.button);
    }
}

TEST(ComputeLayout, Button15PixelsAboveTabBottom)
{
    // The small sizes make extents negative, and both equations must hold there too: at 0 by 0,
    // -10 - 15 equals -50 + 25.
    for (int width : {0, 1, 37, 500, 1920}) {
        for (int height : {0, 1, 69, 70, 600, 1200, 4000}) {
            ShellLayout layout = {};
            ComputeLayout(layout, width, height);
            EXPECT_EQ(layout.tabStrip.height - 15, layout.button.y + layout.button.height)
                << width << "x" << height;
            EXPECT_EQ(layout.tabStrip.width - 5, layout.button.x + layout.button.width) << width << "x" << height;
        }
    }
}

TEST(ComputeLayout, RecomputesAllFromTheNewSize)
{
    ShellLayout layout = {};
    ComputeLayout(layout, 800, 400);
    // The same record is used again, so nothing of 800 by 400 may remain, such as the button's x
    // of 685.
    ComputeLayout(layout, 500, 600);
    EXPECT_EQ((LayoutRect{385, 550, 100, 25}), layout.button);
    EXPECT_EQ((LayoutRect{5, 5, 470, 510}), layout.list);
}

TEST(SeedLayout, GivesStartSizeAndTabStripOnly)
{
    ShellLayout layout = {};
    SeedLayout(layout);
    EXPECT_EQ(500, layout.clientWidth);
    EXPECT_EQ(600, layout.clientHeight);
    EXPECT_EQ((LayoutRect{5, 5, 490, 590}), layout.tabStrip);
    EXPECT_EQ((LayoutRect{0, 0, 0, 0}), layout.page);
    EXPECT_EQ((LayoutRect{0, 0, 0, 0}), layout.list);
    EXPECT_EQ((LayoutRect{0, 0, 0, 0}), layout.button);
}

// Every margin and size is the 96-DPI one scaled and rounded on its own
// (at 144: a margin of 8, the page 38 down, the button 150 by 38 and 23 above
// the bottom); the extents take what is left.
TEST(ComputeLayout, ScalesWithTheDpi)
{
    struct ScaledCase {
        int dpi;
        int width;
        int height;
        LayoutRect tabStrip;
        LayoutRect page;
        LayoutRect list;
        LayoutRect button;
    };
    // At 120 DPI the page height is 738 - 31 - 31 - 19 - 6 = 651. Scaling the sum of 70 in one go
    // would give 87.5, rounded to 88, and a page one pixel short.
    const ScaledCase cases[] = {
        {120, 625, 750, {6, 6, 613, 738}, {6, 31, 601, 651}, {6, 6, 589, 639}, {482, 688, 125, 31}},
        {144, 750, 900, {8, 8, 734, 884}, {8, 38, 718, 777}, {8, 8, 702, 761}, {576, 823, 150, 38}},
        {192, 1000, 1200, {10, 10, 980, 1180}, {10, 50, 960, 1040}, {10, 10, 940, 1020}, {770, 1100, 200, 50}},
    };
    for (const ScaledCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " DPI");
        ShellLayout layout = {};
        // Seeding has to come first: ComputeLayout takes no DPI, so it can only get the scale from
        // the record.
        SeedLayout(layout, c.dpi);
        EXPECT_EQ(c.width, layout.clientWidth);
        EXPECT_EQ(c.height, layout.clientHeight);
        EXPECT_EQ(c.tabStrip, layout.tabStrip);
        ComputeLayout(layout, c.width, c.height);
        EXPECT_EQ(c.tabStrip, layout.tabStrip);
        EXPECT_EQ(c.page, layout.page);
        EXPECT_EQ(c.list, layout.list);
        EXPECT_EQ(c.button, layout.button);
    }
}

} // namespace

#pragma once

// The scale every built-in pixel value is given at.
const int kBaseDpi = 96;

// A built-in pixel value at the given DPI, rounded; a DPI of zero (a layout
// never seeded) is the base scale.
int ScaleToDpi(int pixels, int dpi);

// Pixel rectangle; width and height may be zero or negative on a tiny window.
struct LayoutRect {
    int x;
    int y;
    int width;
    int height;
};

// Where the main window's children stand. Each rectangle is in its parent's
// client coordinates: tab strip in the main window, page and button in the
// tab strip, list in the page.
struct ShellLayout {
    int clientWidth;
    int clientHeight;
    LayoutRect tabStrip;
    LayoutRect page;
    LayoutRect list;
    LayoutRect button;
    // The system DPI the margins and sizes are scaled to.
    int dpi;
};

// The geometry known before any window exists: the client size and the tab
// strip, at the given DPI; the other rectangles stay zero until the first WM_SIZE.
void SeedLayout(ShellLayout &layout, int dpi = kBaseDpi);

void ComputeLayout(ShellLayout &layout, int width, int height);

// The window's outer rectangle made to fit the area (a monitor's work area,
// in screen coordinates): no wider or taller than it, moved only as far as it
// must be to lie inside it. A window that fits where it stands is returned as
// it is.
LayoutRect FitWindowIntoArea(const LayoutRect &window, const LayoutRect &area);

#pragma once
// The numbers behind the page view's painting: zoom and whole-page fit,
// the ruler scale a zoom chooses, scroll ranges in scroll units, the grid
// lines of a clip rectangle, snapping to the grid and the page count of a
// list form. Pure functions, so the view code stays a thin caller.
//
// Page units are twips (1440 to the inch); the view maps 1440 page units to
// ViewportExtX x ViewportExtY device pixels and scrolls in steps of 20 pixels.
#include <vector>

#include "platform/gdi/gdi_types.h"

class Tkdats;
struct GViewSettings;

// One scroll unit of the page view, in device pixels.
inline constexpr int kScrollUnit = 20;
// Page units that the viewport extents stand for.
inline constexpr int kPageUnitsPerInch = 1440;
// Largest zoom: eight times actual size.
inline constexpr int kMaxZoomFactor = 8;

// The zoom members of the view.
struct ZoomState {
    int zoomPercent = 0;  // 0: whole page
    int extX = 0;         // ViewportExtX
    int extY = 0;         // ViewportExtY
};

// What a zoom is computed against.
struct ZoomInput {
    int dpiX = 96;
    int dpiY = 96;
    qrx::Size client;  // client area in pixels
    bool hasForm = false;
    qrx::Size page;  // page width and height in twips
};

// Applies a zoom request: below 0 relative (-125 in by 1.25, -80 out by
// 0.8), 0 whole page, above 0 that percentage. False when a whole-page fit
// met an empty client area: both extents are then 0 and nothing else of
// the zoom (ruler scale, scroll bars) follows.
bool ApplyZoom(ZoomState& z, int zoom, const ZoomInput& in);

struct RulerTicks {
    int step = 10;
    int divisions = 10;
};
RulerTicks RulerTicksFor(int viewportExtX);

// Whole scroll units needed to show the pixels of a page that do not fit
// in the client area (0 when it fits).
int ScrollRangeUnits(int pagePixels, int clientPixels);
// The scroll position that puts a device point (relative to the window,
// at the current position) in the middle of the client area, kept inside
// 0 .. range - 1 (0 without a range).
int ScrollPosForCentre(int centrePixel, int clientPixels, int currentPos, int range);

// The grid of a page as the view draws it into a clip rectangle (device
// pixels of the page, MM_TEXT): lines or dots at every xs x ys crossing.
struct GridPlan {
    bool shown = false;
    bool lines = false;
    qrx::ColorRef colour = 0;
    std::vector<int> xs;  // vertical lines, left to right
    std::vector<int> ys;  // horizontal lines, top to bottom
};
GridPlan PlanGrid(const GViewSettings& grid, int extX, int extY, const qrx::Rect& clip);

// Grid origin setting in twips (negative settings are tenths of a millimetre).
int GridOriginTwips(int setting);
// Moves a page point onto the grid when the grid fit is on and a pitch is set.
void SnapPointToGrid(const GViewSettings& grid, qrx::Point& p);

// Pages a document needs: the form's page count unless it is a list form;
// for a list form the pages its paged tables need (see the .cpp).
int CountListPagesOf(const Tkdats& items, bool listForm, bool editingAllowed, int formPageCount);

// Colours of the page surroundings.
inline constexpr qrx::ColorRef kPageColour = 0xFFFFFF;
// The margin around the page (the system's application workspace colour).
qrx::ColorRef MarginColour();
// The page shadow: the margin colour with each component halved.
qrx::ColorRef ShadowColour(qrx::ColorRef margin);
// Width of the shadow right of and below the page.
inline constexpr int kShadowWidth = 5;

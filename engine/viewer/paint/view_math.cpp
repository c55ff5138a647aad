/*
 * Works out the numbers for zooming, scrolling, drawing the grid, snapping to it and counting list
 * pages, from arguments alone and without state between calls. A zoom runs through in order:
 * ApplyZoom sets the extents, RulerTicksFor picks a scale from them, and ScrollRangeUnits gives
 * the range that ScrollPosForCentre must stay inside. PlanGrid and SnapPointToGrid both take their
 * origin from GridOriginTwips, so a change there moves the drawn lines and the snapped points
 * together. Products that could exceed an int are mostly formed in 64 bits and clamped on the way
 * out.
 */
#include "engine/viewer/paint/view_math.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "engine/common/items/items.h"
#include "engine/document/figdoc/gfile.h"
#include "platform/gdi/muldiv.h"

namespace {

int ClampToInt(int64_t v) {
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Rounded a * b / c; 0 for a zero divisor (MulDiv's -1 would be taken for
// a size).
int ScaleRounded(int a, int b, int c) { return c == 0 ? 0 : qrx::MulDiv(a, b, c); }

// Floor division, so grid indices of points left of the origin still step
// in whole pitches.
int64_t FloorDiv(int64_t a, int64_t b) {
    // C++ division rounds toward zero, so -1 / 20 gives 0; the remainder and the differing signs
    // then lower it to -1.
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

bool ApplyZoom(ZoomState& z, int zoom, const ZoomInput& in) {
    if (zoom < 0) {
        const int factor = -zoom;
        z.zoomPercent = ScaleRounded(z.zoomPercent, factor, 100);
        z.extX = ScaleRounded(z.extX, factor, 100);
        z.extY = ScaleRounded(z.extY, factor, 100);
        // Once the horizontal extent passes the limit (768 at 96 dpi) both extents are set from
        // their own dpi, which keeps the page's proportions.
        if (kMaxZoomFactor * in.dpiX < z.extX) {
            z.extX = kMaxZoomFactor * in.dpiX;
            z.extY = kMaxZoomFactor * in.dpiY;
        }
        // The percentage is taken again from the final extent, so it agrees with the limit and the
        // rounding. It also leaves whole-page mode: there the old percentage is 0 and would stay 0
        // when scaled, while an extent of 50 at 96 dpi gives 52.
        z.zoomPercent = ScaleRounded(z.extX, 100, in.dpiX);
        return true;
    }
    z.zoomPercent = zoom;
    int f = zoom;
    if (zoom == 0) {
        if (in.client.cx <= 0 || in.client.cy <= 0) {
            z.extX = z.extY = 0;
            return false;
        }
        f = 100;
        if (in.hasForm) {
            // Client pixels as a percentage of the page's size at 100 percent. A page 11906 twips
            // wide is 794 pixels at 96 dpi, so an 800 pixel client gives 101; a height of 16838
            // twips is 1123 pixels, and 600 give 53. The smaller one wins, so both directions fit.
            const int fx = ScaleRounded(in.client.cx, 100, ScaleRounded(in.page.cx, in.dpiX, kPageUnitsPerInch));
            const int fy = ScaleRounded(in.client.cy, 100, ScaleRounded(in.page.cy, in.dpiY, kPageUnitsPerInch));
            f = std::min(fx, fy);
            // One percent is taken off to leave a little room, 53 becoming 52, and the result does
            // not go below 5. A page size of 0 gives a percentage of 0 and ends at 5 as well.
            f = f >= 6 ? f - 1 : 5;
        }
    }
    z.extX = ScaleRounded(in.dpiX, f, 100);
    z.extY = ScaleRounded(in.dpiY, f, 100);
    return true;
}

RulerTicks RulerTicksFor(int viewportExtX) {
    // A smaller extent gives a larger quotient and a coarser ruler: 96 gives 7 and steps of 10, 50
    // gives 15 and steps of 20. Extent 0, left by a failed fit, takes the coarsest scale instead
    // of dividing by zero.
    const int n = viewportExtX == 0 ? 1000 : 762 / viewportExtX;
    if (n <= 9) return {10, 10};
    if (n <= 14) return {20, 5};
    if (n <= 24) return {20, 10};
    if (n <= 39) return {100, 5};
    if (n <= 99) return {100, 10};
    if (n <= 199) return {200, 10};
    return {1000, 10};
}

int ScrollRangeUnits(int pagePixels, int clientPixels) {
    const int64_t over = int64_t(pagePixels) - clientPixels;
    if (over < 1) return 0;
    // Rounds up, so the last pixels can be reached: 20 pixels too many need one unit, 21 need two.
    return ClampToInt((over - 1) / kScrollUnit + 1);
}

int ScrollPosForCentre(int centrePixel, int clientPixels, int currentPos, int range) {
    // With the point at pixel 500, a client of 400 and position 3, the point lies 300 pixels past
    // the middle, which is 15 units, so the new position is 18. A range of 10 would hold it at 9.
    const int64_t pos = (int64_t(centrePixel) - clientPixels / 2) / kScrollUnit + currentPos;
    if (range <= 0 || pos < 0) return 0;
    if (pos >= range) return range - 1;
    return int(pos);
}

int GridOriginTwips(int setting) {
    if (setting >= 0) return setting;
    // A setting of -254 is 25.4 mm, one inch, and gives 1440 twips. It is negated in 64 bits
    // because the smallest int has no positive counterpart.
    return ClampToInt(int64_t(-int64_t(setting)) * kPageUnitsPerInch / 254);
}

GridPlan PlanGrid(const GViewSettings& grid, int extX, int extY, const qrx::Rect& clip) {
    GridPlan plan;
    if (!(grid.displayFlags & 1)) return plan;
    plan.lines = (grid.displayFlags & 0x10) != 0;
    switch (grid.displayFlags & 0x300) {
        case 0x100:
            plan.colour = 0x000000;
            break;
        case 0x200:
            plan.colour = 0xC0C0C0;
            break;
        default:
            plan.colour = 0x808080;
            break;
    }
    // A metric pitch is counted in tenths of a millimetre throughout, so
    // the same positive numbers serve both kinds.
    const int64_t p = std::abs(int64_t(grid.gridPitch));
    const int64_t u = grid.gridPitch < 0 ? 254 : kPageUnitsPerInch;
    if (p == 0 || extX <= 0 || extY <= 0 || clip.IsEmpty()) return plan;
    plan.shown = true;
    // The pitch in device pixels, and from it how many pitches to step per line so that lines do
    // not crowd. A pitch of 144 twips is 10 pixels at extent 96, so each line is drawn; at extent
    // 24 it comes to 2, and every fifth line is drawn, 12 pixels apart. The vertical extent
    // decides for both directions.
    const int64_t e = (int64_t(extY) * p * 2 + u) / (2 * u);  // rounded
    const int64_t k = e >= 7 ? 1 : e >= 4 ? 2 : e >= 2 ? 5 : 10;
    int64_t ox = 0, oy = 0;
    if (e != 0) {
        oy = (int64_t(extY) * GridOriginTwips(grid.gridOriginY) / kPageUnitsPerInch) % e;
        ox = (int64_t(extX) * GridOriginTwips(grid.gridOriginX) / kPageUnitsPerInch) % e;
    }
    // Counting from the clip's edge less the offset (not plus it), so no
    // line between the edge and the offset is lost; lines left of the edge
    // are skipped.
    const int64_t i0 = std::max<int64_t>(0, FloorDiv(FloorDiv((clip.left - ox) * u, extX), p * k) * k);
    const int64_t j0 = std::max<int64_t>(0, FloorDiv(FloorDiv((clip.top - oy) * u, extY), p * k) * k);
    for (int64_t j = j0;; j += k) {
        // Each position is computed from its index rather than by adding a pixel pitch, so
        // rounding errors do not pile up across the page. The loop ends because extY and p are
        // positive here.
        const int64_t y = extY * (j * p) / u + oy;
        if (y >= clip.bottom) break;
        if (y < clip.top || (!plan.ys.empty() && plan.ys.back() == y)) continue;
        plan.ys.push_back(int(y));
    }
    for (int64_t i = i0;; i += k) {
        const int64_t x = extX * (i * p) / u + ox;
        if (x >= clip.right) break;
        if (x < clip.left || (!plan.xs.empty() && plan.xs.back() == x)) continue;
        plan.xs.push_back(int(x));
    }
    return plan;
}

namespace {

// Rounds to the nearest multiple of P tenths of a millimetre, with the sum held in units that keep
// the metric pitch exact. With P 100, origin 0 and v 800, n is (203200 + 72000) / 144000 = 1,
// which gives 566 twips.
int SnapMetric(int v, int origin, int64_t P) {
    const int64_t T = std::max<int64_t>(1, (P * kPageUnitsPerInch * 2 + 254) / (2 * 254));
    const int64_t o = origin % T;
    const int64_t s = v < 0 ? -1 : 1;
    const int64_t n = ((int64_t(v) - o) * 254 + s * P * 720) / (P * kPageUnitsPerInch);
    return ClampToInt(o + P * kPageUnitsPerInch * n / 254);
}

int SnapTwips(int v, int origin, int64_t p) {
    const int64_t o = origin % p;
    const int64_t s = v < 0 ? -1 : 1;
    // Half a pitch is added away from zero before the truncating division. With a pitch of 144 and
    // no origin, 200 goes to 144 and 220 goes to 288.
    return ClampToInt(o + p * ((int64_t(v) + s * (p / 2) - o) / p));
}

}  // namespace

void SnapPointToGrid(const GViewSettings& grid, qrx::Point& pt) {
    // The fit has its own bit, apart from the one PlanGrid tests for showing the grid, so points
    // snap to a hidden grid too.
    if (!(grid.displayFlags & 2) || grid.gridPitch == 0) return;
    const int ox = GridOriginTwips(grid.gridOriginX);
    const int oy = GridOriginTwips(grid.gridOriginY);
    if (grid.gridPitch < 0) {
        const int64_t P = -int64_t(grid.gridPitch);
        pt.x = SnapMetric(pt.x, ox, P);
        pt.y = SnapMetric(pt.y, oy, P);
    } else {
        pt.x = SnapTwips(pt.x, ox, grid.gridPitch);
        pt.y = SnapTwips(pt.y, oy, grid.gridPitch);
    }
}

// A table puts firstPageRows rows on its first page and contRows on each page after it; the table
// that needs the most pages decides. Entries flagged ITEM_NOT_ENTRY are passed over, and without a
// paged table the answer is 1.
int CountListPagesOf(const Tkdats& items, bool listForm, bool editingAllowed, int formPageCount) {
    if (!listForm) return formPageCount;
    int64_t result = 1;
    int64_t bound = 10000;
    bool unlimited = false;
    for (const Tkdat& k : items.items) {
        if (!(k.flags & ITEM_TABLE) || (k.flags & ITEM_NOT_ENTRY)) continue;
        const int64_t R = k.table.contRows;
        // Only tables that continue on following pages count; a negative
        // row count read from a file would divide the wrong way.
        if (R <= 0) continue;
        const int64_t F = k.table.firstPageRows;
        int64_t c;
        if (editingAllowed) {
            const int64_t N = k.table.rowCount;
            if (N < 1) {
                // A row count below 1 means no limit, and the table is given the pages for 9999
                // rows. With 20 rows first and 30 after, that is (30 - 20 + 9998) / 30 + 1 = 334.
                c = std::max<int64_t>(1, (R - F + 9998) / R + 1);
                bound = std::min(bound, c);
                unlimited = true;
                continue;
            }
            // With 20 rows first and 30 after, 50 rows give 59 / 30 + 1 = 2 pages and 51 rows give
            // 60 / 30 + 1 = 3.
            c = std::min<int64_t>((N + R - F - 1) / R + 1, 9999);
        } else {
            // Without editing, the rows in use count, not the rows allowed: the fullest displayed
            // column sets the number of pages.
            int64_t m = 0;
            for (int col = 0; col < k.table.DisplayCount(); ++col)
                m = std::max<int64_t>(m, k.table.UsedRowCountNoEq(col, true));
            c = (m + R - F - 1) / R + 1;
        }
        result = std::max(result, c);
    }
    // One unlimited table is enough for the smallest page count among the unlimited ones to
    // replace the result of the limited ones.
    if (editingAllowed && unlimited) result = bound;
    return ClampToInt(result);
}

qrx::ColorRef MarginColour() { return 0xABABAB; }

qrx::ColorRef ShadowColour(qrx::ColorRef margin) {
    // Each component is halved on its own so that no bit slips into its neighbour: 0xABABAB
    // becomes 0x555555.
    const qrx::ColorRef r = (margin & 0xFF) >> 1, g = ((margin >> 8) & 0xFF) >> 1, b = ((margin >> 16) & 0xFF) >> 1;
    return r | (g << 8) | (b << 16);
}

/*
 * Turns drawing and state calls into one line of text each and hands those that change the state
 * on to Dc, so that later queries are answered from real state. The small formatters at the top
 * build the parts of a line, and Log adds it to lines_. The line is added before the base acts, so
 * it shows the arguments as passed, whatever the base returns. Shapes, fills and copies end at the
 * log.
 */
#include "platform/gdi/recording_dc.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/cp932.h"

namespace qrx {

namespace {

// The attribute lets the compiler check the arguments against the format string.
std::string Fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* f, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, f);
    // vsnprintf returns the length the whole text would have had, so a result of 300 characters is
    // cut to the 255 that fit. Only numbers are formatted here; texts and point lists are joined
    // as strings and stay whole.
    int n = std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    if (n < 0) return std::string();
    return std::string(buf, size_t(std::min(n, int(sizeof buf) - 1)));
}

// Padded to six digits: a value of 255 gives 0x0000FF.
std::string Color(ColorRef c) { return Fmt("0x%06X", unsigned(c)); }

std::string RectText(int l, int t, int r, int b) { return Fmt("%d,%d,%d,%d", l, t, r, b); }
std::string RectText(const Rect& r) { return RectText(r.left, r.top, r.right, r.bottom); }

// A style other than BS_NULL and BS_HATCHED is written as solid. A hollow brush leaves out its
// colour, so two of them with different colours read alike.
std::string BrushText(const Brush& b) {
    switch (b.style) {
        case BS_NULL:
            return "hollow";
        case BS_HATCHED:
            return Fmt("hatch,%d,", b.hatch) + Color(b.color);
        default:
            return "solid," + Color(b.color);
    }
}

// Null points or a count of zero or less give an empty string. The space goes only between points,
// as in 0,0 10,0.
std::string Points(const Point* pts, int n) {
    std::string s;
    for (int i = 0; pts && i < n; ++i) {
        if (i) s += ' ';
        s += Fmt("%d,%d", pts[i].x, pts[i].y);
    }
    return s;
}

std::string Quoted(std::string_view cp932) { return "\"" + Cp932ToUtf8(cp932) + "\""; }

}  // namespace

RecordingDc::RecordingDc(int width, int height, int dpi) : Dc(DeviceInfo{width, height, dpi, dpi}) {}

std::string RecordingDc::Text() const {
    std::string s;
    for (const std::string& l : lines_) s += l + "\n";
    return s;
}

// Changes only what CanRasterOps and IsPrinter answer; it writes no line, and Clear does not reset
// it.
void RecordingDc::SetCapabilities(bool rasterOps, bool printer) {
    rasterOps_ = rasterOps;
    printer_ = printer;
}

int RecordingDc::SetMapMode(int mode) {
    Log(Fmt("SetMapMode %d", mode));
    return Dc::SetMapMode(mode);
}

bool RecordingDc::SetWindowExt(int cx, int cy) {
    Log(Fmt("SetWindowExt %d,%d", cx, cy));
    return Dc::SetWindowExt(cx, cy);
}

bool RecordingDc::SetViewportExt(int cx, int cy) {
    Log(Fmt("SetViewportExt %d,%d", cx, cy));
    return Dc::SetViewportExt(cx, cy);
}

Point RecordingDc::SetWindowOrg(int x, int y) {
    Log(Fmt("SetWindowOrg %d,%d", x, y));
    return Dc::SetWindowOrg(x, y);
}

Point RecordingDc::SetViewportOrg(int x, int y) {
    Log(Fmt("SetViewportOrg %d,%d", x, y));
    return Dc::SetViewportOrg(x, y);
}

Pen RecordingDc::SelectPen(const Pen& pen) {
    Log(Fmt("SelectPen %d,%d,", pen.style, pen.width) + Color(pen.color));
    return Dc::SelectPen(pen);
}

Brush RecordingDc::SelectBrush(const Brush& brush) {
    Log("SelectBrush " + BrushText(brush));
    return Dc::SelectBrush(brush);
}

LogFont RecordingDc::SelectFont(const LogFont& f) {
    Log("SelectFont " + Quoted(f.faceName) +
        Fmt(",%d,%d,%d,%d,%d,%d,%d", f.height, f.width, f.escapement, f.weight, int(f.italic), int(f.underline),
            int(f.strikeOut)));
    return Dc::SelectFont(f);
}

int RecordingDc::SetROP2(int mode) {
    Log(Fmt("SetROP2 %d", mode));
    return Dc::SetROP2(mode);
}

ColorRef RecordingDc::SetTextColor(ColorRef c) {
    Log("SetTextColor " + Color(c));
    return Dc::SetTextColor(c);
}

ColorRef RecordingDc::SetBkColor(ColorRef c) {
    Log("SetBkColor " + Color(c));
    return Dc::SetBkColor(c);
}

int RecordingDc::SetBkMode(int mode) {
    Log(Fmt("SetBkMode %d", mode));
    return Dc::SetBkMode(mode);
}

unsigned RecordingDc::SetTextAlign(unsigned align) {
    Log(Fmt("SetTextAlign %u", align));
    return Dc::SetTextAlign(align);
}

int RecordingDc::SetPolyFillMode(int mode) {
    Log(Fmt("SetPolyFillMode %d", mode));
    return Dc::SetPolyFillMode(mode);
}

int RecordingDc::SetStretchBltMode(int mode) {
    Log(Fmt("SetStretchBltMode %d", mode));
    return Dc::SetStretchBltMode(mode);
}

Point RecordingDc::MoveTo(int x, int y) {
    Log(Fmt("MoveTo %d,%d", x, y));
    return Dc::MoveTo(x, y);
}

// Passed on to Dc, unlike the shapes below, because the current position kept there has to follow
// the line.
void RecordingDc::LineTo(int x, int y) {
    Log(Fmt("LineTo %d,%d", x, y));
    Dc::LineTo(x, y);
}

// From here to SetPixel the calls write their line and stop; the base is not called, so its state
// stays as it was.
void RecordingDc::Polyline(const Point* pts, int n) { Log("Polyline " + Points(pts, n)); }
void RecordingDc::Polygon(const Point* pts, int n) { Log("Polygon " + Points(pts, n)); }
void RecordingDc::Rectangle(int l, int t, int r, int b) { Log("Rectangle " + RectText(l, t, r, b)); }
void RecordingDc::Ellipse(int l, int t, int r, int b) { Log("Ellipse " + RectText(l, t, r, b)); }
void RecordingDc::FillRect(const Rect& r, const Brush& b) { Log("FillRect " + RectText(r) + " " + BrushText(b)); }
void RecordingDc::InvertRect(const Rect& r) { Log("InvertRect " + RectText(r)); }
void RecordingDc::SetPixel(int x, int y, ColorRef c) { Log(Fmt("SetPixel %d,%d ", x, y) + Color(c)); }

void RecordingDc::TextOut(int x, int y, std::string_view text) {
    Log(Fmt("TextOut %d,%d ", x, y) + Quoted(text));
    Dc::TextOut(x, y, text);
}

// A null rectangle is written as a dash, so the text is still the last of the same number of
// fields.
void RecordingDc::ExtTextOut(int x, int y, unsigned options, const Rect* r, std::string_view text) {
    Log(Fmt("ExtTextOut %d,%d %u ", x, y, options) + (r ? RectText(*r) : std::string("-")) + " " + Quoted(text));
    Dc::ExtTextOut(x, y, options, r, text);
}

// Both groups of four are x, y, width and height here, although RectText prints edges elsewhere.
// Of the bitmap only the size and bit count are written, so two pictures of the same form give the
// same line.
void RecordingDc::StretchDIBits(int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc, int wSrc, int hSrc,
                                const Dib& dib, unsigned rop) {
    Log("StretchDIBits " + RectText(xDst, yDst, wDst, hDst) + " " + RectText(xSrc, ySrc, wSrc, hSrc) +
        Fmt(" %dx%dx%d 0x%06X", dib.width, dib.height, dib.bitCount, rop));
}

// The source context does not appear in the line: copies from different sources with the same
// numbers read alike.
void RecordingDc::BitBlt(int x, int y, int w, int h, const Dc&, int xSrc, int ySrc, unsigned rop) {
    Log("BitBlt " + RectText(x, y, w, h) + Fmt(" %d,%d 0x%06X", xSrc, ySrc, rop));
}

void RecordingDc::StretchBlt(int x, int y, int w, int h, const Dc&, int xSrc, int ySrc, int wSrc, int hSrc,
                             unsigned rop) {
    Log("StretchBlt " + RectText(x, y, w, h) + " " + RectText(xSrc, ySrc, wSrc, hSrc) + Fmt(" 0x%06X", rop));
}

// The number the base returns is not written; a RestoreDC line shows the one it was given.
int RecordingDc::SaveDC() {
    Log("SaveDC");
    return Dc::SaveDC();
}

bool RecordingDc::RestoreDC(int saved) {
    Log(Fmt("RestoreDC %d", saved));
    return Dc::RestoreDC(saved);
}

int RecordingDc::IntersectClipRect(int l, int t, int r, int b) {
    Log("IntersectClipRect " + RectText(l, t, r, b));
    return Dc::IntersectClipRect(l, t, r, b);
}

int RecordingDc::ExcludeClipRect(int l, int t, int r, int b) {
    Log("ExcludeClipRect " + RectText(l, t, r, b));
    return Dc::ExcludeClipRect(l, t, r, b);
}

// A null region is written as none, while an empty region adds nothing after the name, so the two
// can be told apart. The rectangles follow in the region's own order, which depends on the cuts
// that made it: the same area built another way may give another line.
int RecordingDc::SelectClipRgn(const Region* region) {
    std::string s = "SelectClipRgn";
    if (!region) {
        s += " none";
    } else {
        for (const Rect& r : region->Rects()) s += " " + RectText(r);
    }
    Log(s);
    return Dc::SelectClipRgn(region);
}

}  // namespace qrx

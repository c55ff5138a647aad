#pragma once
// A device context that writes one short line per call, for exact tests of
// what a figure draws (and a trace of a page). It keeps the whole state as
// any device context does, so mapping, the current position and text
// extents answer as on a screen of the given size and resolution; text
// extents come from the same fonts as the painter device context (a Qt
// application object must exist).
//
// Lines, with logical coordinates as passed and colours as 0xBBGGRR:
//   SetMapMode 8            SetWindowExt 1440,1440    SetViewportOrg -20,0
//   SelectPen 1,0,0x000000  (style,width,colour)
//   SelectBrush solid,0xE0E0E0 | hollow | hatch,2,0x000000
//   SelectFont "@ＭＳ 明朝",200,0,2700,400,0,0,0
//       (face as UTF-8, height, width, escapement, weight, italic,
//        underline, strike-out)
//   SetROP2 9  SetTextColor 0x0000FF  SetBkColor ..  SetBkMode 1
//   SetTextAlign 0  SetPolyFillMode 1  SetStretchBltMode 3
//   MoveTo 10,20  LineTo 100,200  Rectangle 0,0,100,50  Ellipse ..
//   Polyline 0,0 10,0 10,10  Polygon ..  SetPixel 3,4 0x000000
//   FillRect 0,0,10,10 solid,0xFFFFFF  InvertRect 0,0,10,10
//   TextOut 10,20 "text"  ExtTextOut 10,20 4 0,0,100,20 "text" (or "-")
//   StretchDIBits 0,0,100,80 0,0,40,30 40x30x24 0xCC0020
//   BitBlt 0,0,20,20 0,0 0x660046  StretchBlt 0,0,40,40 0,0,20,20 0xCC0020
//   SaveDC  RestoreDC -1  IntersectClipRect ..  ExcludeClipRect ..
//   SelectClipRgn none | SelectClipRgn 0,0,10,10 20,0,30,10
// Queries (extents, mapping, getters) write nothing.
#include <string>
#include <vector>

#include "platform/gdi/dc.h"

namespace qrx {

class RecordingDc : public Dc {
public:
    explicit RecordingDc(int width = 1024, int height = 768, int dpi = 96);

    const std::vector<std::string>& Lines() const { return lines_; }
    // The lines, each ended by '\n'.
    std::string Text() const;
    void Clear() { lines_.clear(); }
    // What the device claims to be (a screen by default).
    void SetCapabilities(bool rasterOps, bool printer);

    bool CanRasterOps() const override { return rasterOps_; }
    bool IsPrinter() const override { return printer_; }

    int SetMapMode(int mode) override;
    bool SetWindowExt(int cx, int cy) override;
    bool SetViewportExt(int cx, int cy) override;
    Point SetWindowOrg(int x, int y) override;
    Point SetViewportOrg(int x, int y) override;
    Pen SelectPen(const Pen& pen) override;
    Brush SelectBrush(const Brush& brush) override;
    LogFont SelectFont(const LogFont& font) override;
    int SetROP2(int mode) override;
    ColorRef SetTextColor(ColorRef c) override;
    ColorRef SetBkColor(ColorRef c) override;
    int SetBkMode(int mode) override;
    unsigned SetTextAlign(unsigned align) override;
    int SetPolyFillMode(int mode) override;
    int SetStretchBltMode(int mode) override;
    Point MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Polyline(const Point* pts, int n) override;
    void Polygon(const Point* pts, int n) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void FillRect(const Rect& r, const Brush& brush) override;
    void InvertRect(const Rect& r) override;
    void SetPixel(int x, int y, ColorRef c) override;
    void TextOut(int x, int y, std::string_view text) override;
    void ExtTextOut(int x, int y, unsigned options, const Rect* r, std::string_view text) override;
    void StretchDIBits(int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc, int wSrc, int hSrc, const Dib& dib,
                       unsigned rop) override;
    void BitBlt(int x, int y, int w, int h, const Dc& src, int xSrc, int ySrc, unsigned rop) override;
    void StretchBlt(int x, int y, int w, int h, const Dc& src, int xSrc, int ySrc, int wSrc, int hSrc,
                    unsigned rop) override;
    int SaveDC() override;
    bool RestoreDC(int saved) override;
    int IntersectClipRect(int left, int top, int right, int bottom) override;
    int ExcludeClipRect(int left, int top, int right, int bottom) override;
    int SelectClipRgn(const Region* deviceRegion) override;

private:
    void Log(std::string line) { lines_.push_back(std::move(line)); }

    std::vector<std::string> lines_;
    bool rasterOps_ = true;
    bool printer_ = false;
};

}  // namespace qrx

/*
 * Chooses paper and scale for a page of the document, then draws it on the printer's device
 * context. SetupPage moves the view to the page and calls ComputeScale, which leaves scale and
 * magnification in the object; PrintPage reads them back, so a page must be set up before it is
 * drawn. GetDocumentInfo belongs before SetupPage, because it fetches the document title that the
 * page title is built from.
 */
#include "engine/viewer/print/printout.h"

#include <cstdio>

#include "engine/common/ui/ui_settings.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/viewer/view/page_view.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/muldiv.h"

namespace {

// Scale and margin share this test; if they disagreed, a page could be shifted without being
// resized.
bool MagnificationApplies(int m) { return m != 100 && m >= 50 && m <= 150; }

}  // namespace

bool PrintPaperTwips(int code, int& width, int& height) {
    switch (code) {
        case 8:
            width = 16838, height = 23811;
            return true;
        case 9:
            width = 11906, height = 16838;
            return true;
        case 12:
            width = 14570, height = 20636;
            return true;
        case 13:
            width = 10318, height = 14570;
            return true;
        default:
            return false;
    }
}

// The mapping is ordered 8, 12, 9, 13, not by rising code; ComputeScale fills its array in that
// same order.
int MapPrintPaper(int code, const int mapping[4]) {
    switch (code) {
        case 8:
            return mapping[0];
        case 12:
            return mapping[1];
        case 9:
            return mapping[2];
        case 13:
            return mapping[3];
        default:
            return code;
    }
}

PrintScale ComputePrintScale(int code, int orientation, int w, int h, const int mapping[4], int magnification) {
    PrintScale s;
    int sw = 0, sh = 0;
    bool source = PrintPaperTwips(code, sw, sh);
    if (!source && code == 256) {
        sw = w, sh = h;
        source = true;
    }
    int t = MapPrintPaper(code, mapping);
    int tw = 0, th = 0;
    // A larger scale puts more logical units in an inch, so the page shrinks: code 8 on code 9
    // gives 1440 * 16838 / 11906, about 2037. A mapped code without a size here leaves the scale
    // at 1440.
    if (source && PrintPaperTwips(t, tw, th)) {
        s.scaleX = qrx::MulDiv(1440, sw, tw);
        s.scaleY = qrx::MulDiv(1440, sh, th);
        if (orientation == 2) std::swap(s.scaleX, s.scaleY);
    } else {
        // The page is printed on its own paper.
        t = code;
    }
    if (MagnificationApplies(magnification)) {
        // Dividing by the percentage shrinks in the same sense: 50 turns 1440 into 2880 units per
        // inch, half size.
        s.scaleX = qrx::MulDiv(s.scaleX, 100, magnification);
        s.scaleY = qrx::MulDiv(s.scaleY, 100, magnification);
    }
    s.paper = t;
    return s;
}

int PrintMarginFor(int physical, int magnification) {
    if (!MagnificationApplies(magnification)) return 0;
    // At 80 percent, 5000 pixels give (5000 - 4000) / 2 = 500; at 120 the result is -500, so the
    // page overhangs both edges equally.
    return (physical - qrx::MulDiv(physical, magnification, 100)) / 2;
}

TPrintoutX::TPrintoutX(TGWinMain* view, int pages, int current, bool presetPageNumbers)
    : view_(view), presetPageNumbers_(presetPageNumbers) {
    if (pages != 0) {
        hasRange_ = 1;
        maxPage_ = pages;
        selFrom_ = selTo_ = current < 0 ? -1 : current + 1;
    }
}

TPrintoutX::~TPrintoutX() = default;

void TPrintoutX::GetDialogInfo(int& minPage, int& maxPage, int& selFrom, int& selTo) const {
    minPage = hasRange_;
    maxPage = maxPage_;
    selFrom = selFrom_;
    selTo = selTo_;
}

bool TPrintoutX::GetDocumentInfo(int& lastPage) {
    int count = 0;
    view_->GetPrintPageCount(docTitle_, count);
    if (hasRange_ == 0) lastPage = count;
    return true;
}

bool TPrintoutX::SetupPage(int p, int& paper, int& orientation, int& width, int& height) {
    if (!view_->PrintPageInfo(p - 1)) return false;
    GPageSize size;
    if (view_->FormDoc) view_->FormDoc->GetPageSize(size);
    // 567 twips are about one centimetre, or 100 tenths of a millimetre, so 11906 becomes about
    // 2100. This is the page's own size, not the mapped paper's.
    width = qrx::MulDiv(size.width, 100, 567);
    height = qrx::MulDiv(size.height, 100, 567);
    orientation = size.orientation & 3;
    paper = ComputeScale(size.paper, size.orientation & 3, size.width, size.height);
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s P%d", docTitle_.c_str(), p);
    title_ = buf;
    return true;
}

int TPrintoutX::ComputeScale(int code, int orientation, int w, int h) {
    PrintOptions o;
    ReadPrintOptions(o);
    const int mapping[4] = {o.paperForA3, o.paperForB4, o.paperForA4, o.paperForB5};
    magnification_ = o.magnification;
    PrintScale s = ComputePrintScale(code, orientation, w, h, mapping, o.magnification);
    scaleX_ = s.scaleX;
    scaleY_ = s.scaleY;
    return s.paper;
}

void TPrintoutX::PrintPage(qrx::Dc& dc, qrx::Size physical, qrx::Point offset, const qrx::Rect& band) {
    const int saved = dc.SaveDC();
    // GDI ignores the extents in the fixed mapping modes, so this comes first. After it, scaleX_
    // logical units span dpiX pixels, one inch.
    dc.SetMapMode(qrx::MM_ANISOTROPIC);
    dc.SetWindowExt(scaleX_, scaleY_);
    dc.SetViewportExt(dc.Device().dpiX, dc.Device().dpiY);
    // Logical (0, 0) is the paper's corner; a magnified page is centred.
    const int dx = PrintMarginFor(physical.cx, magnification_);
    const int dy = PrintMarginFor(physical.cy, magnification_);
    dc.SetViewportOrg(dx - offset.x, dy - offset.y);
    view_->PrintPage(dc, band);
    dc.RestoreDC(saved);
}

#pragma once
// The engine's printout: what the printer object asks of the page view for
// one job. It moves the view's data document to each page to be printed,
// chooses paper, orientation and scale for that page and draws it.
#include <string>

#include "platform/gdi/gdi_types.h"

class TGWinMain;
namespace qrx {
class Dc;
}

// Portrait size in twips of the papers pages are scaled between; false
// for a code without one.
bool PrintPaperTwips(int code, int& width, int& height);

// Scale and paper of one page.
struct PrintScale {
    int scaleX = 1440;  // logical units per inch
    int scaleY = 1440;
    int paper = 0;  // the paper code printed on
};
// The paper a page of the code is printed on, and its scale, for the
// options' paper mapping and magnification (percent; outside 50..150 or
// 100: none). w, h: the page's own size in twips (paper code 256).
PrintScale ComputePrintScale(int code, int orientation, int w, int h, const int mapping[4], int magnification);
// The paper the options map a code to (A3, B4, A4 and B5; others unchanged).
int MapPrintPaper(int code, const int mapping[4]);
// Offset of a magnified page on paper of the given physical size (device
// pixels): half the room the magnification leaves; 0 at 100 % or for a
// magnification outside 50..150.
int PrintMarginFor(int physical, int magnification);

class TPrintoutX {
public:
    // pages: the last page (0: no range); current: the data page index
    // offered as the range (negative gives -1).
    TPrintoutX(TGWinMain* view, int pages, int current, bool presetPageNumbers);
    virtual ~TPrintoutX();
    TPrintoutX(const TPrintoutX&) = delete;
    TPrintoutX& operator=(const TPrintoutX&) = delete;

    void GetDialogInfo(int& minPage, int& maxPage, int& selFrom, int& selTo) const;
    int GetDocumentCount() const { return 1; }
    bool SelectDocument(int) { return true; }
    // The job title, and the last page when the printout has no range.
    bool GetDocumentInfo(int& lastPage);
    // Moves the view to page p (from 1) and gives its paper (a code),
    // orientation and size (tenths of a millimetre).
    bool SetupPage(int p, int& paper, int& orientation, int& width, int& height);
    int ComputeScale(int code, int orientation, int w, int h);
    // Draws the page set up last on the printer's device context.
    void PrintPage(qrx::Dc& dc, qrx::Size physical, qrx::Point offset, const qrx::Rect& band);

    // The page title "%s P%d" of the page set up last.
    const std::string& Title() const { return title_; }
    const std::string& DocTitle() const { return docTitle_; }
    bool PresetPageNumbers() const { return presetPageNumbers_; }
    int ScaleX() const { return scaleX_; }
    int ScaleY() const { return scaleY_; }
    int Magnification() const { return magnification_; }

private:
    TGWinMain* view_;
    int hasRange_ = 0;
    int maxPage_ = 0;
    int selFrom_ = 0, selTo_ = 0;
    int scaleX_ = 1440, scaleY_ = 1440;
    int magnification_ = 100;
    bool presetPageNumbers_ = false;
    std::string docTitle_;
    std::string title_;
};

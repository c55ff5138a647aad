#pragma once
// A device context writing a PDF file: the paper output of tests and of a
// machine without a printer. Pages of a fixed size; no raster operations.
#include <memory>
#include <string>

#include "platform/gdi/painter_dc.h"

class QPdfWriter;

namespace qrx {

class PdfDc : public PainterDc {
public:
    // A file at a Linux path; page size in twips (1440 to the inch); the
    // device resolution in dots per inch.
    PdfDc(const std::string& linuxPath, int pageWidthTwips, int pageHeightTwips, int dpi = 600);
    // Finishes the file.
    ~PdfDc() override;

    // Ends the page and starts the next one; the drawing state stays.
    bool NewPage();

private:
    std::unique_ptr<QPdfWriter> writer_;
};

}  // namespace qrx

#pragma once
// A device context writing a PDF file: the paper output of tests and of a
// machine without a printer. Pages of a fixed size; no raster operations.
// The file appears only whole: it is written beside its name, every write
// checked, and put in its place by Finish.
#include <memory>
#include <string>

#include "platform/gdi/painter_dc.h"

class QPdfWriter;

namespace qrx {

class FileOutput;

class PdfDc : public PainterDc {
public:
    // A file at a Linux path; page size in twips (1440 to the inch); the
    // device resolution in dots per inch.
    PdfDc(const std::string& linuxPath, int pageWidthTwips, int pageHeightTwips, int dpi = 600);
    // Finishes the file as Finish does, unless that was done.
    ~PdfDc() override;

    // Ends the page and starts the next one; the drawing state stays.
    bool NewPage();
    // Ends the document and puts the file in place; false (errno: the
    // failed call's, ENOSPC for a full disk) when it could not be made or
    // written whole, what was at its name left as it was. Nothing is drawn
    // afterwards.
    bool Finish();

private:
    std::string path_, work_;
    int fd_ = -1;
    int error_ = 0;  // why the file could not be made
    std::unique_ptr<FileOutput> out_;
    std::unique_ptr<QPdfWriter> writer_;
    bool finished_ = false;
};

}  // namespace qrx

/*
 * Draws PDF pages through QPdfWriter into a work file that takes the wanted name only once it is
 * whole. The constructor stacks the layers from the descriptor up through FileOutput and the
 * writer to the painter, and Finish takes them down from the painter to the descriptor. A failure
 * to make the file is kept in error_ until Finish can report it.
 */
#include "platform/gdi/pdf_dc.h"

#include <unistd.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <algorithm>
#include <cerrno>

#include "platform/files.h"
#include "platform/gdi/file_output.h"
#include "platform/work_files.h"

namespace qrx {

PdfDc::PdfDc(const std::string& linuxPath, int pageWidthTwips, int pageHeightTwips, int dpi) : path_(linuxPath) {
    fd_ = NewWorkFileAt(linuxPath, ".NEW", work_);
    if (fd_ < 0) error_ = errno;
    // Without a file the drawing goes nowhere (its writes fail), and Finish
    // says why.
    out_ = std::make_unique<FileOutput>(fd_);
    writer_ = std::make_unique<QPdfWriter>(out_.get());
    // Twips are twentieths of a point.
    QSizeF points(std::max(1, pageWidthTwips) / 20.0, std::max(1, pageHeightTwips) / 20.0);
    writer_->setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
    writer_->setResolution(std::max(72, dpi));
    Begin(writer_.get());
}

PdfDc::~PdfDc() {
    if (!finished_) Finish();
    if (fd_ >= 0) ::close(fd_);
    if (!work_.empty()) DeleteWorkFileAt(work_);
}

bool PdfDc::NewPage() { return writer_->newPage(); }

bool PdfDc::Finish() {
    if (finished_) {
        errno = EINVAL;
        return false;
    }
    finished_ = true;
    // The painter has to end first: that makes the writer put out the rest of the document, which
    // Flush then hands on.
    End();
    if (fd_ < 0) {
        errno = error_;
        return false;
    }
    int err = 0;
    if (!out_->Flush()) err = out_->Error();
    const int fd = fd_;
    // Cleared before the close, so the destructor cannot close the same number again.
    fd_ = -1;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && !ReplaceFileWithAt(work_, path_)) err = errno != 0 ? errno : EIO;
    if (err != 0) {
        DeleteWorkFileAt(work_);
        work_.clear();
        errno = err;
        return false;
    }
    work_.clear();
    return true;
}

}  // namespace qrx

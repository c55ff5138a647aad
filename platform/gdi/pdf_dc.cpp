#include "platform/gdi/pdf_dc.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <algorithm>

namespace qrx {

PdfDc::PdfDc(const std::string& linuxPath, int pageWidthTwips, int pageHeightTwips, int dpi)
    : writer_(std::make_unique<QPdfWriter>(QString::fromStdString(linuxPath))) {
    // Twips are twentieths of a point.
    QSizeF points(std::max(1, pageWidthTwips) / 20.0, std::max(1, pageHeightTwips) / 20.0);
    writer_->setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
    writer_->setResolution(std::max(72, dpi));
    Begin(writer_.get());
}

PdfDc::~PdfDc() { End(); }

bool PdfDc::NewPage() { return writer_->newPage(); }

}  // namespace qrx

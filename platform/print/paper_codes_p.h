#pragma once
// Paper codes beside the toolkit's page sizes, for the print layer and the
// print library alike.
#include <QPageSize>
#include <cmath>
#include <utility>

#include "platform/print/printer.h"

namespace qrx {

inline int PaperCodeOf(QPageSize::PageSizeId id) {
    switch (id) {
        case QPageSize::A3:
            return DMPAPER_A3;
        case QPageSize::A4:
            return DMPAPER_A4;
        case QPageSize::JisB4:
            return DMPAPER_B4;
        case QPageSize::JisB5:
            return DMPAPER_B5;
        default:
            return 0;
    }
}

inline QPageSize::PageSizeId PageSizeIdOf(int code) {
    switch (code) {
        case DMPAPER_A3:
            return QPageSize::A3;
        case DMPAPER_A4:
            return QPageSize::A4;
        case DMPAPER_B4:
            return QPageSize::JisB4;
        case DMPAPER_B5:
            return QPageSize::JisB5;
        default:
            return QPageSize::Custom;
    }
}

inline int TenthsOfMm(qreal mm) { return int(std::lround(mm * 10.0)); }

// The paper of a page: its code's size, else the page's own size (portrait)
// when it has one, else A4.
inline QPageSize PageSizeOf(const PageSetup& page) {
    const QPageSize::PageSizeId id = PageSizeIdOf(page.paper);
    if (id != QPageSize::Custom) return QPageSize(id);
    int w = page.width, h = page.length;
    if (w <= 0 || h <= 0) return QPageSize(QPageSize::A4);
    if (w > h) std::swap(w, h);
    return QPageSize(QSizeF(w / 10.0, h / 10.0), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

}  // namespace qrx

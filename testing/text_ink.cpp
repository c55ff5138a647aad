/*
 * Measures the height of drawn text in pixel rows, from a given picture or from a fresh drawing
 * with ample margins.
 */
#include "testing/text_ink.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace qrx::testing {

int InkRows(const QImage& image, int left, int right, int top, int bottom) {
    if (bottom < 0 || bottom > image.height()) bottom = image.height();
    left = std::max(0, left);
    right = std::min(image.width(), right);
    int first = -1, last = -1;
    for (int y = std::max(0, top); y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    // Blank rows in between count too: ink in rows 5 and 9 alone gives 9 - 5 + 1 = 5.
    return first < 0 ? 0 : last - first + 1;
}

int UncutInkRows(const QFont& font, const QString& text) {
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(text);
    QImage whole(width + 40, 3 * fm.height() + 40, QImage::Format_RGB32);
    whole.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read.
        QPainter p(&whole);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(20, 20 + fm.height() + fm.ascent(), text);
    }
    return InkRows(whole, 0, whole.width());
}

}  // namespace qrx::testing

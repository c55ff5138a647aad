#pragma once
// Whether a text is drawn whole: the rows of ink a widget shows for it,
// against the same text drawn with the same font where nothing cuts it.
#include <QFont>
#include <QImage>
#include <QString>

namespace qrx::testing {

// Rows from the first to the last that hold ink (a pixel darker than mid
// grey) within the columns [left, right) and the rows [top, bottom); 0
// without ink. bottom < 0: to the picture's end.
int InkRows(const QImage& image, int left, int right, int top = 0, int bottom = -1);

// The same count for the text drawn in black with the font on a white
// field with room on every side.
int UncutInkRows(const QFont& font, const QString& text);

}  // namespace qrx::testing

#pragma once
// Painting without the device-context code in this layer: the drawing
// module registers a runner that wraps the toolkit's painter of a widget in
// a device context and calls the paint function with it. Until one is
// registered, windows only get their background.
#include <functional>

class QPainter;
class QWidget;

namespace qrx {

class Dc;

using PaintDcRunner = void (*)(QPainter& painter, QWidget& widget, const std::function<void(Dc&)>& paint);
void SetPaintDcFactory(PaintDcRunner runner);
PaintDcRunner GetPaintDcFactory();

}  // namespace qrx
